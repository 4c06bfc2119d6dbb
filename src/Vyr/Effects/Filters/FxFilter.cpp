/*
 * Runs a two-stage filter effect: samples pass in place through the low stage and then the high
 * stage, each with its own position and resonance. Those four values live in the stage objects of
 * an FxFilterState, not in the element, and the parameter accessors read and write them there. A
 * state starts with stages at a provisional rate, and Prepare rebuilds them for the actual channel
 * count and rate.
 */
#include "Vyr/Effects/Filters/FxFilter.h"

#include "Vyr/Effects/Filters/VyrFilter.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
struct FxFilterIds
{
    ParameterId lowFreq = 0;
    ParameterId highFreq = 0;
    ParameterId lowQ = 0;
    ParameterId highQ = 0;
};
FxFilterIds fxFilterIds;
std::once_flag fxFilterRegistered;

/** The table-driven cutoff law. */
constexpr std::int32_t kFxFilterMode = 2;
/** Where a stage is prepared before its element is. */
constexpr float kFxFilterFirstRate = 44100.0f;

/** A stage made anew, keeping the values of the one it replaces. */
void RemakeFxFilterStage(VyrFilterHelper2& stage, std::int32_t channels, float rate) noexcept
{
    // Position and resonance are read before Init and written back after Prepare, so a rebuild
    // does not lose the parameter settings. The mode needs no saving, as both stages use the same
    // constant.
    const float position = stage.GetPosition();
    const float resonance = stage.GetResonance();
    stage.Init();
    stage.Prepare(channels, rate);
    stage.SetPosition(position);
    stage.SetResonance(resonance);
    stage.SetMode(kFxFilterMode);
}

ParameterId AddFxFilterFloat(const char* name, const char* displayName, ParameterRange range,
                             ParameterUnit unit)
{
    // The default is 0 for each parameter added here, so a new effect starts with both stages
    // switched out.
    ParameterDescription<float> description(name, range, unit, nullptr, 0.0f);
    description.ownerType = "FxFilter";
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}
} // namespace

FxFilterState::FxFilterState(Element* owner) noexcept : ProcessingElementState(owner)
{
    for (VyrFilterHelper2* stage : {&low, &high})
    {
        // One channel at the first rate is a placeholder that lets the stage accept values early;
        // FxFilterState::Prepare replaces it.
        stage->Init();
        stage->SetPosition(0.0f);
        stage->Prepare(1, kFxFilterFirstRate);
        stage->SetResonance(0.0f);
        stage->SetMode(kFxFilterMode);
    }
}

void FxFilterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    // The base class goes first, then the stages take the rate from GetSampleRate and their
    // channel count from output bus 0.
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    RemakeFxFilterStage(low, GetOutputNumChannels(0), GetSampleRate());
    RemakeFxFilterStage(high, GetOutputNumChannels(0), GetSampleRate());
}

void FxFilter::RegisterParameters()
{
    std::call_once(
        fxFilterRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            // The two frequency ranges meet at 0: LowFreq reaches it at its upper end and HighFreq
            // at its lower end, so each stage can move only to its own side.
            fxFilterIds.lowFreq =
                AddFxFilterFloat("LowFreq", "Low Freq", {-1.0f, 0.0f}, ParameterUnit::VyrFilter);
            fxFilterIds.highFreq =
                AddFxFilterFloat("HighFreq", "High Freq", {0.0f, 1.0f}, ParameterUnit::VyrFilter);
            fxFilterIds.lowQ = AddFxFilterFloat("LowQ", "Low Q", {0.0f, 1.0f}, ParameterUnit::Generic);
            fxFilterIds.highQ = AddFxFilterFloat("HighQ", "High Q", {0.0f, 1.0f}, ParameterUnit::Generic);
        });
}

ParameterId FxFilter::GetLowFreqId() noexcept
{
    return fxFilterIds.lowFreq;
}
ParameterId FxFilter::GetHighFreqId() noexcept
{
    return fxFilterIds.highFreq;
}
ParameterId FxFilter::GetLowQId() noexcept
{
    return fxFilterIds.lowQ;
}
ParameterId FxFilter::GetHighQId() noexcept
{
    return fxFilterIds.highQ;
}

FxFilter::FxFilter(const String& elementName) : BasicProcessingElement("FxFilter", elementName)
{
    // The ids must exist before the parameter infos below are built from them; in later
    // constructions the once flag makes this call do nothing.
    RegisterParameters();
    SetDisplayType("FX Filter");
    SetStates(new FxFilterState(this), new FxFilterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(fxFilterIds.lowFreq, this, &FxFilter::GetLowFreq,
                                                           &FxFilter::SetLowFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(fxFilterIds.lowQ, this, &FxFilter::GetLowQ,
                                                           &FxFilter::SetLowQ));
    infos.push_back(std::make_unique<ParameterInfo<float>>(fxFilterIds.highFreq, this, &FxFilter::GetHighFreq,
                                                           &FxFilter::SetHighFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(fxFilterIds.highQ, this, &FxFilter::GetHighQ,
                                                           &FxFilter::SetHighQ));
    AddParameterInfos(std::move(infos));
}

std::int32_t FxFilter::GetTailLength(RenderContext& context)
{
    // Without a state in the context the live state answers instead. Both casts rely on SetStates
    // having received FxFilterState objects.
    auto* state = static_cast<FxFilterState*>(context.GetElementState(*this));
    if (state == nullptr)
        state = static_cast<FxFilterState*>(GetLiveState());
    return BipolarFilterTailSamples(GetSampleRate(), {&state->low, &state->high});
}

void FxFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                       float* const* channels, bool&)
{
    auto& state = static_cast<FxFilterState&>(base);
    // Both calls work on the same channel buffers, so the high stage filters what the low stage
    // has just written.
    ProcessBipolarCascade(state.low, channels, GetChannelCount(), frames);
    ProcessBipolarCascade(state.high, channels, GetChannelCount(), frames);
}
} // namespace vyr
