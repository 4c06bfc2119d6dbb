// Typed side ratios and stereo rotations of the dual delays (hosts and scripts hand a parameter any text):
// the input as the text both parsers read. What a parser reads, in the parameter's range, must show as a
// text that reads back to it within the shown precision.
#include "support/FuzzTarget.h"

#include "Vyr/Effects/Delays/Bidelq.h"
#include "Vyr/Effects/Delays/DualDelay.h"

#include <cmath>
#include <string>
#include <vector>

namespace StereoDelayTextFuzzing
{
using Formatter = vyr::String (*)(vyr::ParameterOwner*, const float&);
using Parser = bool (*)(vyr::ParameterOwner*, const vyr::String&, float&);

void RoundTrip(const vyr::String& text, Formatter format, Parser parse, float low, float high,
               float precision, const char* what)
{
    float value = 0.0f;
    if (!parse(nullptr, text, value) || !(value >= low && value <= high))
        return;
    const vyr::String shown = format(nullptr, value);
    float again = 0.0f;
    if (!parse(nullptr, shown, again))
        vyr::fuzz::Fail((std::string("a shown ") + what + " does not read back").c_str(),
                        shown.ToStdString());
    if (!(std::abs(again - value) <= precision))
        vyr::fuzz::Fail((std::string("a shown ") + what + " reads back as another").c_str(),
                        shown.ToStdString());
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const vyr::String text(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size), true);
    // Two decimals of the shorter side's factor; one decimal of 45 degrees.
    RoundTrip(text, vyr::DualDelay::FormatSideRatio, vyr::DualDelay::ParseSideRatio, -0.9f, 0.9f, 0.0051f,
              "side ratio");
    RoundTrip(text, vyr::Bidelq::FormatStereoRotation, vyr::Bidelq::ParseStereoRotation, -1.0f, 1.0f, 0.0012f,
              "stereo rotation");
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (float value : {-0.9f, -0.25f, 0.0f, 0.5f, 0.9f})
        seeds.push_back(vyr::DualDelay::FormatSideRatio(nullptr, value).ToStdString());
    for (float value : {-1.0f, -0.5f, 0.0f, 0.25f, 1.0f})
        seeds.push_back(vyr::Bidelq::FormatStereoRotation(nullptr, value).ToStdString());
    for (const char* typed : {"0.8", "-0.5", "R x 0.66", "L x0.5", "45R", "-10 L", "None", "Same"})
        seeds.emplace_back(typed);
    return seeds;
}
} // namespace StereoDelayTextFuzzing

VYR_FUZZ_TARGET(StereoDelayText, StereoDelayTextFuzzing::Run, StereoDelayTextFuzzing::Seeds)
