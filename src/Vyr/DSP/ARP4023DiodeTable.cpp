#include "Vyr/DSP/ARP4023DiodeTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
std::array<double, ARP4023Diode::kRows * ARP4023Diode::kColumns> diodeTable{};
std::once_flag diodeTableFilled;

/** The root of v - t + l sinh(a v) on [-0.7, 0.7] by bisection to a width of 1e-6 (f rises with v). */
double SolveDiodeVoltage(double t, double l) noexcept
{
    const auto f = [t, l](double v) { return v - t + l * std::sinh(ARP4023Diode::kExponent * v); };
    double lo = -0.7;
    double hi = 0.7;
    if (f(lo) == 0.0)
        return lo;
    const double atHi = f(hi);
    if (atHi == 0.0)
        return hi;
    const bool hiNegative = std::signbit(atHi);
    double v = 0.0;
    do
    {
        v = 0.5 * (lo + hi);
        const double value = f(v);
        if (value == 0.0)
            break;
        if (std::signbit(value) == hiNegative)
            hi = v;
        else
            lo = v;
    } while (std::abs(hi - lo) > 1e-6);
    return v;
}
} // namespace

ARP4023Diode::RowCoefficients ARP4023Diode::CoefficientsOfRow(std::size_t row) noexcept
{
    const double i = static_cast<double>(row);
    RowCoefficients c;
    c.position = 0.01 * i < 0.5 ? 0.017 * i : 0.0030000000000000005 * i + 0.7;
    const double ra = 100000.0 * c.position;
    const double rb = 100000.0 - ra;
    const double p = ra * rb * 100.0;
    const double d = 1.0 / (rb * 1.2112e9 + c.position * 1e12 + ra * rb * 100000.0 + p);
    const double f = d * 1.2e11;
    const double g = rb * f + p * d * 100000.0;
    const double h = -444.5213379469435 - g;
    c.l = -5.04e-9 * h;
    c.s = 5.04e-9 * g;
    c.m = d * rb * 11200000.0 + p * d - f;
    c.k = -d * rb * 11200000.0 + 0.05420991926182238 + f - p * d;
    return c;
}

void FillARP4023DiodeTable()
{
    std::call_once(diodeTableFilled,
                   []
                   {
                       for (std::size_t i = 0; i < ARP4023Diode::kRows; ++i)
                       {
                           const ARP4023Diode::RowCoefficients c = ARP4023Diode::CoefficientsOfRow(i);
                           double* row = diodeTable.data() + i * ARP4023Diode::kColumns;
                           for (std::size_t j = 0; j < ARP4023Diode::kColumns; ++j)
                           {
                               const double r = ARP4023Diode::ColumnVolts(j);
                               const double v = SolveDiodeVoltage(r * c.k, c.l);
                               row[j] = c.s * std::sinh(ARP4023Diode::kExponent * v) + r * c.m;
                           }
                       }
                   });
}

const double* ARP4023DiodeRow(std::size_t row) noexcept
{
    return diodeTable.data() + std::min(row, ARP4023Diode::kRows - 1) * ARP4023Diode::kColumns;
}
} // namespace vyr
