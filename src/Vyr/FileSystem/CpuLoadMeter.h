#pragma once

#include <atomic>
#include <cstdint>

namespace vyr
{
/** How much of the real-time budget rendering uses: the time spent on each block over the block's own
    duration (1.0: rendering took as long as the block lasts), smoothed by a one-pole filter whose
    coefficient is twice the block's duration in seconds (a time constant of about half a second whatever
    the block size), with the largest single-block load since Prepare as the peak.

    Threads: Prepare, BeginBlock and EndBlock on the audio thread (Prepare on the thread that prepares
    processing); GetLoad and GetPeak on any thread, without locking, giving the last value written. Nothing
    allocates or locks. */
class CpuLoadMeter
{
  public:
    /** A clock in milliseconds; JUCE's high-resolution millisecond counter unless a test gives its own. */
    using Clock = double (*)();

    CpuLoadMeter();
    explicit CpuLoadMeter(Clock clock);

    /** Starts over at load and peak 0. A sample rate that is not a positive finite number leaves the
        meter unprepared: blocks then change nothing. */
    void Prepare(double sampleRate);
    void BeginBlock();
    /** Takes the time since BeginBlock as the rendering of numSamples samples; nothing for 0 samples or
        before Prepare. */
    void EndBlock(uint32_t numSamples);

    double GetLoad() const noexcept { return load_.load(std::memory_order_relaxed); }
    double GetPeak() const noexcept { return peak_.load(std::memory_order_relaxed); }

  private:
    Clock clock_;
    double secondsPerSample_ = 0.0;
    double blockStart_ = 0.0;
    std::atomic<double> load_{0.0};
    std::atomic<double> peak_{0.0};
};
} // namespace vyr
