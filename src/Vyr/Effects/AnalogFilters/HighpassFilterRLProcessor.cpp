/*
 * Wraps an inductor high-pass core as an element, with gains around it and a tail long enough for
 * its stored flux to settle. Gain and drive setters store decibels in the state, and UpdateGains
 * turns them into the core's two linear gains. The model and inductor setters write straight to
 * the core and clear its channels. Process hands whole blocks to the core, while GetTailLength
 * converts the core's settling time into frames. The parameter ids are registered once, before the
 * first element binds them.
 */
#include "Vyr/Effects/AnalogFilters/HighpassFilterRLProcessor.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Filters/RingTail.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/LevelMaths.h"

#include <array>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Written once under rlRegistered and only read afterwards; each id is 0 until then.
struct HighpassFilterRLIds
{
    ParameterId highPass = 0;
    ParameterId drive = 0;
    ParameterId inputGain = 0;
    ParameterId outputGain = 0;
    ParameterId model = 0;
    ParameterId inductor = 0;
};
HighpassFilterRLIds rlIds;
std::once_flag rlRegistered;
constexpr const char* kRLOwner = "HighpassFilterRL";
constexpr std::array<const char*, 3> kRLCurveLabels{"Lin", "Model C", "Model I"};
// The order is the stored value: an inductor setting of 2 means the third label, so entries must
// not be moved or removed.
constexpr std::array<const char*, 4> kRLInductorLabels{"Custom 1", "Custom 2", "Fasel Red", "Fasel Yellow"};
/** A single real pole falls 120 dB in ln(10^6) time constants. */
constexpr double kRLSettlingTimeConstants = 13.815510557964274;

/** Options labelled from 0, of which the parameter offers only first..last (the others exist for older
    settings and the curve tests). */
ParameterId RegisterRLOptions(const char* name, const char* const* labels, std::int32_t count,
                              std::int32_t first, std::int32_t last)
{
    // The first offered option is also the default, so the default lies within the range.
    ParameterDescription<std::int32_t> d(name, first, IntParameterRange{first, last});
    d.ownerType = kRLOwner;
    MakeEnumEntries(d, labels, count);
    // Set again after the labels are attached, so that the offered range stands whatever the
    // number of labels. The inductor has four labels but offers only 2 and 3.
    d.min = first;
    d.max = last;
    return ParameterRegistry::Instance().Register(d);
}

ParameterId RegisterRLDecibels(const char* name, float low, float high)
{
    // The default of 0 dB lies within both ranges used here, 0 to 30 and -30 to 30, and leaves the
    // level alone.
    ParameterDescription<float> d(name, ParameterRange{low, high}, ParameterUnit::Decibels, nullptr, 0.0f);
    d.ownerType = kRLOwner;
    return ParameterRegistry::Instance().Register(d);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* HighpassFilterRLState::Clone(MemoryPool& pool) const
{
    return CloneIn(*this, pool);
}

// The core is given the sample rate here, so this has to run before the first block and again when
// the rate changes.
void HighpassFilterRLState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    core.Prepare(sampleRate);
}

// Clears the sound held in the channels; the parameter values in the state stay as they are.
void HighpassFilterRLState::Reset()
{
    core.ResetChannels();
}

void HighpassFilterRLState::UpdateGains() noexcept
{
    // Drive raises the level going into the core and lowers it by the same amount on the way out,
    // so it changes how hard the curve is driven more than how loud the result is. A drive of 12
    // dB with both gains at 0 dB gives about 3.98 in and 0.251 out. Drive is held at 0 dB or more,
    // so d is at least 1 and the division is always defined.
    const float d = DecibelsToGain(HeldInRange(drive, 0.0f, 30.0f));
    core.SetInputGain(DecibelsToGain(HeldInRange(inputGain, -30.0f, 30.0f)) * d);
    core.SetOutputGain(DecibelsToGain(HeldInRange(outputGain, -30.0f, 30.0f)) / d);
}

// ---- Element ----------------------------------------------------------------------------------------------

void HighpassFilterRLProcessor::RegisterParameters()
{
    // Each constructor calls this, and only the first call registers. The ids must be stored
    // before the constructor reads them.
    std::call_once(
        rlRegistered,
        []
        {
            const ParameterRange cutoff{InductorHighpass::kLowestCutoff, InductorHighpass::kHighestCutoff};
            ParameterDescription<float> highPass("HighPass", cutoff, ParameterUnit::Hertz, nullptr, 1.0f);
            // The log mapper spreads the control evenly over octaves, since the cutoff spans a
            // range in Hertz.
            highPass.SetLogMapper(cutoff, 1.0f);
            highPass.ownerType = kRLOwner;
            rlIds.highPass = ParameterRegistry::Instance().Register(highPass);
            rlIds.drive = RegisterRLDecibels("Drive", 0.0f, 30.0f);
            rlIds.inputGain = RegisterRLDecibels("InputGain", -30.0f, 30.0f);
            rlIds.outputGain = RegisterRLDecibels("OutputGain", -30.0f, 30.0f);
            rlIds.model = RegisterRLOptions("Model", kRLCurveLabels.data(),
                                            static_cast<std::int32_t>(kRLCurveLabels.size()),
                                            InductorHighpass::kPowerLaw, InductorHighpass::kTanh);
            rlIds.inductor = RegisterRLOptions("Inductor", kRLInductorLabels.data(),
                                               static_cast<std::int32_t>(kRLInductorLabels.size()), 2, 3);
        });
}

