#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

namespace vyr
{
/*  Texts a script raises on the audio thread (its console output, "out of memory", Lua errors), held until a
    thread that may write files and take locks hands them on. Fixed room, no allocation and no lock on the
    writing side; a text that finds the queue full is dropped and counted.

    Threads: Push on the audio thread (one writer); Drain on any other thread (drains are serialised). */
class ScriptMessageQueue
{
  public:
    enum class Kind : std::uint8_t
    {
        /** Console only (println). */
        Console,
        /** Log file and console (a Lua error, exhausted memory). */
        Error,
    };

    /** Longest text kept; longer ones are cut. */
    static constexpr std::size_t kTextSize = 480;
    static constexpr int kCapacity = 64;

    ScriptMessageQueue();

    /** Copies the text (cut to kTextSize - 1 bytes); false when the queue was full. */
    bool Push(Kind kind, const char* text) noexcept;
    /** Hands each queued text to the receiver, oldest first; then, when texts were dropped, one error text
        that says how many. */
    void Drain(const std::function<void(Kind, const char*)>& receiver);
    bool IsEmpty() const noexcept { return fifo.getNumReady() == 0; }

  private:
    struct Entry
    {
        Kind kind = Kind::Console;
        char text[kTextSize] = {};
    };

    juce::AbstractFifo fifo{kCapacity};
    std::array<Entry, kCapacity> entries;
    std::atomic<std::uint32_t> dropped{0};
    std::mutex drainMutex;
};
} // namespace vyr
