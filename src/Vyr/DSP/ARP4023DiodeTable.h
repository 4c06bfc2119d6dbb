#pragma once

#include <cstddef>

namespace vyr
{
/*  The static transfer curve of the 4023-type filter's diode-limited resonance network: 101 rows (resonance
    potentiometer positions, 0 to 0.833 over rows 0-49 and 0.85 to 1 over rows 50-100) of 101 doubles
    (feedback voltages -20 V to +20 V in steps of 0.4 V, column 50 being 0 V). Solving the network per sample
    would be too slow, so it is tabulated once and read with linear interpolation. */
namespace ARP4023Diode
{
constexpr std::size_t kRows = 101;
constexpr std::size_t kColumns = 101;
/** The limiter's exponent: sinh(kExponent x v). */
constexpr double kExponent = 21.952932911837024;

/** The coefficients of one row: its voltage v solves v - K r + L sinh(kExponent v) = 0 for an input r, and
    the entry is S sinh(kExponent v) + M r. */
struct RowCoefficients
{
    double position = 0.0;
    double l = 0.0;
    double s = 0.0;
    double m = 0.0;
    double k = 0.0;
};
RowCoefficients CoefficientsOfRow(std::size_t row) noexcept;
/** The input voltage of a column. */
inline double ColumnVolts(std::size_t column) noexcept
{
    return 0.4 * static_cast<double>(column) - 20.0;
}
} // namespace ARP4023Diode

/** Fills the process-wide table (once; later calls return at once). Called at start-up by the effects'
    registration, before any filter renders. Threads: any. */
void FillARP4023DiodeTable();

/** Row `row` (clamped to the table) of the filled table. Threads: any, after the fill. */
const double* ARP4023DiodeRow(std::size_t row) noexcept;

/** The row's curve at `volts` and its slope per volt: interpolated between neighbouring columns inside
    +-20 V, extended along the end segments beyond. */
inline double ReadARP4023DiodeRow(const double* row, double volts, double& slope) noexcept
{
    if (volts > -20.0 && volts < 20.0)
    {
        const double position = 2.5 * volts + 50.0;
        auto j = static_cast<std::size_t>(position);
        if (j >= ARP4023Diode::kColumns - 1)
            j = ARP4023Diode::kColumns - 2;
        const double difference = row[j + 1] - row[j];
        slope = 2.5 * difference;
        return row[j] + (position - static_cast<double>(j)) * difference;
    }
    if (volts >= 20.0)
    {
        slope = 2.5 * (row[100] - row[99]);
        return row[100] + (volts - 20.0) * slope;
    }
    // At or below -20 V, and for a voltage that is not a number (which then stays one).
    slope = 2.5 * (row[1] - row[0]);
    return row[0] + (volts + 20.0) * slope;
}
} // namespace vyr
