/*
 * Registers the refresh interval and the two note limits of a tuner and binds them to each
 * element. A single guarded step fills the ids and the type record, and both the constructor and
 * the record accessor run it before reading them.
 */
#include "Vyr/Effects/Analysis/Tuner.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 3> tunerIds{};
std::once_flag tunerRegistered;
std::unique_ptr<ElementTypeInfo> tunerRecord;
} // namespace

void Tuner::RegisterParameters()
{
    std::call_once(tunerRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const AnalyzerRegistrar registrar("Tuner");
                       auto& ids = tunerIds;
                       ids[0] = registrar.AddFloat("RefreshRate", "Refresh", {40.0f, 200.0f}, 100.0f,
                                                   AnalyzerScale::Linear, ParameterUnit::MilliSeconds);
                       // Both limits are MIDI key numbers, not hertz, whatever their names
                       // suggest. The default span of 24 to 127 leaves out the 24 lowest keys.
                       ids[1] = registrar.AddInt("FreqMin", "Freq Min", IntParameterRange{0, 127}, 24,
                                                 ParameterUnit::MidiKey);
                       ids[2] = registrar.AddInt("FreqMax", "Freq Max", IntParameterRange{0, 127}, 127,
                                                 ParameterUnit::MidiKey);
                       tunerRecord =
                           std::make_unique<ElementTypeInfo>(MakeAnalyzerTypeRecord<Tuner>("Tuner"));
                   });
}

const std::array<ParameterId, 3>& Tuner::GetIds() noexcept
{
    return tunerIds;
}

ParameterId Tuner::GetIdByName(const char* name) noexcept
{
    return FindAnalyzerId(tunerIds.data(), tunerIds.size(), name);
}

const ElementTypeInfo& Tuner::GetTypeRecord()
{
    RegisterParameters();
    return *tunerRecord;
}

Tuner::Tuner(const String& elementName) : AnalysisElement("Tuner", elementName)
{
    // The ids are copied into the bindings below, so they have to be registered by now.
    RegisterParameters();
    SetDisplayType("Tuner");
    const auto& ids = tunerIds;
    BindFields({ids[0], ids[1], ids[2]});
}
} // namespace vyr
