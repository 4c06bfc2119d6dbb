#pragma once

// Writers of the older products' big-endian records, which the instrument only reads: the tests and the
// fuzz harness fill the reader's own model with field values and write it in the file's layout. Counts
// are written as the model states them (not as the lists hold), so that a test can make a record lie.

#include "Vyr/Import/LegacyMulti.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vyr::test
{
class BigEndianWriter
{
  public:
    std::vector<char> bytes;

    void I32(std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
    void F32(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        I32(static_cast<std::int32_t>(bits));
    }
    void Zeros(std::size_t count) { bytes.insert(bytes.end(), count, '\0'); }
    void Raw(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    /** Text in a field of size bytes, cut or padded with NULs. */
    void Field(const std::string& text, std::size_t size)
    {
        const std::size_t used = std::min(text.size(), size);
        bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
        Zeros(size - used);
    }
};

inline void WriteLegacyLfo(BigEndianWriter& out, const LfoInfo& lfo)
{
    out.I32(lfo.waveform);
    out.F32(lfo.rate);
    out.F32(lfo.delay);
    out.F32(lfo.depth);
    out.I32(lfo.mode);
}

inline void WriteLegacyEnvelope(BigEndianWriter& out, const VYR1EnvelopeInfo& envelope)
{
    out.F32(envelope.attack);
    out.Zeros(4);
    out.F32(envelope.decay);
    out.Zeros(8);
    out.F32(envelope.sustain);
    out.F32(envelope.release);
    out.F32(envelope.velocityToAttack);
    out.F32(envelope.velocityAmount);
    out.Zeros(4);
}

/** nameLength: the sample name's length byte; -1 writes the name's own length. */
inline void WriteLegacyKeygroup(BigEndianWriter& out, const VYR1KeygroupInfo& k, int nameLength = -1)
{
    for (std::int32_t value : {k.lowKey, k.highKey, k.lowVelocity, k.highVelocity, k.rootKey, k.coarseTune,
                               k.fineTune, k.fixedPitch})
        out.I32(value);
    out.Zeros(4);
    out.I32(k.bendRange);
    out.F32(k.pitchEnvelopeDepth);
    out.I32(k.pitchCode);
    out.F32(k.pitchAmount);
    out.F32(k.gain);
    out.Zeros(4);
    out.I32(k.ampCode);
    out.F32(k.ampAmount);
    out.F32(k.pan);
    out.I32(k.panCode);
    out.F32(k.panAmount);
    out.I32(k.filterType);
    out.F32(k.filterFrequency);
    out.F32(k.filterResonance);
    out.Zeros(8);
    out.F32(k.filterEnvelopeDepth);
    out.I32(k.filterCode);
    out.F32(k.filterAmount);
    WriteLegacyEnvelope(out, k.pitchEnvelope);
    WriteLegacyEnvelope(out, k.ampEnvelope);
    WriteLegacyEnvelope(out, k.filterEnvelope);
    WriteLegacyLfo(out, k.lfo1);
    WriteLegacyLfo(out, k.lfo2);
    out.I32(k.controller);
    out.Zeros(10);
    out.bytes.push_back(static_cast<char>(nameLength < 0 ? k.sampleName.size() : static_cast<std::size_t>(nameLength)));
    out.Field(k.sampleName, 63);
    out.Zeros(66 + 12);
    out.F32(k.filterKeyFollow);
    out.F32(k.driveAmount);
    out.F32(k.sampleStart);
    out.Zeros(32 + 8);
    out.I32(k.driveCode);
    out.F32(k.driveModAmount);
    out.Zeros(68);
}

inline void WriteLegacyProgram(BigEndianWriter& out, const VYR1ProgramInfo& p)
{
    out.Zeros(8);
    out.I32(p.exclusiveMode);
    out.F32(p.portamentoTime);
    out.I32(p.fineTune);
    out.Zeros(8);
    WriteLegacyKeygroup(out, p.templateKeygroup);
    out.I32(p.mute);
    out.Field(p.name, 32);
    out.I32(p.releaseTrigger);
    out.Zeros(4 + 84);
    out.I32(p.keygroupCount);
    out.Zeros(2000);
    for (const VYR1KeygroupInfo& keygroup : p.keygroups)
        WriteLegacyKeygroup(out, keygroup);
}

inline std::vector<char> WriteLegacyMulti(const VYR1MultiInfo& m)
{
    BigEndianWriter out;
    out.Raw("mult");
    out.Zeros(4);
    out.I32(m.version);
    out.Zeros(4);
    out.Field(m.name, 32);
    out.F32(m.gain);
    out.I32(m.transposeOctaves);
    out.I32(m.transposeSemitones);
    out.I32(m.fineTune);
    out.Zeros(4);
    out.F32(m.filterCutoff);
    out.F32(m.filterResonance);
    out.Zeros(8);
    out.I32(m.velocityMode);
    out.I32(m.polyphony);
    out.I32(m.mono);
    out.Zeros(4);
    WriteLegacyLfo(out, m.globalLfo1);
    WriteLegacyLfo(out, m.globalLfo2);
    out.Zeros(36);
    if (m.hasEffects)
    {
        out.Raw("\x8F\x8F\x8F\x8F");
        for (const EffectInfo& effect : m.effects)
        {
            out.I32(effect.id);
            out.I32(effect.bypass);
            for (int i = 0; i < 5; ++i)
                out.F32(effect.floatValues[static_cast<std::size_t>(i)]);
        }
        out.I32(m.effects[0].sync);
        out.I32(m.effects[1].sync);
        out.Zeros(120);
    }
    else
    {
        out.Zeros(4 + 44);
    }
    out.I32(m.programCount);
    out.Zeros(8);
    for (std::int32_t i = 0; i < m.programCount && i < VYR1MultiInfo::kMaxPrograms; ++i)
        WriteLegacyProgram(out, m.programs[static_cast<std::size_t>(i)]);
    return out.bytes;
}

/** A keygroup record that plays a sample of the given name over the whole keyboard. */
inline VYR1KeygroupInfo LegacyKeygroup(const std::string& sampleName)
{
    VYR1KeygroupInfo keygroup;
    keygroup.lowKey = 0;
    keygroup.highKey = 127;
    keygroup.lowVelocity = 1;
    keygroup.highVelocity = 127;
    keygroup.rootKey = 60;
    keygroup.gain = 1.0f;
    keygroup.bendRange = 2;
    keygroup.ampEnvelope.sustain = 1.0f;
    keygroup.ampEnvelope.release = 0.1f;
    keygroup.sampleName = sampleName;
    return keygroup;
}

/** A multi of one program with the given keygroups, counted. */
inline VYR1MultiInfo LegacyMulti(std::vector<VYR1KeygroupInfo> keygroups)
{
    VYR1MultiInfo multi;
    multi.version = 3;
    multi.name = "Stored Multi";
    multi.gain = 1.0f;
    multi.polyphony = 16;
    multi.programCount = 1;
    multi.programs[0].name = "Program A";
    multi.programs[0].keygroupCount = static_cast<std::int32_t>(keygroups.size());
    multi.programs[0].keygroups = std::move(keygroups);
    return multi;
}
} // namespace vyr::test

#include "Vyr/Import/LegacyPreset.h"

namespace vyr::test
{
/** How a preset file is written beyond its model's fields. */
struct PresetWriting
{
    /** "pres" or "pr51" write the program header; anything else leaves it out. */
    std::string headerTag = "pres";
    /** Layers (by index) written without "layr" and their fields. */
    std::vector<std::size_t> untaggedLayers;
    /** The keygroups' first marker: 0 or 4 go on to the sample lists, anything else ends the record. */
    std::uint16_t firstMarker = 0;
};

inline void WritePresetU16(BigEndianWriter& out, std::uint16_t value)
{
    out.bytes.push_back(static_cast<char>(value >> 8));
    out.bytes.push_back(static_cast<char>(value & 0xFF));
}

inline void WritePresetLfo(BigEndianWriter& out, const LfoInfo& lfo)
{
    out.Raw("lfo ");
    WriteLegacyLfo(out, lfo);
    out.Zeros(3 * 4 + 32);
}

inline void WritePresetEnvelope(BigEndianWriter& out, const EnvelopeInfo& e)
{
    out.Raw("env ");
    out.F32(e.attack);
    out.Zeros(4);
    for (float value : {e.decay, e.sustain, e.release, e.velocityToAttack, e.velocityToDecay, e.velocityAmount})
        out.F32(value);
    out.Zeros(4);
    out.F32(e.hold);
    out.Zeros(48);
}

inline void WritePresetEffect(BigEndianWriter& out, const EffectInfo& effect)
{
    out.Raw("effx");
    out.I32(effect.id);
    out.I32(effect.bypass);
    for (float value : effect.floatValues)
        out.F32(value);
    for (std::int32_t value : effect.intValues)
        out.I32(value);
    out.I32(effect.sync);
    out.Zeros(4 + 24);
}

/** A reference's path is its stored text (kinds 2 and 3 without the "../" kind 2 reads in front). */
inline void WritePresetReference(BigEndianWriter& out, const SampleRefInfo& reference)
{
    out.I32(reference.kind);
    if (reference.kind < 1 || reference.kind > 4)
        return;
    out.Raw("SRf1");
    if (reference.kind == 1)
    {
        out.Zeros(16);
        out.Field(reference.path, 64);
    }
    else if (reference.kind == 4)
    {
        out.Zeros(12);
    }
    else
    {
        out.Zeros(16);
        out.I32(static_cast<std::int32_t>(reference.path.size()));
        out.Raw(reference.path);
    }
}

inline void WritePresetKeygroup(BigEndianWriter& out, const KeygroupInfo& k, const PresetWriting& how)
{
    out.Raw("keyg");
    for (std::int32_t value : {k.lowKey, k.highKey, k.lowVelocity, k.highVelocity, k.rootKey})
        out.I32(value);
    out.Zeros(16);
    for (std::int32_t value : {k.coarseTune, k.fineTune, k.fixedPitch})
        out.I32(value);
    out.Zeros(4);
    out.I32(k.bendRange);
    out.Zeros(4);
    out.I32(k.pitchCode);
    out.F32(k.pitchAmount);
    out.F32(k.gain);
    out.Zeros(4);
    out.I32(k.ampCode);
    out.F32(k.ampAmount);
    out.F32(k.pan);
    out.I32(k.panCode);
    out.F32(k.panAmount);
    out.I32(k.filterType);
    out.F32(k.filterCutoff);
    out.F32(k.filterResonance);
    out.Zeros(4);
    out.F32(k.filterKeyFollow);
    out.F32(k.filterEnvelopeAmount);
    out.I32(k.filterCode);
    out.F32(k.filterAmount);
    out.Zeros(8);
    out.I32(k.driveMode);
    out.F32(k.driveAmount);
    out.I32(k.driveCode);
    out.F32(k.driveModAmount);
    out.I32(k.controller);
    out.Zeros(4);
    out.F32(k.sampleStart);
    out.Zeros(8);
    WritePresetEnvelope(out, k.pitchEnvelope);
    WritePresetEnvelope(out, k.ampEnvelope);
    WritePresetEnvelope(out, k.filterEnvelope);
    WritePresetLfo(out, k.lfo1);
    WritePresetLfo(out, k.lfo2);
    out.Zeros(8);
    WritePresetU16(out, how.firstMarker);
    if (how.firstMarker != 0 && how.firstMarker != 4)
        return;
    out.Zeros(16);
    WritePresetU16(out, 0);
    out.Zeros(8 + 32 + 4 + 32 + 4 + 4 + 124 + 4);
    out.I32(k.samples.empty() ? 0 : 1);
    if (k.samples.empty())
        return;
    out.I32(static_cast<std::int32_t>(k.samples.size()));
    for (const SampleRefInfo& reference : k.samples)
        WritePresetReference(out, reference);
}

inline std::vector<char> WriteLegacyPreset(const PresetInfo& p, const PresetWriting& how = {})
{
    BigEndianWriter out;
    out.Raw("mult");
    out.Zeros(4);
    out.I32(PresetInfo::kVersion);
    out.Field(how.headerTag, 4);
    if (how.headerTag == "pres" || how.headerTag == "pr51")
    {
        out.Field("Stored Preset", 32);
        out.Zeros(how.headerTag == "pr51" ? 8 : 4);
        out.F32(p.gain);
        for (std::int32_t value : {p.transposeOctaves, p.transposeSemitones, p.fineTune})
            out.I32(value);
        out.Zeros(4);
        out.I32(p.programMode);
        out.I32(p.polyphony);
        out.Zeros(16);
        out.I32(p.mono);
        out.Zeros(12);
        WritePresetLfo(out, p.globalLfo1);
        WritePresetLfo(out, p.globalLfo2);
        out.I32(static_cast<std::int32_t>(p.effects.size()));
        for (const EffectInfo& effect : p.effects)
            WritePresetEffect(out, effect);
        out.I32(0);
        out.I32(0);
        out.Zeros(128);
    }
    out.I32(static_cast<std::int32_t>(p.layers.size()));
    for (std::size_t i = 0; i < p.layers.size(); ++i)
    {
        const LayerInfo& layer = p.layers[i];
        const bool untagged =
            std::find(how.untaggedLayers.begin(), how.untaggedLayers.end(), i) != how.untaggedLayers.end();
        if (untagged)
        {
            out.Raw("none");
        }
        else
        {
            out.Raw("layr");
            out.Field(layer.name, 32);
            out.Zeros(5 * 4);
            out.I32(layer.fineTune);
            out.Zeros(4 * 4);
            out.I32(layer.mode);
            out.F32(layer.portamentoTime);
            out.I32(layer.mute);
            out.I32(layer.releaseTrigger);
            WritePresetKeygroup(out, KeygroupInfo{}, how);
            out.Zeros(4 + 128);
        }
        out.I32(layer.keygroupCount);
        for (const KeygroupInfo& keygroup : layer.keygroups)
            WritePresetKeygroup(out, keygroup, how);
    }
    return out.bytes;
}

/** A preset keygroup over the whole keyboard playing one sample, referenced as kind 2 under "Samples". */
inline KeygroupInfo PresetKeygroup(const std::string& sample)
{
    KeygroupInfo keygroup;
    keygroup.lowKey = 0;
    keygroup.highKey = 127;
    keygroup.lowVelocity = 1;
    keygroup.highVelocity = 127;
    keygroup.rootKey = 60;
    keygroup.gain = 1.0f;
    keygroup.bendRange = 2;
    keygroup.ampEnvelope.sustain = 1.0f;
    keygroup.ampEnvelope.release = 0.1f;
    keygroup.lfo1.depth = 1.0f;
    keygroup.lfo2.depth = 1.0f;
    if (!sample.empty())
        keygroup.samples.push_back(SampleRefInfo{2, "Samples/" + sample});
    return keygroup;
}

/** A preset of one layer with the given keygroups. */
inline PresetInfo LegacyPreset(std::vector<KeygroupInfo> keygroups)
{
    PresetInfo preset;
    preset.hasProgramHeader = true;
    preset.gain = 1.0f;
    preset.polyphony = 16;
    preset.globalLfo1.depth = 1.0f;
    preset.globalLfo2.depth = 1.0f;
    LayerInfo layer;
    layer.name = "Layer A";
    layer.keygroupCount = static_cast<std::int32_t>(keygroups.size());
    layer.keygroups = std::move(keygroups);
    preset.layers.push_back(std::move(layer));
    return preset;
}
} // namespace vyr::test
