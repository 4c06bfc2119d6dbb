#pragma once

#include "Vyr/Effects/Analysis/AnalysisElement.h"

#include <array>

namespace vyr
{
/*  The settings of a spectrogram: FFT size, window, colour map, refresh, decibel scale and duration. Audio
    passes unchanged; no factory entry. Threads: as BasicProcessingElement. */
class SpectrogramAnalyzer : public AnalysisElement
{
  public:
    /** Registers the descriptions in their order and builds the type record, once per process.
        Threads: start-up. */
    static void RegisterParameters();
    /** The ids in registration order. */
    static const std::array<ParameterId, 7>& GetIds() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;
    static const ElementTypeInfo& GetTypeRecord();

    explicit SpectrogramAnalyzer(const String& elementName = String());
};
} // namespace vyr
