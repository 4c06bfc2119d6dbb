/*
 * Connects the frequency shifter's core to the parameter and element system, leaving the signal
 * processing itself to FreqShifterCore. Registration runs once per process and fills one shared
 * set of ids, which the constructor then ties to getters and setters that write straight into the
 * core inside the state. A voice's state is cloned first, given the voice's pool and only then
 * prepared, because preparing creates the channel records. Rendering borrows scratch memory for
 * one call and passes the channels to the core, which works in place.
 */
#include "Vyr/Effects/Pitch/FreqShifter.h"

#include "Vyr/Engine/Parameters/BipolarLogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Every id is 0 until RegisterParameters has filled the set.
struct FreqShifterIds
{
    ParameterId coarseFreq = 0;
    ParameterId fineFreq = 0;
    ParameterId channelSpread = 0;
    ParameterId crossoverFreq = 0;
    ParameterId preHighPassFreq = 0;
    ParameterId mix = 0;
    ParameterId wetGain = 0;
    ParameterId mirror = 0;
    ParameterId preHighPassEnabled = 0;
    ParameterId crossoverEnabled = 0;
};
// Written only inside the call_once below and read without a lock by the getters and the
// constructor, so registration has to be finished before other threads ask for ids.
FreqShifterIds freqShifterIds;
std::once_flag freqShifterRegistered;

// Completes and registers a float description. Range, default and mapper must be set by the caller
// beforehand, since the description is handed to the registry here.
ParameterId RegisterShifterFloat(ParameterDescription<float>& description, const char* displayName)
{
    description.displayName = displayName;
    description.ownerType = "FreqShifter";
    return ParameterRegistry::Instance().Register(description);
}

// A shift in hertz with a range symmetric about 0 and a default of 0, so an untouched parameter
// moves nothing. "FineFreq", for instance, gets -200 to 200 Hz with a knee of 40.
ParameterId RegisterShift(const char* name, const char* displayName, float maximum, float knee)
{
    ParameterDescription<float> description(name, {-maximum, maximum}, ParameterUnit::Hertz, nullptr, 0.0f);
    description.SetMapper(std::make_shared<BipolarLogMapper>(maximum, knee));
    return RegisterShifterFloat(description, displayName);
}

// A filter corner from 20 Hz to 20 kHz on a logarithmic scale, starting at the lowest value. The
// same range goes to the description and to the mapper, so the two must change together.
ParameterId RegisterCorner(const char* name, const char* displayName)
{
    const ParameterRange range{20.0f, 20000.0f};
    ParameterDescription<float> description(name, range, ParameterUnit::Hertz, nullptr, 20.0f);
    description.SetLogMapper(range, 0.0f);
    return RegisterShifterFloat(description, displayName);
}

// Sets name and owner itself because RegisterShifterFloat takes float descriptions only. Every
// switch starts off.
ParameterId RegisterSwitch(const char* name, const char* displayName)
{
    ParameterDescription<bool> description(name, false);
    description.displayName = displayName;
    description.ownerType = "FreqShifter";
    return ParameterRegistry::Instance().Register(description);
}

} // namespace

ElementState* FreqShifterState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // The pool has to be set before Prepare, which sizes the channel records. A failed clone is
    // passed on as null.
    if (clone != nullptr)
        clone->core.UseVoicePool(&pool);
    return clone;
}

void FreqShifterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // A negative channel count would turn into a huge size_t, so it is raised to 0 before the
    // cast.
    const auto channels = static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0));
    core.Prepare(maxBlockSize, channels, sampleRate);
}

// Later calls return without registering again, which lets every constructor call this.
void FreqShifter::RegisterParameters()
{
    std::call_once(freqShifterRegistered,
                   []
                   {
                       // The base class's parameters are registered ahead of the shifter's own.
                       ProcessingElement::RegisterParameters();
                       auto& ids = freqShifterIds;
                       ids.coarseFreq = RegisterShift("CoarseFreq", "Coarse Freq", 10000.0f, 400.0f);
                       ids.fineFreq = RegisterShift("FineFreq", "Fine Freq", 200.0f, 40.0f);
                       ids.channelSpread = RegisterShift("ChannelSpread", "Channel Spread", 200.0f, 40.0f);
                       ids.crossoverFreq = RegisterCorner("CrossoverFreq", "Post HighPass Freq");
                       ids.preHighPassFreq = RegisterCorner("PreHighPassFreq", "Pre HighPass Freq");
                       ParameterDescription<float> mix("Mix", {0.0f, 1.0f}, ParameterUnit::PercentNormalized,
                                                       nullptr, 1.0f);
                       ids.mix = RegisterShifterFloat(mix, "Mix");
                       ParameterDescription<float> wetGain("WetGain", {-12.0f, 12.0f}, ParameterUnit::Decibels,
                                                           nullptr, 0.0f);
                       ids.wetGain = RegisterShifterFloat(wetGain, "Wet Gain");
                       ids.mirror = RegisterSwitch("Mirror", "Mirror");
                       ids.preHighPassEnabled = RegisterSwitch("PreHighPassEnabled", "Pre HighPass Enabled");
                       ids.crossoverEnabled = RegisterSwitch("CrossoverEnabled", "Crossover Enabled");
                   });
}

