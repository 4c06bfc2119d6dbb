/*
 * Registers the five settings of a triggered waveform display and ties them to each element. One
 * guarded step fills the id array and the type record together; the constructor and the record
 * accessor both run it first, so neither meets them unfilled. The id getters read the array as it
 * stands and need that step to have run.
 */
#include "Vyr/Effects/Analysis/Oscilloscope.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 5> oscilloscopeIds{};
std::once_flag oscilloscopeRegistered;
std::unique_ptr<ElementTypeInfo> oscilloscopeRecord;
constexpr const char* kTriggerModeLabels[] = {"Clock", "Rising", "Falling", "None"};
} // namespace

void Oscilloscope::RegisterParameters()
{
    std::call_once(
        oscilloscopeRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            const AnalyzerRegistrar registrar("Oscilloscope");
            auto& ids = oscilloscopeIds;
            ids[0] = registrar.AddFloat("Gain", "Gain", {-40.0f, 40.0f}, 0.0f, AnalyzerScale::Decibels);
            ids[1] = registrar.AddFloat("TriggerThreshold", "Trigger Threshold", {-1.0f, 1.0f}, 0.0f,
                                        AnalyzerScale::Linear);
            ids[2] = registrar.AddFloat("TriggerFreq", "Trigger Freq", {20.0f, 20000.0f}, 440.0f,
                                        AnalyzerScale::Log, ParameterUnit::Hertz);
            // Index 3 makes "None" the default; 4 is the length of the label array.
            ids[3] = registrar.AddChoice("TriggerMode", "TriggerMode", 3, kTriggerModeLabels, 4);
            ids[4] = registrar.AddFloat("Zoom", "Zoom", {0.0f, 10.0f}, 0.0f, AnalyzerScale::Linear);
            oscilloscopeRecord =
                std::make_unique<ElementTypeInfo>(MakeAnalyzerTypeRecord<Oscilloscope>("Oscilloscope"));
        });
}

const std::array<ParameterId, 5>& Oscilloscope::GetIds() noexcept
{
    return oscilloscopeIds;
}

ParameterId Oscilloscope::GetIdByName(const char* name) noexcept
{
    return FindAnalyzerId(oscilloscopeIds.data(), oscilloscopeIds.size(), name);
}

const ElementTypeInfo& Oscilloscope::GetTypeRecord()
{
    RegisterParameters();
    return *oscilloscopeRecord;
}

Oscilloscope::Oscilloscope(const String& elementName) : AnalysisElement("Oscilloscope", elementName)
{
    RegisterParameters();
    const auto& ids = oscilloscopeIds;
    // Both lists use registration positions, so a reordered registration changes them too. The
    // second one runs Gain, Zoom, TriggerMode, TriggerThreshold, TriggerFreq.
    BindFields({ids[0], ids[1], ids[2], ids[4], ids[3]}, {ids[0], ids[4], ids[3], ids[1], ids[2]});
}
} // namespace vyr
