/*
 * Registers the wah's four parameters and turns their values into a saturating resonator that runs
 * in place on the channel buffers. Process reads the values from the state once per call:
 * DriveLevel gives the level into the tanh, Resonance the pole, OutputLevel the gain afterwards,
 * while the recursion's history stays in the state between calls. Prepare must run before Process
 * alters any sound, because it sets how many channel entries are in use. The helpers hold model,
 * pedal, drive and master within range themselves, so Process passes them on as stored.
 */
#include "Vyr/Effects/Wah/CryBaby.h"

#include "Vyr/DSP/RationalTanh.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct CryBabyIds
{
    ParameterId wah = 0;
    ParameterId drive = 0;
    ParameterId master = 0;
    ParameterId model = 0;
};
// Filled once by RegisterParameters; until then the getters return 0.
CryBabyIds cryBabyIds;
std::once_flag cryBabyRegistered;
constexpr double kCryBabyPi = 3.141592653589793;

ParameterId RegisterCryBabyFloat(ParameterDescription<float>& description)
{
    description.ownerType = "WahWah";
    return ParameterRegistry::Instance().Register(description);
}

// An index outside the table gets no name instead of a read past the array's end.
String WahModelName(ParameterOwner*, const std::int32_t& value)
{
    if (value < 0 || value >= static_cast<std::int32_t>(kWahModels.size()))
        return String("");
    return String(kWahModels[static_cast<std::size_t>(value)].name);
}
} // namespace

ElementState* CryBabyState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone == nullptr)
        return nullptr;
    // The copy brings the source's ramp along; starting from 0 makes the clone's first Process
    // fade its input in.
    clone->inputGain.SetImmediate(0.0f);
    // With a count of 0, Prepare clears every entry it takes into use, so the copied history is
    // never heard. Until then Process finds no channels and returns early.
    clone->channelCount = 0;
    return clone;
}

void CryBabyState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // A negative bus count is raised to 0 before the cast, which would otherwise make it huge; the
    // upper limit is the size of the fixed array.
    const auto wanted =
        std::min(static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)), kMaxChannels);
    // Only entries beyond the old count are cleared: going from 2 to 6 channels zeroes entries 2
    // to 5 and leaves 0 and 1 ringing. After shrinking, entries that come back are cleared here
    // too, so no stale history returns.
    for (std::size_t c = channelCount; c < wanted; ++c)
        channels[c] = Channel{};
    channelCount = wanted;
}

void CryBabyState::Reset()
{
    for (std::size_t c = 0; c < channelCount; ++c)
        channels[c] = Channel{};
}

void CryBaby::RegisterParameters()
{
    std::call_once(
        cryBabyRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            ParameterDescription<float> wah("Wah", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, nullptr,
                                            0.5f);
            cryBabyIds.wah = RegisterCryBabyFloat(wah);
            ParameterDescription<float> drive("Drive", {0.0f, 1.0f}, ParameterUnit::PercentNormalized,
                                              nullptr, 0.0f);
            cryBabyIds.drive = RegisterCryBabyFloat(drive);
            const ParameterRange gain{0.0f, 10.0f};
            // Logarithmic from -40 dB: value = 0.01 x 1001^n - 0.01.
            ParameterDescription<float> master("Master", gain, ParameterUnit::LinearGain, nullptr,
                                               3.1622777f);
            // The offset of 0.01 lets position 0 give exactly 0, and position 1 gives 10.01 - 0.01
            // = 10. The default 3.1622777 lies at about n = 0.83.
            master.SetLogMapper(gain, 0.01f);
            cryBabyIds.master = RegisterCryBabyFloat(master);
            ParameterDescription<std::int32_t> model(
                "Model", 0, IntParameterRange{0, static_cast<std::int32_t>(kWahModels.size()) - 1});
            // The value stored for a model is its index in kWahModels, so reordering that table
            // changes what a stored value selects.
            for (std::size_t i = 0; i < kWahModels.size(); ++i)
                model.entries.push_back({static_cast<std::int32_t>(i), String(kWahModels[i].name)});
            model.setupEnum();
            model.valueToText = &WahModelName;
            model.ownerType = "WahWah";
            cryBabyIds.model = ParameterRegistry::Instance().Register(model);
        });
}

