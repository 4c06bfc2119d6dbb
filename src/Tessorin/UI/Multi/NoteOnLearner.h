#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace vyr
{
class EngineProxy;
class MidiState;
} // namespace vyr

namespace tzr
{
/*  Learns a key from the next note-on that reaches the MIDI states of elements found by path (a part's, the
    engine's): each poll compares a state's note-on stamp with the one it saw. Nothing is connected to the
    states' signals, which would have to be done under the element's lock: a learn begun or ended while the
    multi plays would then make a part, or the whole engine, sit out a block. The elements are looked up again
    at every poll, so one replaced or removed meanwhile is only watched anew.

    Threads: message thread. */
class NoteOnLearner
{
  public:
    /** Watches the elements at these paths ("/" is the engine) from now on. */
    void Start(vyr::EngineProxy& proxy, std::initializer_list<vyr::String> paths);
    void Stop() noexcept;
    /** The key of the latest note-on that reached a watched state since the last poll (the later path's
        when both took one). */
    std::optional<int> Poll();

  private:
    struct Watch
    {
        vyr::String path;
        const vyr::MidiState* state = nullptr;
        std::uint32_t seenStamp = 0;
    };
    const vyr::MidiState* Find(const vyr::String& path) const;

    vyr::EngineProxy* proxy = nullptr;
    std::vector<Watch> watches;
};
} // namespace tzr
