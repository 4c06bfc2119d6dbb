#pragma once

#include "Vyr/Effects/Analysis/AnalysisElement.h"

#include <array>

namespace vyr
{
/*  The settings of a spectrum display: FFT size, draw type, frequency scale, window, refresh and decibel
    scale. Audio passes unchanged. Threads: as BasicProcessingElement. */
class SpectrumAnalyzer : public AnalysisElement
{
  public:
    /** Registers the descriptions in their order and builds the type record, once per process.
        Threads: start-up. */
    static void RegisterParameters();
    /** The ids in registration order. */
    static const std::array<ParameterId, 7>& GetIds() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;
    static const ElementTypeInfo& GetTypeRecord();

    explicit SpectrumAnalyzer(const String& elementName = String());
};
} // namespace vyr
