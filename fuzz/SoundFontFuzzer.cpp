// SoundFont 2 files, as the demo bank's tool reads them at install time: a file the reader accepts gives
// zones whose samples, loops, keys and velocities all lie inside what it read, and a program over them.
#include "support/FuzzTarget.h"

#include "../tests/Tools/DemoBank/SmallSoundFont.h"
#include "DemoPianoBank.h"
#include "SoundFontReader.h"

#include <string>
#include <vector>

namespace SoundFontFuzzing
{
// Input that the reader refuses ends the run quietly; input that it accepts must pass each check
// below before a program is built from the preset.
void Run(const std::uint8_t* data, std::size_t size)
{
    // The explicit size keeps NUL bytes, which binary chunks are full of.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vyr::demobank::SoundFontPreset preset;
    try
    {
        preset = vyr::demobank::ReadSoundFontPreset(bytes, 0, 0);
    }
    catch (const vyr::demobank::SoundFontError&)
    {
        // Only SoundFontError counts as a refusal; an exception of another type leaves Run.
        return;
    }
    if (preset.zones.empty())
        vyr::fuzz::Fail("a preset without zones is accepted");
    for (const vyr::demobank::SoundFontZone& zone : preset.zones)
    {
        // Comes first because the index below relies on it.
        if (zone.sample >= preset.samples.size())
            vyr::fuzz::Fail("a zone names a sample that was not read");
        const vyr::demobank::SoundFontSample& sample = preset.samples[zone.sample];
        // SoundFont samples are 16-bit, two bytes a frame, so a 1000-byte input can justify at
        // most 500 frames.
        if (sample.frames.empty() || sample.frames.size() > size / 2)
            vyr::fuzz::Fail("a sample holds more frames than the file");
        // The end is exclusive: in 100 frames, a loop of 40 to 100 passes and 100 to 100 fails.
        // With an end of 0 the start is not looked at.
        if (sample.loopEnd > sample.frames.size() ||
            (sample.loopEnd > 0 && sample.loopStart >= sample.loopEnd))
            vyr::fuzz::Fail("a loop lies outside its sample");
        // Both ends are inclusive, so a one-key zone passes; the root key may lie outside the
        // zone's own range.
        if (zone.lowKey < 0 || zone.lowKey > zone.highKey || zone.highKey > 127 || zone.lowVelocity < 0 ||
            zone.lowVelocity > zone.highVelocity || zone.highVelocity > 127 || zone.rootKey < 0 ||
            zone.rootKey > 127)
            vyr::fuzz::Fail("a zone's keys or velocities lie outside MIDI's");
    }
    if (vyr::demobank::PianoProgramXml(preset).empty())
        vyr::fuzz::Fail("no program over the zones");
}

std::vector<std::string> Seeds()
{
    using vyr::demobank::test::FontParts;
    // Each variant changes one field of the default parts.
    FontParts emptyLoop;
    emptyLoop.lowLoopEnd = 40;
    FontParts oneSample;
    oneSample.secondSample = 0;
    return {vyr::demobank::test::SmallFont(), vyr::demobank::test::SmallFont(emptyLoop),
            vyr::demobank::test::SmallFont(oneSample)};
}
} // namespace SoundFontFuzzing

VYR_FUZZ_TARGET(SoundFont, SoundFontFuzzing::Run, SoundFontFuzzing::Seeds)
