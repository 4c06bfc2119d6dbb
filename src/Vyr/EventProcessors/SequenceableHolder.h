#pragma once

#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
struct Event;
class SequenceableManager;

/*  What a song and scene manager sees of an element that keeps numbered patterns or sequences (its
    "sequenceables"): their count, names, lengths and documents, which one is current, and a queue for the
    control events the manager sends it. The sequencer elements implement it.

    Threads: QueueEvent on the audio thread during event processing; ClearSequenceable and SetCurrent under
    the element's lock (the audio thread only try-locks it); the rest where the implementation says. */
class SequenceableHolder
{
  public:
    SequenceableHolder() = default;
    SequenceableHolder(const SequenceableHolder&) = delete;
    SequenceableHolder& operator=(const SequenceableHolder&) = delete;
    /** Emits HolderDestroyed with this holder. */
    virtual ~SequenceableHolder();

    virtual std::uint32_t GetNumSequenceables() const = 0;
    /** The holder element's path. */
    virtual String GetSequenceablePath() const = 0;
    virtual String GetSequenceableName(std::uint32_t index) const = 0;
    virtual void SetSequenceableName(std::uint32_t index, const String& name) = 0;
    virtual double GetSequenceableLength(std::uint32_t index) const = 0;
    /** True when it holds no events or steps. */
    virtual bool IsSequenceableEmpty(std::uint32_t index) const = 0;
    /** -1 when none is current. */
    virtual std::int32_t GetCurrent() const = 0;
    virtual void SaveSequenceable(std::uint32_t index, tinyxml2::XMLNode& node) const = 0;
    /** False when the element could not be read whole (what could be read stays). */
    virtual bool LoadSequenceable(std::uint32_t index, const tinyxml2::XMLElement& element) = 0;
    virtual void ClearSequenceable(std::uint32_t index) = 0;
    /** -1 for none; emits CurrentChanged. */
    virtual void SetCurrent(std::int32_t index) = 0;
    /** For the holder's next event pass; false when its queue is full and the event was dropped. */
    virtual bool QueueEvent(const Event& event) = 0;

    /** Hands the holder to the manager unless it knows it already. Threads: the loading thread. */
    void RegisterWithManager(SequenceableManager& manager);

    /** The holder is going away (the manager forgets it). */
    SignalN<dummy_mutex, SequenceableHolder*> HolderDestroyed;
    /** The current index after it was changed, reloaded, replaced or cleared (-1 as unsigned for none). */
    SignalN<dummy_mutex, unsigned int> CurrentChanged;
};
} // namespace vyr
