// When an element's signals go out, and on which thread. Slots belong to the message thread: a change made
// there is announced at once, a change made on any other thread (the audio thread, host automation, a
// loader) is posted through the asynchronous channel and announced on the message thread later.
#include "Vyr/Engine/Elements/ElementSignals.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementThreads.h"

namespace vyr
{
namespace
{
// Deliveries of posts made off the message thread. The target is the element whose signals announce the
// change; the channel keeps it alive for the call through the post's anchor.
// Only the slots connected when the change was posted hear it.
void DeliverParameterChanged(void* target, SlotClock::Time postedAt, const Element& source, unsigned int id)
{
    if (ElementSignals* block = static_cast<Element*>(target)->GetSignalsIfAny())
    {
        block->ParameterChanged.EmitConnectedBy(postedAt, source, id);
        block->ParameterChangedAsync.EmitConnectedBy(postedAt, source, id);
    }
}

/** GetNotificationAnchor without a copy when the signal block keeps the element's own reference (every
    queued notification takes one); otherwise the anchor is made in scratch and scratch is returned. */
const std::weak_ptr<const void>& NotificationAnchor(const Element& element,
                                                    std::weak_ptr<const void>& scratch) noexcept
{
    ElementSignals* block = element.GetSignalsIfAny();
    if (block != nullptr && !block->ownerAnchor.expired())
        return block->ownerAnchor;
    std::weak_ptr<const Element> self = element.weak_from_this();
    if (!self.expired())
        scratch = self;
    else if (block != nullptr)
        scratch = block->ParameterChangedAsync.GetToken();
    return scratch;
}

void DeliverModifiedChanged(void* target, SlotClock::Time postedAt, const Element&, unsigned int)
{
    auto* element = static_cast<Element*>(target);
    if (ElementSignals* block = element->GetSignalsIfAny())
        block->ModifiedChanged.EmitConnectedBy(postedAt, element);
}

void DeliverOwedMarks(void* target, SlotClock::Time, const Element&, unsigned int)
{
    auto* element = static_cast<Element*>(target);
    // A walk through the element may have paid them meanwhile.
    if (element->HasFlag(ElementFlag::marksOwed))
        element->MarkModified();
}
} // namespace

ElementSignals& Element::GetSignals()
{
    if (ElementSignals* existing = signals.load(std::memory_order_acquire))
        return *existing;
    // Made where its observers are; the channel that carries its queued notifications opens with it (only
    // the message thread can open it).
    AsyncParameterChannel::Open();
    auto fresh = std::make_unique<ElementSignals>();
    if (std::weak_ptr<const Element> self = weak_from_this(); !self.expired())
        fresh->ownerAnchor = self;
    ElementSignals* expected = nullptr;
    if (signals.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
        return *fresh.release();
    return *expected;
}

std::weak_ptr<const void> Element::GetNotificationAnchor() const noexcept
{
    std::weak_ptr<const void> scratch;
    return NotificationAnchor(*this, scratch);
}

void Element::NotifyParameterChanged(ParameterId id, bool markModified)
{
    if (markModified)
        MarkModified();
    EmitParameterChanged(*this, id);
}

void Element::EmitParameterChanged(const Element& source, ParameterId id)
{
    ElementSignals* block = GetSignalsIfAny();
    if (block == nullptr)
        return;
    if (!IsElementOwnerThread())
    {
        PostParameterChanged(source, id);
        return;
    }
    std::weak_ptr<const void> scratch;
    block->ParameterChanged.Emit(source, id);
    block->ParameterChangedAsync.EmitAnchored(NotificationAnchor(*this, scratch), source, id);
}

void Element::PostParameterChanged(const Element& source, ParameterId id)
{
    if (GetSignalsIfAny() == nullptr)
        return;
    std::weak_ptr<const void> scratch;
    AsyncParameterChannel::Post(NotificationAnchor(*this, scratch), &DeliverParameterChanged, this, source,
                                id);
}

void Element::EmitModifiedChanged()
{
    ElementSignals* block = GetSignalsIfAny();
    if (block == nullptr)
        return;
    if (IsElementOwnerThread())
        block->ModifiedChanged.Emit(this);
    else
        PostModifiedChanged();
}

void Element::PostModifiedChanged()
{
    std::weak_ptr<const void> scratch;
    AsyncParameterChannel::Post(NotificationAnchor(*this, scratch), &DeliverModifiedChanged, this, *this, 0u);
}

void Element::PostOwedMarks()
{
    std::weak_ptr<const void> scratch;
    AsyncParameterChannel::Post(NotificationAnchor(*this, scratch), &DeliverOwedMarks, this, *this, 0u);
}

void Element::EmitDestroyed()
{
    const std::uint8_t before = flags.fetch_or(ElementFlag::destroyedEmitted);
    if ((before & ElementFlag::destroyedEmitted) != 0)
        return;
    if (ElementSignals* block = GetSignalsIfAny())
        block->Destroyed.Emit(this);
}
} // namespace vyr
