#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace vyr
{
class Element;

/*  Text parameter values a script sets from a handler on the audio thread, held until the message thread
    applies them: a new text takes heap memory, and a text setter may start work (a sample path loads its
    file). Fixed room and no allocation on the writing side; the script reads its own pending text back at
    once.

    Threads: Push and FindPending on the thread that runs the script (one writer); Apply on any other thread
    (applies are serialised). A text setter takes no lock: an apply may run where a thread that holds the
    element's tree lock waits for it (a script processor's delivery round, which its destruction waits out);
    the listeners, who may take any lock, are told apart (Changes). */
class ScriptTextWrites
{
  public:
    /** Longest text held, terminating zero included. */
    static constexpr std::size_t kTextSize = 1024;
    static constexpr std::size_t kCapacity = 32;

    enum class Result
    {
        Queued,
        /** Nothing was queued: the text is longer than kTextSize - 1 bytes. */
        TooLong,
        /** Nothing was queued: every entry waits for the message thread. */
        Full
    };

    ScriptTextWrites() = default;
    /** Texts never applied are dropped. */
    ~ScriptTextWrites();
    ScriptTextWrites(const ScriptTextWrites&) = delete;
    ScriptTextWrites& operator=(const ScriptTextWrites&) = delete;

    /** What an apply set and has not yet told the listeners of: each element, held, with the parameter. The
        elements are taken up while the apply runs, so a teardown that counts an element's owners after that
        counts this hold too and clears the element's parent; the hold may then be the last, and lets the
        element go parentless. Fixed room, no allocation. */
    class Changes
    {
      public:
        Changes() = default;
        Changes(const Changes&) = delete;
        Changes& operator=(const Changes&) = delete;

        /** Tells each element's listeners of its change, oldest first, letting each element go after: on the
            message thread at once, elsewhere through the asynchronous channel. */
        void Announce();

      private:
        friend class ScriptTextWrites;
        struct Change
        {
            std::shared_ptr<Element> element;
            ParameterId id = 0;
        };
        std::array<Change, kCapacity> changes;
        std::size_t count = 0;
    };

    /** Queues `length` bytes of text for the parameter of the element. */
    Result Push(Element& element, ParameterId id, const char* text, std::size_t length) noexcept;
    /** The newest text waiting for the parameter of the element, or null. */
    const char* FindPending(const Element& element, ParameterId id, std::size_t& length) const noexcept;
    /** Sets each waiting text on its element, oldest first, at once, and tells the listeners; gone elements
        and parameters are skipped. */
    void Apply();
    /** The same, the listeners left to `changed` (Changes::Announce), which must have room: those not
        announced yet count against kCapacity, and texts past its room wait for the next apply. */
    void Apply(Changes& changed);
    bool IsEmpty() const noexcept { return written.load() == read.load(); }
    /** Whether any script of the process has a text waiting: reads skip the search while none has. */
    static bool AnyWaiting() noexcept { return waitingInProcess.load(std::memory_order_acquire) != 0; }

  private:
    struct Entry
    {
        std::weak_ptr<Element> element;
        const Element* address = nullptr;
        ParameterId id = 0;
        std::size_t length = 0;
        char text[kTextSize] = {};
    };

    std::array<Entry, kCapacity> entries;
    /** Counts of entries written and applied; the entry of a count is entries[count % kCapacity]. */
    std::atomic<std::size_t> written{0};
    std::atomic<std::size_t> read{0};
    std::mutex applyMutex;
    static inline std::atomic<std::size_t> waitingInProcess{0};
};
} // namespace vyr
