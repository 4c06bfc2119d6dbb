#pragma once

#include "Vyr/Effects/Analysis/AnalysisElement.h"

#include <array>

namespace vyr
{
/*  The settings of a tuner: refresh interval and the note range it listens in. Audio passes unchanged.
    Threads: as BasicProcessingElement. */
class Tuner : public AnalysisElement
{
  public:
    /** Registers the descriptions in their order and builds the type record, once per process.
        Threads: start-up. */
    static void RegisterParameters();
    /** The ids in registration order. */
    static const std::array<ParameterId, 3>& GetIds() noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;
    static const ElementTypeInfo& GetTypeRecord();

    explicit Tuner(const String& elementName = String());
};
} // namespace vyr
