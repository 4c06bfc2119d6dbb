#pragma once

#include "Vyr/Effects/Analysis/AnalysisElement.h"

#include <array>

namespace vyr
{
/*  The settings of a waveform display with a trigger: gain, trigger threshold, clock frequency and kind,
    zoom. Audio passes unchanged; no factory entry. Threads: as BasicProcessingElement. */
class Oscilloscope : public AnalysisElement
{
  public:
    /** Registers the descriptions in their order and builds the type record, once per process.
        Threads: start-up. */
    static void RegisterParameters();
    /** The ids in registration order. */
    static const std::array<ParameterId, 5>& GetIds() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;
    static const ElementTypeInfo& GetTypeRecord();

    explicit Oscilloscope(const String& elementName = String());
};
} // namespace vyr
