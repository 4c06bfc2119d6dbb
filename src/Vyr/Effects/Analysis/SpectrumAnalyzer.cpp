/*
 * Registers the seven settings of a spectrum display and binds them to each element. The ids and
 * the type record come from one guarded step, run at start-up or by the first constructor or
 * record request. Names are looked up in the same id array that the constructor binds from.
 */
#include "Vyr/Effects/Analysis/SpectrumAnalyzer.h"

#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
std::array<ParameterId, 7> spectrumAnalyzerIds{};
std::once_flag spectrumAnalyzerRegistered;
std::unique_ptr<ElementTypeInfo> spectrumAnalyzerRecord;
constexpr const char* kGraphTypeLabels[] = {"Line", "Bin", "Bands"};
constexpr const char* kXScaleLabels[] = {"Linear", "Log", "Semitones", "3rd Octave"};
constexpr const char* kSpectrumWindowLabels[] = {"Hanning", "Blackman-Harris", "Blackman"};
} // namespace

void SpectrumAnalyzer::RegisterParameters()
{
    std::call_once(spectrumAnalyzerRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const AnalyzerRegistrar registrar("SpectrumAnalyzer");
                       auto& ids = spectrumAnalyzerIds;
                       ids[0] = registrar.AddFftSize("FFT size", 15);
                       ids[1] = registrar.AddChoice("GraphType", "Draw Type", 0, kGraphTypeLabels, 3);
                       // Index 1 makes "Log" the default scale. The draw type starts at "Line" and
                       // the window at "Blackman-Harris" by the same kind of index.
                       ids[2] = registrar.AddChoice("XScaleType", "X scale", 1, kXScaleLabels, 4);
                       ids[3] = registrar.AddChoice("WindowType", "Window type", 1, kSpectrumWindowLabels, 3);
                       ids[4] = registrar.AddFloat("RefreshRate", "Refresh", {40.0f, 200.0f}, 100.0f,
                                                   AnalyzerScale::Linear, ParameterUnit::MilliSeconds);
                       ids[5] = registrar.AddFloat("MaxDecibels", "Max dB", {-200.0f, 40.0f}, 0.0f,
                                                   AnalyzerScale::Decibels);
                       ids[6] = registrar.AddFloat("RangeDecibels", "dB range", {10.0f, 200.0f}, 90.0f,
                                                   AnalyzerScale::Decibels);
                       spectrumAnalyzerRecord = std::make_unique<ElementTypeInfo>(
                           MakeAnalyzerTypeRecord<SpectrumAnalyzer>("SpectrumAnalyzer"));
                   });
}

const std::array<ParameterId, 7>& SpectrumAnalyzer::GetIds() noexcept
{
    return spectrumAnalyzerIds;
}

// Searches the ids of this type alone, so names shared with other analyzers, such as
// "RefreshRate", are looked up among these seven.
ParameterId SpectrumAnalyzer::GetIdByName(const char* name) noexcept
{
    return FindAnalyzerId(spectrumAnalyzerIds.data(), spectrumAnalyzerIds.size(), name);
}

const ElementTypeInfo& SpectrumAnalyzer::GetTypeRecord()
{
    RegisterParameters();
    return *spectrumAnalyzerRecord;
}

SpectrumAnalyzer::SpectrumAnalyzer(const String& elementName)
    : AnalysisElement("SpectrumAnalyzer", elementName)
{
    RegisterParameters();
    SetDisplayType("Spectrum Analyzer");
    const auto& ids = spectrumAnalyzerIds;
    // Not the registration order: refresh and the two decibel settings (4, 5, 6) come first, then
    // FFT size, draw type, X scale and window (0 to 3).
    BindFields({ids[4], ids[5], ids[6], ids[0], ids[1], ids[2], ids[3]});
}
} // namespace vyr
