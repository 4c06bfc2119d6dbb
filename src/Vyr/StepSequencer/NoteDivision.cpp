/*
 * Maps division indexes to step counts and names, and names back to indexes, through one constant
 * table. Both index lookups go through Row, which handles bad indexes for them.
 */
#include "Vyr/StepSequencer/NoteDivision.h"

#include <array>

namespace vyr
{
namespace
{
struct NoteDivisionRow
{
    const char* name;
    double stepsPerWholeNote;
};

// A row's place is its index, so reordering changes what existing indexes mean and which row
// kFallbackDivision picks.
constexpr std::array<NoteDivisionRow, 5> kNoteDivisions = {{
    {"8", 8.0},
    {"8T", 12.0},
    {"16", 16.0},
    {"16T", 24.0},
    {"32", 32.0},
}};
constexpr int kFallbackDivision = 2;

const NoteDivisionRow& Row(int index) noexcept
{
    // Negative indexes are caught before the cast, which would turn them into huge ones.
    const bool inTable = index >= 0 && index < static_cast<int>(kNoteDivisions.size());
    return kNoteDivisions[static_cast<std::size_t>(inTable ? index : kFallbackDivision)];
}
} // namespace

double NoteDivisionValue(int index) noexcept
{
    return Row(index).stepsPerWholeNote;
}

const char* NoteDivisionName(int index) noexcept
{
    return Row(index).name;
}

int ParseNoteDivision(const String& text) noexcept
{
    const std::string_view bytes = text.View();
    for (std::size_t i = 0; i < kNoteDivisions.size(); ++i)
        if (bytes == kNoteDivisions[i].name)
            return static_cast<int>(i);
    return kFallbackDivision;
}
} // namespace vyr
