/*
 * Sorts the first channel's samples into a level histogram held by the processing state, leaving
 * the audio as it is. Parameters and the type record are registered once, on first need, and the
 * constructor makes sure of that before it binds the ids to fields. Process reads those fields in
 * each block and reconfigures the histogram before adding samples, so a changed setting takes
 * effect from the next block.
 */
#include "Vyr/Effects/Analysis/DynamicAnalyzer.h"

#include "Vyr/Effects/EffectHelpers.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
ParameterId dynamicDecayId = 0;
ParameterId dynamicRangeId = 0;
std::once_flag dynamicAnalyzerRegistered;
std::unique_ptr<ElementTypeInfo> dynamicAnalyzerRecord;

// These follow the order of the ids given to BindFields in the constructor; change both together.
constexpr std::size_t kDecaySlot = 0;
constexpr std::size_t kRangeSlot = 1;
} // namespace

ElementState* DynamicAnalyzer::State::Clone(MemoryPool& pool) const
{
    // Passes on the owner alone; the levels gathered so far are not handed to the new state.
    return new (pool) State(GetOwner());
}

void DynamicAnalyzer::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    histogram.Configure(-100.0f, 0.0f, 100);
    histogram.SetDecaySamples(10.0f * sampleRate);
    histogram.SetPeriod(static_cast<std::uint32_t>(0.1f * sampleRate));
}

void DynamicAnalyzer::RegisterParameters()
{
    // Elements may be constructed on several threads at once: the others wait here until the ids
    // and the record are written.
    std::call_once(dynamicAnalyzerRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const AnalyzerRegistrar registrar("DynamicAnalyzer");
                       dynamicDecayId = registrar.AddFloat("Decay", "Decay", {1.0f, 1000.0f}, 10.0f,
                                                           AnalyzerScale::Log, ParameterUnit::Seconds);
                       dynamicRangeId = registrar.AddFloat("RangeDecibels", "dB range", {48.0f, 144.0f},
                                                           96.0f, AnalyzerScale::Decibels);
                       dynamicAnalyzerRecord = std::make_unique<ElementTypeInfo>(
                           MakeAnalyzerTypeRecord<DynamicAnalyzer>("DynamicAnalyzer"));
                   });
}

// Gives 0 until RegisterParameters has run; the getter does not trigger it.
ParameterId DynamicAnalyzer::GetDecayId() noexcept
{
    return dynamicDecayId;
}

ParameterId DynamicAnalyzer::GetRangeDecibelsId() noexcept
{
    return dynamicRangeId;
}

const ElementTypeInfo& DynamicAnalyzer::GetTypeRecord()
{
    RegisterParameters();
    return *dynamicAnalyzerRecord;
}

DynamicAnalyzer::DynamicAnalyzer(const String& elementName) : AnalysisElement("DynamicAnalyzer", elementName)
{
    RegisterParameters();
    SetDisplayType("Dynamic Analyzer");
    SetStates(new State(this), new State(this));
    BindFields({dynamicDecayId, dynamicRangeId});
}

void DynamicAnalyzer::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                              float* const* channels, bool&)
{
    auto& state = static_cast<State&>(base);
    if (GetChannelCount() == 0)
        return;
    // Set by any thread and not clamped there: the bin count stays within the histogram's room.
    const float range =
        HeldInRange(FloatField(kRangeSlot), 1.0f, static_cast<float>(LevelHistogram::kMaxBins));
    state.histogram.SetDecaySamples(state.GetSampleRate() * FloatField(kDecaySlot));
    // Rounding up keeps a bin at most 1 dB wide: 96 dB gives 96 bins, 96.5 dB gives 97.
    state.histogram.Configure(-range, 0.0f, static_cast<std::uint32_t>(std::ceil(range)));
    state.histogram.AddSamples(channels[0], frames);
}
} // namespace vyr
