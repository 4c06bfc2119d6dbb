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
    (applies are serialised). */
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

    /** Queues `length` bytes of text for the parameter of the element. */
    Result Push(Element& element, ParameterId id, const char* text, std::size_t length) noexcept;
    /** The newest text waiting for the parameter of the element, or null. */
    const char* FindPending(const Element& element, ParameterId id, std::size_t& length) const noexcept;
    /** Sets each waiting text on its element, oldest first, at once; gone elements and parameters are
        skipped. */
    void Apply();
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
