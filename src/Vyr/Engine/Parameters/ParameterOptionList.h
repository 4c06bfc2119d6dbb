#pragma once

#include "Vyr/Engine/Parameters/IntParameterDescription.h"

#include <vector>

namespace vyr
{
/** The text operations an option list installs in its int description: names by value, and values by
    name (ASCII case folded) or by number. Immutable once built, so shared by copies of the description.
    Threads: any. */
class ParameterOptionList
{
public:
    explicit ParameterOptionList(std::vector<ParameterEntry> options);

    /** The name of the option with the value; the number itself for a value no option has (set operations
        do not clamp, so any int can reach a display). */
    String ToText(int32_t value) const;
    /** The value of the first option whose name equals the text ignoring case; otherwise the text read as
        a decimal int, whether or not an option has it. */
    bool FromText(const String& text, int32_t& value) const;

private:
    std::vector<ParameterEntry> options_;
};
} // namespace vyr
