#pragma once

#include "Vyr/Samples/SampleDataLock.h"
#include "Vyr/Samples/SampleRef.h"

namespace vyr
{
/** Runs a change of what voices read under the sample's data lock (directly without a sample), then raises
    the reference's version so that players notice. Never called with an element's lock held: an edit holds
    the data lock while a player's change slot takes its oscillator's lock. Threads: message thread. */
template <typename Change> void WriteSampleData(SampleRef* sample, Change&& change)
{
    if (sample == nullptr)
    {
        change();
        return;
    }
    {
        ScopedSampleDataWrite hold(sample->dataLock);
        change();
    }
    sample->BumpVersion();
}
} // namespace vyr
