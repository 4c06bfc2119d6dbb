// Typed frequencies of the drum oscillator (hosts and scripts hand a parameter any text): a plain number or
// a note name. Whatever reads in the parameter's range must show as a text whose note reads back as the
// nearest note, and any float at all (the first four bytes) must show without fault.
#include "support/FuzzTarget.h"

#include "Vyr/Oscillators/DrumOscillatorDisplays.h"
#include "Vyr/Utils/NoteNames.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace DrumFrequencyTextFuzzing
{
void CheckShownNote(float hertz)
{
    const vyr::String shown = vyr::DrumFrequencyText(hertz);
    const std::string text = shown.ToStdString();
    const auto open = text.find('(');
    if (open == std::string::npos)
        return;
    const auto space = text.find(' ', open);
    int note = 0;
    if (space == std::string::npos || !vyr::ParseNoteName(vyr::String(text.substr(open + 1, space - open - 1).c_str()), note, 3))
        vyr::fuzz::Fail("a shown note does not read back", text);
    float again = 0.0f;
    if (!vyr::DrumFrequencyFromText(vyr::GetNoteName(static_cast<unsigned>(note), true), again))
        vyr::fuzz::Fail("a note name is refused", text);
    // The note shown is the nearest one: within half a semitone (and a little for float rounding).
    if (!(std::abs(12.0f * std::log2(hertz / again)) <= 0.501f))
        vyr::fuzz::Fail("a shown note is not the nearest", text);
}

void Run(const std::uint8_t* data, std::size_t size)
{
    if (size >= sizeof(float))
    {
        float raw = 0.0f;
        std::memcpy(&raw, data, sizeof raw);
        (void) vyr::DrumFrequencyText(raw);
    }
    const vyr::String text(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size), true);
    float hertz = 0.0f;
    if (!vyr::DrumFrequencyFromText(text, hertz) || !(hertz >= 20.0f && hertz <= 20000.0f))
        return;
    CheckShownNote(hertz);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (float hertz : {20.0f, 440.0f, 999.96f, 1000.0f, 8372.0f, 20000.0f})
        seeds.push_back(vyr::DrumFrequencyText(hertz).ToStdString());
    for (const char* typed : {"250", "1e3", "A3", "c#4", "Bb-2", "G9", "nan", "-inf", "0x1p4"})
        seeds.emplace_back(typed);
    return seeds;
}
} // namespace DrumFrequencyTextFuzzing

VYR_FUZZ_TARGET(DrumFrequencyText, DrumFrequencyTextFuzzing::Run, DrumFrequencyTextFuzzing::Seeds)
