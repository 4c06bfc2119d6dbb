/*
 * Detects the next played note by comparing note-on stamps: Start records the current stamp of
 * each watched state, Poll reports a changed stamp as a key and records it, and Stop drops the
 * watches.
 */
#include "Tessorin/UI/Multi/NoteOnLearner.h"

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/MidiState.h"

namespace tzr
{
namespace
{
// The low seven bits of a stamp are read as the key: a stamp of 0x1BC gives 0x3C, which is key 60.
constexpr std::uint32_t kStampKeyMask = 0x7F;
} // namespace

void NoteOnLearner::Start(vyr::EngineProxy& engineProxy, std::initializer_list<vyr::String> paths)
{
    proxy = &engineProxy;
    watches.clear();
    for (const vyr::String& path : paths)
    {
        Watch watch{path};
        watch.state = Find(path);
        watch.seenStamp = watch.state != nullptr ? watch.state->GetNoteOnStamp() : 0;
        watches.push_back(watch);
    }
}

void NoteOnLearner::Stop() noexcept
{
    watches.clear();
    proxy = nullptr;
}

std::optional<int> NoteOnLearner::Poll()
{
    std::optional<int> key;
    for (Watch& watch : watches)
    {
        const vyr::MidiState* state = Find(watch.path);
        const std::uint32_t stamp = state != nullptr ? state->GetNoteOnStamp() : 0;
        // A state that differs from the recorded one only sets a new baseline, so its earlier
        // notes are not taken for fresh ones.
        if (state == watch.state && stamp != watch.seenStamp)
            key = static_cast<int>(stamp & kStampKeyMask);
        watch.state = state;
        watch.seenStamp = stamp;
    }
    return key;
}

const vyr::MidiState* NoteOnLearner::Find(const vyr::String& path) const
{
    vyr::Element* element = proxy != nullptr ? proxy->getElement(path, false) : nullptr;
    if (auto* part = dynamic_cast<vyr::Part*>(element))
        return &part->GetMidiState();
    if (auto* engine = dynamic_cast<vyr::Engine*>(element))
        return &engine->GetMidiState();
    return nullptr;
}
} // namespace tzr
