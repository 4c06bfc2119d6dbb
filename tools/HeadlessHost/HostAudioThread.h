#pragma once

// A host's audio thread for an open editor: renders the prepared instance one block per block period, in
// real time, holding keys on the MIDI channels asked for, as a host with a playing keyboard does.

#include "HostRender.h"
#include "Vst3Plugin.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vyr::host
{
/** A key held on one MIDI channel (0 to 15). */
struct HeldKey
{
    int channel = 0;
    int key = 60;
};

/** Renders an instance on a thread of its own until stopped. Exclusive lets the UI thread drive the instance
    itself between two blocks (a controller, a parameter), since the instance is single-threaded. */
class HostAudioThread
{
  public:
    HostAudioThread(Vst3Instance& instance, double sampleRate, int blockSize);
    /** Stops the thread. */
    ~HostAudioThread();

    HostAudioThread(const HostAudioThread&) = delete;
    HostAudioThread& operator=(const HostAudioThread&) = delete;

    /** Starts rendering: the keys go down in the first block, and every later block carries each key's
        polyphonic pressure, so that MIDI keeps reaching the plug-in while the keys are held. */
    void Start(const std::vector<HeldKey>& keys);
    /** Releases the keys in one last block and stops the thread. */
    void Stop();

    /** Runs `work` on the calling thread while no block renders. */
    void Exclusive(const std::function<void()>& work);

    std::uint64_t GetBlocks() const noexcept { return blocks.load(); }
    /** Blocks whose main output was not silent. */
    std::uint64_t GetAudibleBlocks() const noexcept { return audibleBlocks.load(); }
    /** Blocks the plug-in failed to process. */
    std::uint64_t GetFailedBlocks() const noexcept { return failedBlocks.load(); }
    /** The main output's peak and count of non-finite samples, once stopped. */
    const RenderedBus& GetMainOutput() const noexcept { return mainOutput; }

  private:
    void Run();
    void RenderBlock(const std::vector<MidiMessage>& midi);

    Vst3Instance& instance;
    const int blockSize;
    const std::chrono::nanoseconds period;
    std::vector<HeldKey> heldKeys;
    std::mutex processMutex;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> audibleBlocks{0};
    std::atomic<std::uint64_t> failedBlocks{0};
    RenderedBus mainOutput;
};
} // namespace vyr::host
