// Typed frequencies (hosts and scripts hand a parameter any text): the input as the text the split
// frequencies' parser reads. What it reads, in the parameter's range, must show as a text that reads back
// to it within the shown precision.
#include "support/FuzzTarget.h"

#include "Vyr/Engine/Parameters/FrequencyText.h"

#include <cmath>
#include <string>
#include <vector>

namespace FrequencyTextFuzzing
{
void Run(const std::uint8_t* data, std::size_t size)
{
    const vyr::String text(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size), true);
    float hertz = 0.0f;
    if (!vyr::ParseFrequencyWithNote(nullptr, text, hertz) || !(hertz >= 10.0f && hertz <= 22000.0f))
        return;
    const vyr::String shown = vyr::FormatFrequencyWithNote(nullptr, hertz);
    float again = 0.0f;
    if (!vyr::ParseFrequencyWithNote(nullptr, shown, again))
        vyr::fuzz::Fail("a shown frequency does not read back", shown.ToStdString());
    // Two decimals of kilohertz, or one of hertz.
    const float precision = hertz >= 1000.0f ? 5.01f : 0.051f;
    if (!(std::abs(again - hertz) <= precision))
        vyr::fuzz::Fail("a shown frequency reads back as another", shown.ToStdString());
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (float hertz : {10.0f, 440.0f, 999.96f, 1000.0f, 2500.0f, 22000.0f})
        seeds.push_back(vyr::FormatFrequencyWithNote(nullptr, hertz).ToStdString());
    for (const char* typed : {"1.5 kHz", "250 Hz", "2k", "300", "A3", "C#4", "Bb-2"})
        seeds.emplace_back(typed);
    return seeds;
}
} // namespace FrequencyTextFuzzing

VYR_FUZZ_TARGET(FrequencyText, FrequencyTextFuzzing::Run, FrequencyTextFuzzing::Seeds)
