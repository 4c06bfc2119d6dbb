/*
 * Opens and closes a low-pass filter with the loudness of the input, then saturates the result.
 * Per sample, the summed input level of the sample before drives a follower that rises faster than
 * it falls; every 32 samples the follower's value sets the cutoff. All channels share one
 * follower, so their filters move together. Follower, level and grid position are kept in the
 * state between calls, which makes the result independent of block sizes. Prepare must run before
 * Process, because it sizes the filter for the channels.
 */
#include "Vyr/Effects/Wah/AutoWah.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
struct AutoWahIds
{
    ParameterId q = 0;
    ParameterId sensitivity = 0;
    ParameterId drive = 0;
    ParameterId gain = 0;
};
AutoWahIds autoWahIds;
std::once_flag autoWahRegistered;
/** The filter follows the envelope once per this many samples. */
constexpr std::uint32_t kAutoWahDesignInterval = 32;

ParameterId RegisterAutoWahFloat(const char* name, ParameterRange range, ParameterUnit unit,
                                 float defaultValue)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    description.ownerType = "AutoWah";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

void AutoWahState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    const std::int32_t channels =
        std::clamp(GetOutputNumChannels(0), 0, BiQuadHelper<BiQuadType::LowPass>::kMaxChannels);
    // The new filter starts without history and without the sample rate, which is therefore set
    // again.
    filter = BiQuadHelper<BiQuadType::LowPass>(channels);
    filter.SetSampleRate(sampleRate);
    // Makes the very first sample set a cutoff; otherwise the new filter could run for up to 31
    // samples before Process gives it one.
    designPhase = 0;
}

void AutoWah::RegisterParameters()
{
    std::call_once(
        autoWahRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            autoWahIds.q = RegisterAutoWahFloat("Q", {0.0f, 1.0f}, ParameterUnit::Generic, 1.0f);
            autoWahIds.sensitivity =
                RegisterAutoWahFloat("Sensitivity", {0.1f, 0.9f}, ParameterUnit::Generic, 0.69f);
            autoWahIds.drive = RegisterAutoWahFloat("Drive", {0.0f, 1.0f}, ParameterUnit::Generic, 0.0f);
            autoWahIds.gain = RegisterAutoWahFloat("Gain", {0.125f, 2.0f}, ParameterUnit::LinearGain, 1.0f);
        });
}

ParameterId AutoWah::GetQId() noexcept
{
    return autoWahIds.q;
}
ParameterId AutoWah::GetSensitivityId() noexcept
{
    return autoWahIds.sensitivity;
}
ParameterId AutoWah::GetDriveId() noexcept
{
    return autoWahIds.drive;
}
ParameterId AutoWah::GetGainId() noexcept
{
    return autoWahIds.gain;
}

AutoWah::AutoWah(const String& elementName) : BasicProcessingElement("AutoWah", elementName)
{
    RegisterParameters();
    SetDisplayType("Auto Wah");
    SetStates(new AutoWahState(this), new AutoWahState(this));
    using Info = ParameterInfo<float>;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<Info>(autoWahIds.q, this, &AutoWah::GetQ, &AutoWah::SetQ));
    infos.push_back(std::make_unique<Info>(autoWahIds.sensitivity, this, &AutoWah::GetSensitivity,
                                           &AutoWah::SetSensitivity));
    infos.push_back(std::make_unique<Info>(autoWahIds.drive, this, &AutoWah::GetDrive, &AutoWah::SetDrive));
    infos.push_back(std::make_unique<Info>(autoWahIds.gain, this, &AutoWah::GetGain, &AutoWah::SetGain));
    AddParameterInfos(std::move(infos));
    // The generic ids follow this order, not that of registration: id 0 is the gain and id 2 is Q.
    SetGenericIdTable({autoWahIds.gain, autoWahIds.sensitivity, autoWahIds.q, autoWahIds.drive});
}

// The shape constant K of the saturation curve in Process. It grows steeply towards full drive: 0
// gives 0, 0.5 gives about 1.81 and 1 gives 38. The hold keeps the divisor at 0.05 or more.
float AutoWah::Saturation(float drive) noexcept
{
    const float d = HeldInRange(drive, 0.0f, 1.0f);
    return 1.9f * d / (1.0f - 0.95f * d);
}

void AutoWah::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    // Marks the gain as stored directly. Under a lower version, LoadAttributes would take its
    // reciprocal and turn a gain of 2 into 0.5.
    version = 1;
    BasicProcessingElement::SaveAttributes(node, version);
}

