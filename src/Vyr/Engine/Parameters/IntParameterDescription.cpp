/*
 * Formats and parses int parameter values by display unit, and turns lists of named entries into
 * option lists. A formatter or parser stored in the description takes precedence over the unit
 * handling, and setupEnum installs both for options. Parsing accepts either unit of a pair such as
 * ms and s, and uses the range to interpret some bare numbers. TextToClampedValue builds on
 * TextToValue and adds the limit to the range. The entries have to be filled before setupEnum
 * runs, since it derives everything from them.
 */
#include "Vyr/Engine/Parameters/IntParameterDescription.h"

#include "Vyr/Engine/Parameters/AdditiveParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterOptionList.h"
#include "Vyr/Engine/Parameters/ParameterTextHelpers.h"
#include "Vyr/Utils/NoteNames.h"

#include <algorithm>

namespace vyr
{
namespace
{
using ParameterText::Contains;
using ParameterText::Format;
using ParameterText::Remove;
using ParameterText::TruncateToInt;
} // namespace

ParameterDescription<int32_t>::ParameterDescription(const String& parameterName, int32_t defaultParameterValue,
                                                    IntParameterRange range, ParameterUnit displayUnit,
                                                    bool readOnly, bool elementHeld)
    : ParameterDescriptionCommon<int32_t>(parameterName, defaultParameterValue, readOnly, elementHeld),
      min(range.min),
      max(range.max),
      unit(displayUnit),
      modulationType(std::make_shared<AdditiveParameterModulation>())
{
}

// The inverted range makes HasRange false, which switches off both clamping and the
// reinterpretation of bare numbers.
ParameterDescription<int32_t>::ParameterDescription(const String& parameterName, int32_t defaultParameterValue,
                                                    ParameterUnit displayUnit, bool readOnly, bool elementHeld)
    : ParameterDescription(parameterName, defaultParameterValue, IntParameterRange{1, 0}, displayUnit, readOnly,
                           elementHeld)
{
}

String ParameterDescription<int32_t>::ValueToText(ParameterOwner* element, const int32_t& value) const
{
    if (valueToText)
        return valueToText(ResolveElement(element), value);

    const int32_t v = value;
    switch (unit)
    {
    case ParameterUnit::Percent: return Format("%1%", v);
    case ParameterUnit::Seconds: return Format("%1 s", v);
    // From 1000 up the value is shown in the larger unit, so 1500 ms appears as 1.5 seconds;
    // negative values stay in ms whatever their size.
    case ParameterUnit::MilliSeconds:
        return v >= 1000 ? Format("%1 s", static_cast<float>(v) * 0.001f, 2) : Format("%1 ms", v);
    case ParameterUnit::Hertz:
        return v >= 1000 ? Format("%1 kHz", static_cast<float>(v) * 0.001f, 2) : Format("%1 Hz", v);
    case ParameterUnit::SemiTones: return Format("%1 Semitones", v);
    case ParameterUnit::Cents: return Format("%1 Cents", v);
    case ParameterUnit::MidiKey: return GetNoteName(static_cast<unsigned>(v), true);
    case ParameterUnit::Degrees: return Format("%1\xC2\xB0", v);
    case ParameterUnit::Meters: return Format("%1m", v);
    default: return Format("%1", v);
    }
}

bool ParameterDescription<int32_t>::TextToValue(ParameterOwner* element, const String& text, int32_t& value) const
{
    if (textToValue)
        return textToValue(ResolveElement(element), text, value);

    bool ok = false;
    // Both helpers assign value before the result is checked, so value may have changed even when
    // TextToValue returns false.
    const auto parseInt = [&](const String& number) {
        value = ParameterText::ParseInt(number, ok);
        return ok;
    };
    // Float texts are read in single precision and truncated toward zero (saturated to the int range).
    float parsed = 0.0f;
    // The unrounded number stays in parsed so that a unit factor applies before truncation: "1.5
    // s" in milliseconds gives 1500, whereas scaling the truncated value would give 1000.
    const auto parseFloat = [&](const String& number) {
        parsed = ParameterText::ParseFloat(number, ok);
        value = TruncateToInt(parsed);
        return ok;
    };

    switch (unit)
    {
    case ParameterUnit::Percent: return parseInt(Remove(text, "%"));
    case ParameterUnit::Seconds:
        // Test for "ms" first, because it contains "s" too and would otherwise be taken for
        // seconds. Fractions of a second are lost: "2500 ms" gives 2.
        if (Contains(text, "ms"))
        {
            if (parseFloat(Remove(text, "ms")))
                value = TruncateToInt(parsed * 0.001f);
        }
        else if (Contains(text, "s"))
            parseInt(Remove(text, "s"));
        else if (parseFloat(text) && HasRange())
        {
            // A bare number that cannot be seconds of this range is read as milliseconds.
            if (parsed < 1000.0f && (max < 2 || value < min || value > max))
            {
                value = TruncateToInt(parsed * 0.001f);
                ok = value <= max;
            }
        }
        return ok;
    case ParameterUnit::MilliSeconds:
        if (Contains(text, "ms"))
            parseInt(Remove(text, "ms"));
        else if (Contains(text, "s"))
        {
            if (parseFloat(Remove(text, "s")))
                value = TruncateToInt(parsed * 1000.0f);
        }
        else
            parseInt(text);
        return ok;
    case ParameterUnit::Hertz:
        // Test for "kHz" first, because it contains "Hz"; removing only "Hz" would leave the k in
        // the number. "2.5 kHz" gives 2500.
        if (Contains(text, "kHz", true))
        {
            if (parseFloat(Remove(text, "kHz", true)))
                value = TruncateToInt(parsed * 1000.0f);
        }
        else if (Contains(text, "Hz", true))
            parseInt(Remove(text, "Hz", true));
        else if (parseFloat(text) && HasRange() && value < min)
        {
            // A bare number below the range is read as kilohertz.
            value = TruncateToInt(parsed * 1000.0f);
            // With a range of 20 to 10000, a bare "2" becomes 2000 and is accepted, while "15"
            // becomes 15000 and is rejected.
            ok = value <= max;
        }
        return ok;
    case ParameterUnit::MidiKey:
    {
        int note = 0;
        // The note goes through a local, so a text that is no note name leaves value as it was.
        ok = ParseNoteName(text, note, 3);
        if (ok)
            value = note;
        return ok;
    }
    default: return parseInt(text);
    }
}

bool ParameterDescription<int32_t>::TextToClampedValue(ParameterOwner* element, const String& text,
                                                       int32_t& value) const
{
    // Parsing into a local keeps the caller's value unchanged on failure, which TextToValue alone
    // does not ensure.
    int32_t parsed = 0;
    if (!TextToValue(element, text, parsed))
        return false;
    // std::clamp requires min <= max, so HasRange has to be checked first. In a bounded range of 0
    // to 100, a parsed 150 becomes 100.
    if (IsBounded() && HasRange())
        parsed = std::clamp(parsed, min, max);
    value = parsed;
    return true;
}

ParameterDescription<int32_t>& ParameterDescription<int32_t>::setupEnum()
{
    // An empty list would leave an option list without options, and a range of min 0 max 0.
    if (entries.empty())
        return *this;
    // The entries need not be sorted: values 3, 7 and 5 give a range of 3 to 7.
    const auto [smallest, largest] = std::minmax_element(
        entries.begin(), entries.end(),
        [](const ParameterEntry& a, const ParameterEntry& b) { return a.value < b.value; });
    min = smallest->value;
    max = largest->value;
    widgetKind = ParameterWidget::OptionList;
    // Both functions share this list through the captured pointer and do not capture the
    // description itself, so they keep working in copies of it. Later changes to the entries need
    // another setupEnum call to rebuild the list.
    const auto options = std::make_shared<const ParameterOptionList>(entries);
    valueToText = [options](ParameterOwner*, const int32_t& value) { return options->ToText(value); };
    textToValue = [options](ParameterOwner*, const String& text, int32_t& value) {
        return options->FromText(text, value);
    };
    return *this;
}

ParameterDescription<int32_t>& MakeEnumEntries(ParameterDescription<int32_t>& description, const char* const* labels,
                                               int32_t count)
{
    // Clearing first keeps a repeated call from appending to the earlier options. The labels array
    // must hold at least count valid strings.
    description.entries.clear();
    for (int32_t i = 0; i < count; ++i)
        description.entries.push_back({i, String(labels[i])});
    return description.setupEnum();
}

ParameterDescription<int32_t> MakeOptionListDescription(const char* name, const char* displayName,
                                                        int32_t defaultValue,
                                                        std::initializer_list<const char*> labels)
{
    // Three labels give the range 0 to 2. No labels give 0 to -1, which counts as no range, and
    // setupEnum then leaves the description as it is.
    ParameterDescription<int32_t> description(name, defaultValue,
                                              IntParameterRange{0, static_cast<int32_t>(labels.size()) - 1});
    if (displayName != nullptr)
        description.displayName = displayName;
    int32_t index = 0;
    for (const char* label : labels)
        description.entries.push_back({index++, String(label)});
    description.setupEnum();
    return description;
}
} // namespace vyr
