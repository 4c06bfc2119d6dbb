/*
 * Turns option values into names and typed text back into values by searching the list from the
 * front, so the first of several equal entries wins.
 */
#include "Vyr/Engine/Parameters/ParameterOptionList.h"

namespace vyr
{
ParameterOptionList::ParameterOptionList(std::vector<ParameterEntry> options) : options_(std::move(options))
{
}

String ParameterOptionList::ToText(int32_t value) const
{
    for (const ParameterEntry& option : options_)
    {
        if (option.value == value)
            return option.name;
    }
    return String::FromInt(value);
}

bool ParameterOptionList::FromText(const String& text, int32_t& value) const
{
    const String lowered = text.ToLower();
    for (const ParameterEntry& option : options_)
    {
        if (option.name.ToLower() == lowered)
        {
            value = option.value;
            return true;
        }
    }
    bool ok = false;
    // Names were tried first, so an option named "10" with value 3 gives 3. A failed parse still
    // overwrites value.
    value = text.ToInt(&ok, 10);
    return ok;
}
} // namespace vyr