bool AutoWah::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version >= 1)
        return true;
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "AutoWahQ", autoWahIds.q);
        LoadLegacyFloat(*this, node, "AutoWahSensitivity", autoWahIds.sensitivity);
        LoadLegacyFloat(*this, node, "AutoWahDrive", autoWahIds.drive);
    }
    // Older documents stored the reciprocal of the output gain.
    const char* attribute = version == DocumentFormat::legacy ? "AutoWahGain" : "Gain";
    if (const std::optional<float> stored = XmlGetOptionalFloat(node, attribute))
    {
        // A stored 4 becomes 0.25, and a stored 16 becomes 0.0625, which is raised to the lower
        // limit of 0.125. A stored 0 is not inverted and ends at 0.125 as well. Without the
        // attribute the gain stays as it is.
        const float gain = *stored != 0.0f ? 1.0f / *stored : *stored;
        Element::SetParameter(autoWahIds.gain, std::clamp(gain, 0.125f, 2.0f));
    }
    return true;
}

std::int32_t AutoWah::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(0.1f * GetSampleRate());
}

void AutoWah::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<AutoWahState&>(base);
    // Held where used: a drive of 1 / 0.95 or more would divide by zero in K, a sensitivity above 1 would
    // make the follower grow without bound, a Q of -1/12 would divide by zero in the damping.
    const float q = HeldInRange(state.q, 0.0f, 1.0f);
    const float sensitivity = HeldInRange(state.sensitivity, 0.1f, 0.9f);
    const float drive = HeldInRange(state.drive, 0.0f, 1.0f);
    // The follower's time base in samples, shorter for a higher sensitivity. At 48000 Hz and 0.69
    // it is 14880, so `rising` is about 0.9933 and `falling` about 0.9993: time constants of
    // roughly 3 and 31 milliseconds.
    const float span = (1.0f - sensitivity) * GetSampleRate();
    const float k = Saturation(drive);
    state.saturation = k;
    // The filter keeps history for a fixed number of channels; any channel beyond that passes
    // through unchanged.
    const std::uint32_t count = std::min<std::uint32_t>(
        GetChannelCount(), static_cast<std::uint32_t>(state.filter.GetChannelCount()));
    // Protects the division by `count` and the index `frames - 1` further down.
    if (frames == 0 || count == 0)
        return;
    const float inverse = 1.0f / span;
    const float rising = std::exp(inverse * -100.0f);
    const float falling = std::exp(inverse * -10.0f);
    // Full drive halves the output, against the loudness the saturation adds.
    const float output = (1.0f - 0.5f * drive) * state.gain;
    const float scale = 0.7f * sensitivity + 0.3f;
    const float perChannel = 1.0f / static_cast<float>(count);
    const float kPlusOne = k + 1.0f;
    float e = state.envelope;
    float level = state.level;
    state.filter.SetResonance(q);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // One and a half times the mean absolute input of the previous sample: 0.4 and 0.2 on two
        // channels give 0.45.
        const float target = level * 1.5f * perChannel;
        // Both branches close a fixed fraction of the distance to the target, so the follower
        // approaches it without overshooting.
        e = e >= target ? (e - target) * falling + target : (e - target) * rising + target;
        // On a grid that runs on across calls, so that the sound does not depend on how the host cuts blocks.
        if (state.designPhase++ % kAutoWahDesignInterval == 0)
        {
            // Squaring gives finer steps at low cutoffs. A follower at 0.45 with a scale of 0.783
            // opens to about 0.352, squared 0.124, or some 2480 Hz. The clamp keeps the cutoff
            // between 20 and 19980 Hz.
            const float opening = e * scale;
            state.filter.SetFrequency(20000.0f * std::clamp(opening * opening, 0.001f, 0.999f));
        }
        // Reset only now, after the target above has used the previous sample's sum.
        level = 0.0f;
        for (std::uint32_t c = 0; c < count; ++c)
        {
            // Read before the channel is overwritten, so that the follower hears the input and not
            // the effect's own output.
            const float x = channels[c][i];
            const float y = state.filter.ProcessSample(static_cast<std::int32_t>(c), x);
            level += std::abs(x);
            // Leaves 0 and full scale in place for every K and lifts what lies between: with K =
            // 38, 0.1 becomes about 0.81 before the output gain. K = 0 gives back y unchanged.
            channels[c][i] = output * y * kPlusOne / (k * std::abs(y) + 1.0f);
        }
    }
    // A sample that is not finite must not stay in the follower or the filter.
    bool finite = std::isfinite(e) && std::isfinite(level);
    // The last frame is enough: a value that is not a number stays in the filter's feedback and so
    // still shows there.
    for (std::uint32_t c = 0; c < count; ++c)
        finite = finite && std::isfinite(channels[c][frames - 1]);
    if (!finite)
    {
        e = 0.0f;
        level = 0.0f;
        state.filter.Clear();
    }
    state.envelope = e;
    state.level = level;
}
} // namespace vyr
