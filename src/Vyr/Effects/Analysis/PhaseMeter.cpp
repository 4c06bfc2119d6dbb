/*
 * Registers the three settings of a phase display and binds them to each element. The ids and the
 * type record are filled in one guarded step, which the constructor and the record accessor run
 * before they use either. Reading the ids directly does not start that step.
 */
#include "Vyr/Effects/Analysis/PhaseMeter.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Zero until registration has run, and written nowhere else afterwards.
std::array<ParameterId, 3> phaseMeterIds{};
std::once_flag phaseMeterRegistered;
std::unique_ptr<ElementTypeInfo> phaseMeterRecord;
constexpr const char* kAmpModeLabels[] = {"Linear", "dB"};
} // namespace

void PhaseMeter::RegisterParameters()
{
    std::call_once(phaseMeterRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const AnalyzerRegistrar registrar("PhaseMeter");
                       auto& ids = phaseMeterIds;
                       ids[0] = registrar.AddFloat("RefreshRate", "Refresh", {20.0f, 100.0f}, 20.0f,
                                                   AnalyzerScale::Linear, ParameterUnit::MilliSeconds);
                       ids[1] = registrar.AddFloat("Decay", "Decay", {0.0f, 1000.0f}, 100.0f,
                                                   AnalyzerScale::Linear, ParameterUnit::MilliSeconds);
                       // Index 0 makes "Linear" the default, and 2 is the length of the label
                       // array.
                       ids[2] = registrar.AddChoice("AmpMode", "Amp Mode", 0, kAmpModeLabels, 2);
                       phaseMeterRecord = std::make_unique<ElementTypeInfo>(
                           MakeAnalyzerTypeRecord<PhaseMeter>("PhaseMeter"));
                   });
}

const std::array<ParameterId, 3>& PhaseMeter::GetIds() noexcept
{
    return phaseMeterIds;
}

ParameterId PhaseMeter::GetIdByName(const char* name) noexcept
{
    return FindAnalyzerId(phaseMeterIds.data(), phaseMeterIds.size(), name);
}

const ElementTypeInfo& PhaseMeter::GetTypeRecord()
{
    RegisterParameters();
    return *phaseMeterRecord;
}

PhaseMeter::PhaseMeter(const String& elementName) : AnalysisElement("PhaseMeter", elementName)
{
    RegisterParameters();
    SetDisplayType("Phase Meter");
    const auto& ids = phaseMeterIds;
    // Bound in registration order: refresh, decay, amplitude mode.
    BindFields({ids[0], ids[1], ids[2]});
}
} // namespace vyr
