#include "Vyr/EventProcessors/SequenceableHolder.h"

namespace vyr
{
SequenceableHolder::~SequenceableHolder()
{
    HolderDestroyed.Emit(this);
}
} // namespace vyr
