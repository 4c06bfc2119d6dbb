// The document form of a step.
#include "Vyr/StepSequencer/SequencerXml.h"
#include "Vyr/StepSequencer/Step.h"
#include "Vyr/StepSequencer/StepAttributes.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <string>

namespace vyr::stepseq
{
namespace
{
constexpr int kSemi = 6;
constexpr int kLength = 4;
// Attributes below this index are read one by one for the whole step; from here on each fill event
// has its own value.
constexpr int kFirstFillAttribute = 3;

std::string AttributeName(int index)
{
    // tinyxml2 takes null-terminated names, which a string_view does not promise.
    return std::string(StepAttributeName(index));
}
} // namespace

// Returns the new element so that the caller can add attributes of its own, as Track does with
// "id".
tinyxml2::XMLElement* Step::SaveXml(tinyxml2::XMLNode& parent) const
{
    tinyxml2::XMLElement* element = parent.GetDocument()->NewElement("Step");
    parent.InsertEndChild(element);
    // With one fill event, values equal to their default are left out. This works only while
    // LoadXml falls back to the same numbers: a Length of 1 is omitted and reads back as 1, a
    // Velocity of 0 as 0.
    if (numFillEvents == 1)
    {
        for (int index = 0; index < kStepAttributeCount; ++index)
        {
            const double value = GetAttribute(static_cast<std::uint32_t>(index), 0);
            // "State" is always written: its attribute default (on) differs from what a missing one reads as
            // (off), so leaving it out would turn an on step off.
            if (index != 0 && value == StepAttributeDefault(index))
                continue;
            const std::string name = AttributeName(index);
            if (index == 0)
                element->SetAttribute(name.c_str(), state ? "1" : FormatSequencerNumber(0.0).c_str());
            else if (index == kSemi)
                element->SetAttribute(name.c_str(), semi[0]);
            else
                element->SetAttribute(name.c_str(), FormatSequencerNumber(value).c_str());
        }
        return element;
    }
    // Otherwise no attribute is omitted: each becomes a list with one entry per fill event, in
    // fill order, the first three included.
    for (int index = 0; index < kStepAttributeCount; ++index)
    {
        std::string list;
        for (std::uint32_t fill = 0; fill < numFillEvents; ++fill)
        {
            if (index == kSemi)
                AppendSequencerNumber(list, semi[fill]);
            else
                AppendSequencerNumber(list, GetAttribute(static_cast<std::uint32_t>(index), fill));
        }
        element->SetAttribute(AttributeName(index).c_str(), list.c_str());
    }
    return element;
}

void Step::LoadXml(const tinyxml2::XMLElement& element)
{
    // "State" and "NumFillEvents" are read as integers from the start of their text, so "1", "0.000000"
    // and a list of repeated values all read as meant.
    state = XmlGetInt(&element, "State", 0) != 0;
    timeShift = XmlGetDouble(&element, "TimeShift", 0.0);
    // Has to come before the loop below, which takes its number of fills from numFillEvents.
    SetNumFillEvents(static_cast<std::uint32_t>(XmlGetPositiveInt(&element, "NumFillEvents", 1)));
    for (int index = kFirstFillAttribute; index < kStepAttributeCount; ++index)
    {
        const auto attribute = static_cast<std::uint32_t>(index);
        const double fallback = index == kLength ? 1.0 : 0.0;
        const char* text = element.Attribute(AttributeName(index).c_str());
        if (text == nullptr || *text == '\0')
        {
            SetAttribute(attribute, fallback);
            continue;
        }
        std::size_t position = 0;
        std::string_view token;
        // The shorter of fill count and list ends the loop: with 4 fills and 2 tokens, fills 2 and
        // 3 are not written here, and surplus tokens are ignored.
        for (std::uint32_t fill = 0; fill < numFillEvents && NextSequencerToken(text, position, token); ++fill)
        {
            bool ok = false;
            const String number(token);
            if (index == kSemi)
            {
                const int value = number.ToInt(&ok);
                SetFillAttribute(attribute, fill, ok ? value : 0);
            }
            else
            {
                // An unreadable token affects its own fill alone: in Length it gives 1, in
                // Velocity 0, and the next token is still read.
                const double value = number.ToDouble(&ok);
                SetFillAttribute(attribute, fill, ok ? value : fallback);
            }
        }
    }
}
} // namespace vyr::stepseq