ParameterId CryBaby::GetWahId() noexcept
{
    return cryBabyIds.wah;
}
ParameterId CryBaby::GetDriveId() noexcept
{
    return cryBabyIds.drive;
}
ParameterId CryBaby::GetMasterId() noexcept
{
    return cryBabyIds.master;
}
ParameterId CryBaby::GetModelId() noexcept
{
    return cryBabyIds.model;
}

CryBaby::CryBaby(const String& elementName) : BasicProcessingElement("WahWah", elementName)
{
    RegisterParameters();
    SetStates(new CryBabyState(this), new CryBabyState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(cryBabyIds.wah, this, &CryBaby::GetWah, &CryBaby::SetWah));
    infos.push_back(std::make_unique<ParameterInfo<float>>(cryBabyIds.drive, this, &CryBaby::GetDrive,
                                                           &CryBaby::SetDrive));
    infos.push_back(std::make_unique<ParameterInfo<float>>(cryBabyIds.master, this, &CryBaby::GetMaster,
                                                           &CryBaby::SetMaster));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(cryBabyIds.model, this, &CryBaby::GetModel,
                                                                  &CryBaby::SetModel));
    AddParameterInfos(std::move(infos));
    // Here the order matters: Model comes before Master, unlike in the list above.
    SetGenericIdTable({cryBabyIds.wah, cryBabyIds.drive, cryBabyIds.model, cryBabyIds.master});
}

WahResonance CryBaby::Resonance(std::int32_t model, float wah, float sampleRate) noexcept
{
    // 6 is the last index of the seven-model table.
    const WahModel& m = kWahModels[static_cast<std::size_t>(std::clamp(model, 0, 6))];
    const float w = HeldInRange(wah, 0.0f, 1.0f);
    WahResonance r;
    // Equal pedal steps multiply the frequency by equal ratios. For "Default" at 0.5 the centre is
    // 450 x sqrt(2216 / 450), about 999 Hz, and the quality is 8 x sqrt(2 / 8) = 4.
    r.centre = m.frequencyAtHeel * std::pow(m.frequencyAtToe / m.frequencyAtHeel, w);
    r.quality = m.qualityAtHeel * std::pow(m.qualityAtToe / m.qualityAtHeel, w);
    // Below half the rate, and a pole radius that stays inside the unit circle at any rate.
    const float f = std::min(r.centre / sampleRate, 0.499f);
    // A wider resonance has a smaller radius: 999 Hz with quality 4 at 48 kHz gives 1 - pi x
    // 0.0208 / 4, about 0.984. A low quality at a high frequency would go negative, hence the
    // floor at 0.
    r.radius = std::max(static_cast<float>(1.0 + (-kCryBabyPi * f) / r.quality), 0.0f);
    r.angle = static_cast<float>(static_cast<double>(f) * (2.0 * kCryBabyPi));
    return r;
}

float CryBaby::DriveLevel(float drive) noexcept
{
    // Drive 0 gives 0.1, 0.5 gives 1 and 1 gives 10. The result is never 0, which OutputLevel
    // relies on for its division.
    return std::pow(10.0f, 2.0f * HeldInRange(drive, 0.0f, 1.0f) - 1.0f);
}

float CryBaby::OutputLevel(float master, float driveLevel) noexcept
{
    // A full-scale input leaves the tanh at about tanh(driveLevel), so the division keeps loudness
    // roughly steady as the drive moves. At level 0.1 and master 1 the factor is about 10.
    return HeldInRange(master, 0.0f, 10.0f) / std::tanh(driveLevel);
}

std::int32_t CryBaby::GetTailLength(RenderContext&)
{
    // At 48 kHz this is 4800 samples.
    return static_cast<std::int32_t>(0.1f * GetSampleRate());
}

