/*
 * Renders the instance block by block at the pace a sound card would ask for, and counts the
 * results. Start copies the keys before the thread exists. Run then sends the note-ons once and
 * pressure in the blocks after, and Stop joins that thread before it renders the note-offs on the
 * caller's. RenderBlock is entered with processMutex held, and Exclusive takes the same mutex, so
 * these calls into the instance take turns.
 */
#include "HostAudioThread.h"

#include <algorithm>
#include <cmath>

namespace vyr::host
{
namespace
{
/** Behind by more than this many blocks (a loaded machine), the thread starts its pace again from now
    instead of rushing the missed blocks through, as a device's callback does after an overrun. */
constexpr int kHostAudioMaxLateBlocks = 4;
} // namespace

HostAudioThread::HostAudioThread(Vst3Instance& target, double sampleRate, int block)
    : instance(target), blockSize(block),
      period(std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * block / sampleRate)))
{
    mainOutput.name = "Main Out";
}

HostAudioThread::~HostAudioThread()
{
    Stop();
}

void HostAudioThread::Start(const std::vector<HeldKey>& keys)
{
    // A Start while the thread runs is ignored, its keys included. After Stop a new Start works,
    // and the counters carry on from their old values.
    if (thread.joinable())
        return;
    heldKeys = keys;
    stopping = false;
    thread = std::thread([this] { Run(); });
}

void HostAudioThread::Stop()
{
    if (!thread.joinable())
        return;
    stopping = true;
    thread.join();
    std::vector<MidiMessage> releases;
    for (const HeldKey& held : heldKeys)
        releases.push_back(
            {0, static_cast<std::uint8_t>(0x80 | held.channel), static_cast<std::uint8_t>(held.key), 0});
    std::lock_guard<std::mutex> guard(processMutex);
    RenderBlock(releases);
}

void HostAudioThread::Exclusive(const std::function<void()>& work)
{
    // The mutex is not recursive, so the work must call neither Exclusive nor Stop: Stop would
    // join a thread that waits for this very lock.
    std::lock_guard<std::mutex> guard(processMutex);
    work();
}

void HostAudioThread::Run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<MidiMessage> midi;
    for (const HeldKey& held : heldKeys)
        midi.push_back(
            {0, static_cast<std::uint8_t>(0x90 | held.channel), static_cast<std::uint8_t>(held.key), 100});
    Clock::time_point next = Clock::now();
    while (!stopping.load())
    {
        {
            std::lock_guard<std::mutex> guard(processMutex);
            RenderBlock(midi);
        }
        midi.clear();
        for (const HeldKey& held : heldKeys)
            midi.push_back(
                {0, static_cast<std::uint8_t>(0xA0 | held.channel), static_cast<std::uint8_t>(held.key), 0});
        next += period;
        const Clock::time_point now = Clock::now();
        // With 480 samples at 48000 Hz the period is 10 ms. At 30 ms late the sleep returns at
        // once and the thread catches up; at 50 ms the schedule moves to now.
        if (now - next > kHostAudioMaxLateBlocks * period)
            next = now;
        std::this_thread::sleep_until(next);
    }
}

void HostAudioThread::RenderBlock(const std::vector<MidiMessage>& midi)
{
    if (!instance.Process(blockSize, midi, Transport{}))
    {
        // A failed block is counted here alone, and its output is not read.
        failedBlocks.fetch_add(1);
        return;
    }
    blocks.fetch_add(1);
    bool audible = false;
    for (int channel = 0; channel < instance.GetOutputChannels(0); ++channel)
    {
        const float* samples = instance.GetOutput(0, channel);
        MeasureSamples(mainOutput, samples, blockSize);
        // A NaN compares unequal to zero and so counts as audible. Once one channel is audible the
        // scan stops, but the remaining channels are still measured.
        audible = audible || std::any_of(samples, samples + blockSize, [](float s) { return s != 0.0f; });
    }
    if (audible)
        audibleBlocks.fetch_add(1);
}
} // namespace vyr::host
