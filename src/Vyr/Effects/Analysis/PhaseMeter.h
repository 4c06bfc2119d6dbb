#pragma once

#include "Vyr/Effects/Analysis/AnalysisElement.h"

#include <array>

namespace vyr
{
/*  The settings of a phase meter: refresh interval, decay and a linear or decibel scale. Audio passes
    unchanged. Threads: as BasicProcessingElement. */
class PhaseMeter : public AnalysisElement
{
  public:
    /** Registers the descriptions in their order and builds the type record, once per process.
        Threads: start-up. */
    static void RegisterParameters();
    /** The ids in registration order. */
    static const std::array<ParameterId, 3>& GetIds() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;
    static const ElementTypeInfo& GetTypeRecord();

    explicit PhaseMeter(const String& elementName = String());
};
} // namespace vyr
