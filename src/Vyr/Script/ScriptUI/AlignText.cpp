/*
 * Looks an alignment word up in a fixed table and returns its flags as a juce::Justification, or
 * centredLeft when no row matches.
 */
#include "Vyr/Script/ScriptUI/AlignText.h"

#include <cstring>

namespace vyr::ScriptUI
{
juce::Justification JustificationFromText(const String& text)
{
    static constexpr struct
    {
        const char* name;
        int flags;
    } kWords[] = {{"centred", 36}, {"left", 33},     {"right", 34},      {"top", 12},         {"bottom", 20},
                  {"topLeft", 9},  {"topRight", 10}, {"bottomLeft", 17}, {"bottomRight", 18}};
    // Whole words are compared, so "top" never matches "topLeft" and the row order does not
    // matter.
    for (const auto& word : kWords)
        if (std::strcmp(text.CStr(), word.name) == 0)
            return juce::Justification(word.flags);
    return juce::Justification::centredLeft;
}
} // namespace vyr::ScriptUI
