/*
 * Registers the seven settings of a spectrogram display and binds them to each element. The first
 * caller of the registration fills the id array and then the type record; later calls change
 * nothing. The constructor and the record accessor make that call themselves, while the id getters
 * rely on it having been made.
 */
#include "Vyr/Effects/Analysis/SpectrogramAnalyzer.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// The positions used in RegisterParameters, GetIds and BindFields are the same, so an inserted
// setting needs the array size and the later positions changed together.
std::array<ParameterId, 7> spectrogramAnalyzerIds{};
std::once_flag spectrogramAnalyzerRegistered;
std::unique_ptr<ElementTypeInfo> spectrogramAnalyzerRecord;
constexpr const char* kSpectrogramWindowLabels[] = {"Hanning", "Blackman-Harris", "Blackman"};
constexpr const char* kColorMapLabels[] = {"Fire", "Turbo", "Viridis", "Grayscale"};
} // namespace

void SpectrogramAnalyzer::RegisterParameters()
{
    std::call_once(spectrogramAnalyzerRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const AnalyzerRegistrar registrar("SpectrogramAnalyzer");
                       auto& ids = spectrogramAnalyzerIds;
                       ids[0] = registrar.AddFftSize("FFT size", 14);
                       // Index 1 makes "Blackman-Harris" the default; the colour map below starts
                       // at index 0, "Fire".
                       ids[1] = registrar.AddChoice("WindowType", "Window", 1, kSpectrogramWindowLabels, 3);
                       ids[2] = registrar.AddChoice("ColorMap", "Color map", 0, kColorMapLabels, 4);
                       ids[3] = registrar.AddFloat("RefreshRate", "Refresh", {20.0f, 120.0f}, 50.0f,
                                                   AnalyzerScale::LogTime, ParameterUnit::MilliSeconds);
                       ids[4] = registrar.AddFloat("MaxDecibels", "Max dB", {-20.0f, 20.0f}, 0.0f,
                                                   AnalyzerScale::Decibels);
                       ids[5] = registrar.AddFloat("RangeDecibels", "dB range", {60.0f, 140.0f}, 90.0f,
                                                   AnalyzerScale::Decibels);
                       ids[6] = registrar.AddFloat("Duration", "Duration", {1.0f, 30.0f}, 5.0f,
                                                   AnalyzerScale::LogTime, ParameterUnit::Seconds);
                       spectrogramAnalyzerRecord = std::make_unique<ElementTypeInfo>(
                           MakeAnalyzerTypeRecord<SpectrogramAnalyzer>("SpectrogramAnalyzer"));
                   });
}

const std::array<ParameterId, 7>& SpectrogramAnalyzer::GetIds() noexcept
{
    return spectrogramAnalyzerIds;
}

ParameterId SpectrogramAnalyzer::GetIdByName(const char* name) noexcept
{
    return FindAnalyzerId(spectrogramAnalyzerIds.data(), spectrogramAnalyzerIds.size(), name);
}

const ElementTypeInfo& SpectrogramAnalyzer::GetTypeRecord()
{
    // A second thread waits in call_once until the first has built the record, so the dereference
    // below never meets a null pointer.
    RegisterParameters();
    return *spectrogramAnalyzerRecord;
}

SpectrogramAnalyzer::SpectrogramAnalyzer(const String& elementName)
    : AnalysisElement("SpectrogramAnalyzer", elementName)
{
    RegisterParameters();
    SetDisplayType("Spectrogram");
    const auto& ids = spectrogramAnalyzerIds;
    BindFields({ids[0], ids[1], ids[2], ids[3], ids[4], ids[5], ids[6]});
}
} // namespace vyr