// Like the getters below, returns 0 if called before RegisterParameters.
ParameterId FreqShifter::GetCoarseFreqId() noexcept
{
    return freqShifterIds.coarseFreq;
}
ParameterId FreqShifter::GetFineFreqId() noexcept
{
    return freqShifterIds.fineFreq;
}
ParameterId FreqShifter::GetChannelSpreadId() noexcept
{
    return freqShifterIds.channelSpread;
}
ParameterId FreqShifter::GetCrossoverFreqId() noexcept
{
    return freqShifterIds.crossoverFreq;
}
ParameterId FreqShifter::GetPreHighPassFreqId() noexcept
{
    return freqShifterIds.preHighPassFreq;
}
ParameterId FreqShifter::GetMixId() noexcept
{
    return freqShifterIds.mix;
}
ParameterId FreqShifter::GetWetGainId() noexcept
{
    return freqShifterIds.wetGain;
}
ParameterId FreqShifter::GetMirrorId() noexcept
{
    return freqShifterIds.mirror;
}
ParameterId FreqShifter::GetPreHighPassEnabledId() noexcept
{
    return freqShifterIds.preHighPassEnabled;
}
ParameterId FreqShifter::GetCrossoverEnabledId() noexcept
{
    return freqShifterIds.crossoverEnabled;
}

FreqShifter::FreqShifter(const String& elementName) : PerVoiceRecordsEffect("FreqShifter", elementName)
{
    // Must come first: the infos and the generic table below copy the ids, which would still be 0
    // without it.
    RegisterParameters();
    SetDisplayType("Freq Shifter");
    SetStates(new FreqShifterState(this), new FreqShifterState(this));
    const auto& ids = freqShifterIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Each info joins an id to the accessors of one core value, so a parameter change lands
    // directly in the field that the core reads at its next block.
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.coarseFreq, this, &FreqShifter::GetCoarseFreq, &FreqShifter::SetCoarseFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.fineFreq, this, &FreqShifter::GetFineFreq, &FreqShifter::SetFineFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.channelSpread, this, &FreqShifter::GetChannelSpread, &FreqShifter::SetChannelSpread));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.preHighPassFreq, this, &FreqShifter::GetPreHighPassFreq, &FreqShifter::SetPreHighPassFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.crossoverFreq, this, &FreqShifter::GetCrossoverFreq, &FreqShifter::SetCrossoverFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.mix, this, &FreqShifter::GetMix, &FreqShifter::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.wetGain, this, &FreqShifter::GetWetGain, &FreqShifter::SetWetGain));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.mirror, this, &FreqShifter::GetMirror, &FreqShifter::SetMirror));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.preHighPassEnabled, this, &FreqShifter::GetPreHighPassEnabled, &FreqShifter::SetPreHighPassEnabled));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.crossoverEnabled, this, &FreqShifter::GetCrossoverEnabled, &FreqShifter::SetCrossoverEnabled));
    AddParameterInfos(std::move(infos));
    // The position in this list decides the generic id, and it differs from the registration
    // order: "Param3" is PreHighPassFreq and "Param4" CrossoverFreq. Reordering the entries would
    // make existing generic ids address other parameters.
    SetGenericIdTable({ids.coarseFreq, ids.fineFreq, ids.channelSpread, ids.preHighPassFreq, ids.crossoverFreq,
                       ids.mix, ids.wetGain, ids.mirror, ids.preHighPassEnabled, ids.crossoverEnabled});
}

void FreqShifter::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    auto& state = static_cast<FreqShifterState&>(base);
    // Opened before the allocation so that the scratch pool's position is restored on every way
    // out, the early return included.
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    // Three work buffers of one block each, for the imaginary part, the crossover's input and the
    // dry signal. With 512 frames that is 1536 floats, shared by all channels in turn.
    float* work = context.GetScratchPool().AllocateArray<float>(3 * static_cast<std::size_t>(frames));
    // Without scratch memory the block passes through unshifted, as the channels have not been
    // touched yet.
    if (work == nullptr)
        return;
    state.core.Process(channels, GetChannelCount(), frames, work);
}

void FreqShifter::ProcessIdle(RenderContext&, ProcessingElementState& base, std::uint32_t)
{
    // Only the shift's own angle is cleared, so filter memories and the quarter-rate oscillators
    // carry on from where the last block left them.
    static_cast<FreqShifterState&>(base).core.ZeroShiftPhases();
}
} // namespace vyr
