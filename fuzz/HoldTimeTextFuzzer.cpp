// Typed hold times of Harmonic Resonators (hosts and scripts hand a parameter any text): the input as the text
// the parser reads. What it reads must be a number, and in the parameter's range it must show as a text that
// reads back to it within the shown precision.
#include "support/FuzzTarget.h"

#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"

#include <cmath>
#include <string>
#include <vector>

namespace HoldTimeTextFuzzing
{
using vyr::HarmonicResonatorsOscillator;

void Run(const std::uint8_t* data, std::size_t size)
{
    const vyr::String text(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size), true);
    float seconds = 0.0f;
    if (!HarmonicResonatorsOscillator::ParseHoldTime(text, seconds))
        return;
    if (!std::isfinite(seconds))
        vyr::fuzz::Fail("a hold time reads as no number", text.ToStdString());
    if (!(seconds >= HarmonicResonatorsOscillator::kUntilReleased && seconds <= 10.0f))
        return;
    const vyr::String shown = HarmonicResonatorsOscillator::FormatHoldTime(seconds);
    float again = 0.0f;
    if (!HarmonicResonatorsOscillator::ParseHoldTime(shown, again))
        vyr::fuzz::Fail("a shown hold time does not read back", shown.ToStdString());
    // Two decimals of milliseconds below 10 ms, one below 100 ms, none below 1 s, two of seconds above.
    const float precision = seconds < 0.01f ? 5.1e-6f : seconds < 0.1f ? 5.1e-5f : seconds < 1.0f ? 5.1e-4f : 5.1e-3f;
    if (!(std::abs(again - seconds) <= precision))
        vyr::fuzz::Fail("a shown hold time reads back as another", shown.ToStdString());
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (float value : {HarmonicResonatorsOscillator::kUntilReleased, 0.0f, 0.005f, 0.05f, 0.5f, 2.0f, 10.0f})
        seeds.push_back(HarmonicResonatorsOscillator::FormatHoldTime(value).ToStdString());
    for (const char* typed : {"250 ms", "2.5 s", "120", "3", "Until Released", "nan s", "1e40 ms", "s", "ms"})
        seeds.emplace_back(typed);
    return seeds;
}
} // namespace HoldTimeTextFuzzing

VYR_FUZZ_TARGET(HoldTimeText, HoldTimeTextFuzzing::Run, HoldTimeTextFuzzing::Seeds)
