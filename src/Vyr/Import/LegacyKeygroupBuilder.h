#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Import/LegacyTables.h"

#include <cstdint>
#include <optional>

namespace vyr
{
class ElementLoadListener;
class Layer;

// One keygroup of the older products, whichever record it came from (a multi's or a preset's): what the
// converters read is put into this plan and built the same way.

struct LegacyEnvelopePlan
{
    float attack = 0.0f;
    /** Only the presets' envelopes have a hold time. */
    std::optional<float> hold;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    float velocityToAttack = 0.0f;
    float velocityToDecay = 0.0f;
    float velocityAmount = 0.0f;
};

struct LegacyRouting
{
    std::int32_t code = 0;
    float amount = 0.0f;
};

struct LegacyKeygroupPlan
{
    std::int32_t lowKey = 0;
    std::int32_t highKey = 127;
    std::int32_t lowVelocity = 1;
    std::int32_t highVelocity = 127;
    bool triggerOnRelease = false;
    float gain = 1.0f;
    float pan = 0.0f;
    std::optional<std::int32_t> exclusiveGroup;

    LegacyEnvelopePlan ampEnvelope;
    LegacyEnvelopePlan pitchEnvelope;
    LegacyEnvelopePlan filterEnvelope;
    /** False gives the amplitude and filter envelopes no velocity amount. */
    bool velocityAmounts = true;
    LfoInfo lfo1;
    LfoInfo lfo2;

    std::int32_t rootKey = 60;
    std::int32_t coarseTune = 0;
    std::int32_t fineTune = 0;
    bool fixedPitch = false;
    float sampleStart = 0.0f;
    Path samplePath;
    float bendRange = 0.0f;
    /** The multis connect the pitch envelope with this depth; the presets do not. */
    std::optional<float> pitchEnvelopeDepth;

    unsigned controller = 0;
    LegacyRouting pitchRouting;
    /** Already negated as the older products applied it. */
    LegacyRouting ampRouting;
    LegacyRouting panRouting;

    /** The filter's element type (none for null), its "Mode" when it has one, and its slot. */
    const char* filterType = nullptr;
    std::optional<std::int32_t> filterMode;
    unsigned filterSlot = 0;
    float filterFrequency = 0.0f;
    float filterResonance = 0.0f;
    float filterEnvelopeAmount = 0.0f;
    float filterKeyFollow = 0.0f;
    LegacyRouting filterRouting;

    bool hasDrive = false;
    std::int32_t driveMode = 0;
    unsigned driveSlot = 1;
    float driveAmount = 0.0f;
    LegacyRouting driveRouting;
    /** The presets build the drive first, the multis the filter. */
    bool driveBeforeFilter = false;
};

/** Builds the keygroup into the layer, reporting each element as it is made. */
void BuildLegacyKeygroup(Layer& layer, const LegacyKeygroupPlan& plan, ElementLoadListener* listener);

/** The element type of a filter of the older products (types 1 to 8); null for none. */
const char* LegacyFilterType(std::int32_t type, std::optional<std::int32_t>& biquadMode);
} // namespace vyr
