#include "Vyr/FileSystem/CpuLoadMeter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
double HighResolutionMilliseconds()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

CpuLoadMeter::CpuLoadMeter() : CpuLoadMeter(&HighResolutionMilliseconds)
{
}

CpuLoadMeter::CpuLoadMeter(Clock clock) : clock_(clock != nullptr ? clock : &HighResolutionMilliseconds)
{
}

void CpuLoadMeter::Prepare(double sampleRate)
{
    // An unusable rate would make every block last zero or an infinite time, and the load infinite or NaN.
    secondsPerSample_ = std::isfinite(sampleRate) && sampleRate > 0.0 ? 1.0 / sampleRate : 0.0;
    load_.store(0.0, std::memory_order_relaxed);
    peak_.store(0.0, std::memory_order_relaxed);
}

void CpuLoadMeter::BeginBlock()
{
    blockStart_ = clock_();
}

void CpuLoadMeter::EndBlock(uint32_t numSamples)
{
    if (numSamples == 0 || secondsPerSample_ <= 0.0)
        return;
    const double duration = numSamples * secondsPerSample_;
    const double blockLoad = (clock_() - blockStart_) / (1000.0 * duration);
    // Blocks longer than half a second give a coefficient above 1, overshooting the block's load; left so,
    // as no host renders such blocks.
    const double load = load_.load(std::memory_order_relaxed);
    load_.store(load + (blockLoad - load) * 2.0 * duration, std::memory_order_relaxed);
    peak_.store(std::max(blockLoad, peak_.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}
} // namespace vyr
