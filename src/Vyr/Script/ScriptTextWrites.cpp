#include "Vyr/Script/ScriptTextWrites.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Utils/String.h"

#include <cstring>

namespace vyr
{
ScriptTextWrites::~ScriptTextWrites()
{
    waitingInProcess.fetch_sub(written.load() - read.load(), std::memory_order_acq_rel);
}

ScriptTextWrites::Result ScriptTextWrites::Push(Element& element, ParameterId id, const char* text,
                                                std::size_t length) noexcept
{
    if (length >= kTextSize)
        return Result::TooLong;
    const std::size_t count = written.load(std::memory_order_relaxed);
    if (count - read.load(std::memory_order_acquire) >= kCapacity)
        return Result::Full;
    Entry& entry = entries[count % kCapacity];
    // A weak reference copies a count, never memory: the element may go before the message thread comes.
    entry.element = element.weak_from_this();
    entry.address = &element;
    entry.id = id;
    entry.length = length;
    std::memcpy(entry.text, text, length);
    entry.text[length] = '\0';
    waitingInProcess.fetch_add(1, std::memory_order_acq_rel);
    written.store(count + 1, std::memory_order_release);
    return Result::Queued;
}

const char* ScriptTextWrites::FindPending(const Element& element, ParameterId id, std::size_t& length) const noexcept
{
    // Only this thread writes entries, so an entry it finds keeps its text while it reads; one the message
    // thread has applied meanwhile holds the value the element has now.
    const std::size_t end = written.load(std::memory_order_relaxed);
    const std::size_t begin = read.load(std::memory_order_acquire);
    for (std::size_t count = end; count > begin; --count)
    {
        const Entry& entry = entries[(count - 1) % kCapacity];
        if (entry.address == &element && entry.id == id)
        {
            length = entry.length;
            return entry.text;
        }
    }
    return nullptr;
}

void ScriptTextWrites::Apply()
{
    Changes changed;
    Apply(changed);
    changed.Announce();
}

void ScriptTextWrites::Apply(Changes& changed)
{
    std::lock_guard<std::mutex> serialise(applyMutex);
    const std::size_t end = written.load(std::memory_order_acquire);
    for (std::size_t count = read.load(std::memory_order_relaxed); count != end && changed.count < kCapacity;
         ++count)
    {
        Entry& entry = entries[count % kCapacity];
        if (std::shared_ptr<Element> element = entry.element.lock())
            if (ParameterInfo<String>* info = element->GetStringParameterInfo(entry.id);
                info != nullptr &&
                info->SetValueUntold(*element, String(entry.text, static_cast<std::uint32_t>(entry.length), true)))
            {
                // The listeners' notice is Announce's. The marks walk up the tree here, where the caller keeps
                // it standing.
                if (info->GetDescriptionBase().IsSerialized())
                    element->MarkModified();
                // Under the parameter's own id, as its setter announces it: a script may name it by a generic id.
                changed.changes[changed.count++] = Changes::Change{std::move(element), info->GetId()};
            }
        entry.element.reset();
        read.store(count + 1, std::memory_order_release);
        waitingInProcess.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void ScriptTextWrites::Changes::Announce()
{
    // Taken first: a listener that throws leaves the rest held, never announced twice.
    const std::size_t announced = count;
    count = 0;
    for (std::size_t at = 0; at < announced; ++at)
    {
        const std::shared_ptr<Element> element = std::move(changes[at].element);
        // Marked modified already, with the value.
        element->NotifyParameterChanged(changes[at].id, false);
    }
}
} // namespace vyr
