#pragma once

#include "Vyr/Effects/Analysis/AnalysisElement.h"

namespace vyr
{
/*  A loudness meter's place in a chain: no parameters, audio passes unchanged, saved with its base attributes
    only. No factory entry. Threads: as BasicProcessingElement. */
class LoudnessMeter : public AnalysisElement
{
  public:
    /** Builds the type record, once per process. Threads: start-up. */
    static void RegisterParameters();
    static const ElementTypeInfo& GetTypeRecord();

    explicit LoudnessMeter(const String& elementName = String());
};
} // namespace vyr
