#pragma once

// An audio thread for the editor's tests of what the message thread does while a multi plays: it renders
// block after block through the plug-in, striking key 60 on channel 1 in each, and counts the blocks that
// sound and the silent ones. With the struck part the only one that sounds, a silent block is a block that
// part sat out.

#include "Tessorin/Tessorin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tzr::test
{
class StrikingAudioThread
{
  public:
    /** Adds more host MIDI to a block, on the audio thread, after the strike. */
    using ExtraMidi = std::function<void(juce::MidiBuffer&)>;

    /** Starts at once; pause is the rest after each block (zero: the next block follows at once). */
    StrikingAudioThread(Tessorin& product, int blockSize, std::chrono::microseconds pause, ExtraMidi extra = {})
        : thread([this, &product, blockSize, pause, extra = std::move(extra)] { Run(product, blockSize, pause, extra); })
    {
    }
    ~StrikingAudioThread() { Stop(); }
    StrikingAudioThread(const StrikingAudioThread&) = delete;
    StrikingAudioThread& operator=(const StrikingAudioThread&) = delete;

    void Stop()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> rendered{0};
    std::atomic<int> silent{0};
    /** The most silent blocks in a row. */
    std::atomic<int> longestSilentRun{0};

  private:
    void Run(Tessorin& product, int blockSize, std::chrono::microseconds pause, const ExtraMidi& extra)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        int run = 0;
        while (!stop.load())
        {
            // A key struck every block sounds in that block, whatever multi or part was there before.
            buffer.clear();
            midi.clear();
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
            if (extra)
                extra(midi);
            product.processBlock(buffer, midi);
            if (buffer.getMagnitude(0, 0, blockSize) > 0.0f)
            {
                rendered.fetch_add(1);
                run = 0;
            }
            else
            {
                silent.fetch_add(1);
                longestSilentRun.store(std::max(longestSilentRun.load(), ++run));
            }
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
    }

    std::atomic<bool> stop{false};
    // Last: it starts running in the constructor, after every other member is made.
    std::thread thread;
};
} // namespace tzr::test