void CryBaby::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    // The cast holds because the constructor installs CryBabyState objects as this element's
    // states.
    auto& state = static_cast<CryBabyState&>(base);
    const float drive = DriveLevel(state.drive);
    const WahResonance r = Resonance(state.model, state.wah, GetSampleRate());
    // Without the tanh, the resonator's peak gain is 2 / (1 - r2). The ramp's target below
    // includes the inverse, (1 - r2) / 2, so a narrow resonance does not hit the saturation harder
    // than a wide one.
    const float r2 = r.radius * r.radius;
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    float* gain = context.GetScratchPool().AllocateArray<float>(frames);
    if (gain == nullptr)
        return;
    // A new target glides over one sub-block whatever the call's length, so that the sound does not depend
    // on how the host cuts blocks; a glide under way keeps its course while the target stays.
    const float target = (0.5f - 0.5f * r2) * drive;
    if (target != state.inputGain.GetTarget())
        state.inputGain.SetTarget(static_cast<int>(kSubBlockSize), target);
    // Rendered ahead of the channel check, so the ramp also advances in calls that have no
    // channels to process.
    state.inputGain.Render(gain, frames);
    // The state's count keeps the index within prepared entries, and the element's count keeps it
    // within the buffers passed in.
    const std::size_t count = std::min<std::size_t>(state.channelCount, GetChannelCount());
    if (count == 0)
        return;
    const float makeUp = OutputLevel(state.master, drive);
    const float a = 2.0f * r.radius * std::cos(r.angle);
    for (std::size_t k = 0; k < count; ++k)
        VecMulInPlace(frames, gain, channels[k]);
    // Two channels per pass: the saturation sits inside each recursion, so one channel alone waits on every
    // tanh; two independent ones overlap. The rational tanh has a shorter latency than the C library's.
    std::size_t k = 0;
    for (; k + 1 < count; k += 2)
    {
        float* x = channels[k];
        float* z = channels[k + 1];
        // Working on local copies spares a reload after each sample written, since the compiler
        // must assume a float buffer could overlap the state. Both copies have to be stored back
        // after the loop.
        CryBabyState::Channel p = state.channels[k];
        CryBabyState::Channel q = state.channels[k + 1];
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            // The input is kept because the buffer is overwritten below and s2 still needs it.
            const float in = x[i];
            const float other = z[i];
            const float y = dsp::RationalTanh(p.s1 + in);
            const float w = dsp::RationalTanh(q.s1 + other);
            x[i] = y;
            z[i] = w;
            // s1 must take the old s2 before the next line replaces it. Unrolled, y = tanh(x + a
            // y1 - r2 y2 - x2), where 1 and 2 mark samples of delay; the x - x2 part blocks 0 Hz
            // and half the sample rate, which makes this a band-pass.
            p.s1 = a * y + p.s2;
            p.s2 = -(r2 * y + in);
            q.s1 = a * w + q.s2;
            q.s2 = -(r2 * w + other);
        }
        state.channels[k] = p;
        state.channels[k + 1] = q;
    }
    // Takes the last channel of an odd count: with 3 channels, the pairs cover 0 and 1 and this
    // runs for 2.
    for (; k < count; ++k)
    {
        float* x = channels[k];
        CryBabyState::Channel p = state.channels[k];
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            const float in = x[i];
            const float y = dsp::RationalTanh(p.s1 + in);
            x[i] = y;
            p.s1 = a * y + p.s2;
            p.s2 = -(r2 * y + in);
        }
        state.channels[k] = p;
    }
    for (std::size_t c = 0; c < count; ++c)
    {
        // Applied after the recursion, so Master changes the output level but never the feedback
        // or the amount of saturation.
        VecScaleInPlace(frames, channels[c], makeUp);
        // A sample that is not finite must not stay in the recursion.
        CryBabyState::Channel& p = state.channels[c];
        if (!std::isfinite(p.s1) || !std::isfinite(p.s2))
            p = CryBabyState::Channel{};
    }
}
} // namespace vyr
