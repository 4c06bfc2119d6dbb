/*
 * Signals a holder's destruction to those who keep its pointer, and registers it with a manager
 * only once.
 */
#include "Vyr/EventProcessors/SequenceableHolder.h"

#include "Vyr/EventProcessors/SequenceableManager.h"

namespace vyr
{
SequenceableHolder::~SequenceableHolder()
{
    HolderDestroyed.Emit(this);
}

void SequenceableHolder::RegisterWithManager(SequenceableManager& manager)
{
    if (!manager.HasSequenceable(this))
        manager.AddSequenceable(this);
}
} // namespace vyr