ParameterId HighpassFilterRLProcessor::GetHighPassId() noexcept
{
    return rlIds.highPass;
}
ParameterId HighpassFilterRLProcessor::GetDriveId() noexcept
{
    return rlIds.drive;
}
ParameterId HighpassFilterRLProcessor::GetInputGainId() noexcept
{
    return rlIds.inputGain;
}
ParameterId HighpassFilterRLProcessor::GetOutputGainId() noexcept
{
    return rlIds.outputGain;
}
ParameterId HighpassFilterRLProcessor::GetModelId() noexcept
{
    return rlIds.model;
}
ParameterId HighpassFilterRLProcessor::GetInductorId() noexcept
{
    return rlIds.inductor;
}

HighpassFilterRLProcessor::HighpassFilterRLProcessor(const String& elementName)
    : BasicProcessingElement("HighpassFilterRL", elementName)
{
    // Comes first because the bindings and the generic table below copy the ids by value.
    RegisterParameters();
    SetDisplayType("Magnetic Bass Shaper");
    SetStates(new HighpassFilterRLState(this), new HighpassFilterRLState(this));
    using Self = HighpassFilterRLProcessor;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto bindFloat = [&](ParameterId id, float (Self::*get)(HighpassFilterRLState*) const,
                         void (Self::*set)(HighpassFilterRLState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    auto bindInt = [&](ParameterId id, std::int32_t (Self::*get)(HighpassFilterRLState*) const,
                       void (Self::*set)(HighpassFilterRLState*, std::int32_t))
    { infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(id, this, get, set)); };
    bindFloat(rlIds.inputGain, &Self::GetInputGain, &Self::SetInputGain);
    bindFloat(rlIds.drive, &Self::GetDrive, &Self::SetDrive);
    bindFloat(rlIds.highPass, &Self::GetHighPass, &Self::SetHighPass);
    bindInt(rlIds.model, &Self::GetModel, &Self::SetModel);
    bindInt(rlIds.inductor, &Self::GetInductor, &Self::SetInductor);
    bindFloat(rlIds.outputGain, &Self::GetOutputGain, &Self::SetOutputGain);
    AddParameterInfos(std::move(infos));
    // The position in this list gives the parameter's generic number, so the order must stay
    // fixed. It matches the binding order above.
    SetGenericIdTable(
        {rlIds.inputGain, rlIds.drive, rlIds.highPass, rlIds.model, rlIds.inductor, rlIds.outputGain});
}

// Drive enters both the input and the output gain, so the two are always recomputed together and
// cannot drift apart.
void HighpassFilterRLProcessor::SetDrive(HighpassFilterRLState* s, float value)
{
    s->drive = value;
    s->UpdateGains();
}
void HighpassFilterRLProcessor::SetInputGain(HighpassFilterRLState* s, float value)
{
    s->inputGain = value;
    s->UpdateGains();
}
void HighpassFilterRLProcessor::SetOutputGain(HighpassFilterRLState* s, float value)
{
    s->outputGain = value;
    s->UpdateGains();
}
// The channels are cleared after the switch because their stored flux was built up under the old
// curve and would be a wrong starting point for the new one.
void HighpassFilterRLProcessor::SetModel(HighpassFilterRLState* s, std::int32_t value)
{
    s->core.model = value;
    s->core.ResetChannels();
}
// As with the model, flux stored with the previous inductor is dropped before the next block runs.
void HighpassFilterRLProcessor::SetInductor(HighpassFilterRLState* s, std::int32_t value)
{
    s->core.inductor = value;
    s->core.ResetChannels();
}

std::int32_t HighpassFilterRLProcessor::GetTailLength(RenderContext&)
{
    // With no tail the insert would sleep as soon as its input fell silent, the flux still stored: the sound
    // would stop with a step and resume later from the frozen flux. The flux settles through the resistance.
    const auto* state = static_cast<const HighpassFilterRLState*>(GetLiveState());
    const double rate = GetSampleRate();
    // Without a live state or a positive rate there is nothing to measure. The negated comparison
    // also catches a rate that is no number.
    if (state == nullptr || !(rate > 0.0))
        return 0;
    const double seconds = state->core.SettlingTime();
    // Keeps the division below from meeting zero, a negative value or one that is no number.
    if (!(seconds > 0.0))
        return 0;
    // The first argument is the decay per frame. A time constant of 0.1 s at 48 kHz is 4800
    // frames, so the flux loses 1/4800 of an e-fold per frame, and the 120 dB fall takes 13.8155 *
    // 4800, about 66,300 frames.
    return RingTailFrames(1.0 / (seconds * rate), kRLSettlingTimeConstants, 0);
}

void HighpassFilterRLProcessor::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                                        float* const* channels, bool& silent)
{
    auto& state = static_cast<HighpassFilterRLState&>(base);
    state.core.Process(channels, frames, static_cast<std::int32_t>(GetChannelCount()));
    // The stored flux can still sound after the input has gone quiet, so the output is reported as
    // not silent even for a silent block.
    silent = false;
}
} // namespace vyr
