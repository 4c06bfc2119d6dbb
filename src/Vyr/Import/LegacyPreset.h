#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Import/LegacyTables.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyr
{
class ChunkPayload;
class Element;
class ElementLoadListener;
class InputStream;

// Legacy presets: the older sampler's program files, big-endian records each opened by a four-character
// tag, beginning with "mult" and version 5. Every count and length comes from the file: each is checked
// against the bytes left, counts above the model's room are read and dropped so that the reader keeps its
// place, and a file that ends early is refused whole.
//
// Threads: the loading thread; the model lives for one load.

/** An envelope record ("env ", 92 bytes). */
struct EnvelopeInfo
{
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    float velocityToAttack = 0.0f;
    float velocityToDecay = 0.0f;
    float velocityAmount = 0.0f;
    float hold = 0.0f;

    void Read(ChunkPayload& payload);
};

/** A sample reference ("SRf1" after its kind). */
struct SampleRefInfo
{
    std::int32_t kind = 0;
    /** Empty for the kinds without a path. */
    std::string path;

    void Read(ChunkPayload& payload);
};

/** A keygroup record ("keyg"). */
struct KeygroupInfo
{
    static constexpr std::int32_t kMaxSampleLists = 16;

    std::int32_t lowKey = 0;
    std::int32_t highKey = 0;
    std::int32_t lowVelocity = 0;
    std::int32_t highVelocity = 0;
    std::int32_t rootKey = 0;
    std::int32_t coarseTune = 0;
    std::int32_t fineTune = 0;
    std::int32_t fixedPitch = 0;
    std::int32_t bendRange = 0;
    std::int32_t pitchCode = 0;
    float pitchAmount = 0.0f;
    float gain = 0.0f;
    std::int32_t ampCode = 0;
    float ampAmount = 0.0f;
    float pan = 0.0f;
    std::int32_t panCode = 0;
    float panAmount = 0.0f;
    std::int32_t filterType = 0;
    float filterCutoff = 0.0f;
    float filterResonance = 0.0f;
    float filterKeyFollow = 0.0f;
    float filterEnvelopeAmount = 0.0f;
    std::int32_t filterCode = 0;
    float filterAmount = 0.0f;
    std::int32_t driveMode = 0;
    float driveAmount = 0.0f;
    std::int32_t driveCode = 0;
    float driveModAmount = 0.0f;
    std::int32_t controller = 0;
    float sampleStart = 0.0f;
    EnvelopeInfo pitchEnvelope;
    EnvelopeInfo ampEnvelope;
    EnvelopeInfo filterEnvelope;
    LfoInfo lfo1;
    LfoInfo lfo2;
    /** The first sample list, the only one converted; the others are read and dropped. */
    std::vector<SampleRefInfo> samples;

    void Read(ChunkPayload& payload);
};

/** A layer entry ("layr" before its fields) with its keygroups. */
struct LayerInfo
{
    static constexpr std::int32_t kMaxKeygroups = 1024;

    std::string name;
    std::int32_t fineTune = 0;
    std::int32_t mode = 0;
    float portamentoTime = 0.0f;
    std::int32_t mute = 0;
    std::int32_t releaseTrigger = 0;
    /** As the file counts them, kept ones and dropped ones alike. */
    std::int32_t keygroupCount = 0;
    std::vector<KeygroupInfo> keygroups;

    void Read(ChunkPayload& payload);
};

/** A whole preset file. */
struct PresetInfo
{
    static constexpr std::int32_t kVersion = 5;
    static constexpr std::int32_t kMaxEffects = 4;
    static constexpr std::int32_t kMaxLayers = 16;

    bool hasProgramHeader = false;
    float gain = 0.0f;
    std::int32_t transposeOctaves = 0;
    std::int32_t transposeSemitones = 0;
    std::int32_t fineTune = 0;
    std::int32_t programMode = 0;
    std::int32_t polyphony = 0;
    std::int32_t mono = 0;
    LfoInfo globalLfo1;
    LfoInfo globalLfo2;
    std::vector<EffectInfo> effects;
    std::vector<LayerInfo> layers;

    /** False when the stream holds no preset (magic, version) or the record ends early. */
    bool Read(InputStream& stream);
};

/** The program of a preset model; sample references resolve below the ".Hvb" bank folder above path. */
std::shared_ptr<Element> ConvertLegacyProgram(const Path& path, const PresetInfo& model, bool streaming,
                                              ElementLoadListener* listener);

/** Where a keygroup's first sample list points: below the "Presets" folder of the bank folder above the
    preset; empty when the list is empty. Several references name a split sample ("*a*b"). */
Path LegacyPresetSamplePath(const Path& presetPath, const std::vector<SampleRefInfo>& samples);
} // namespace vyr
