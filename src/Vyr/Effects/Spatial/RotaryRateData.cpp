/*
 * Builds the sample-rate-dependent tables of the rotor filters and the cabinet reverb once per
 * whole-number rate, and runs the filters over them. For looks up or creates the set for a rate;
 * its constructor resamples the 44,100 Hz responses, scales them and builds the reverb kernel. A
 * RotorFir then borrows one table and a caller's history memory through Attach, which must come
 * before Process can give any sound.
 */
#include "Vyr/Effects/Spatial/RotaryRateData.h"

#include "Vyr/DSP/Convolution/DirectFir.h"
#include "Vyr/DSP/PolyphaseResampler.h"
#include "Vyr/Effects/Spatial/RotaryResponses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
struct RdSourceFilter
{
    const float* taps;
    std::size_t length;
    float gain;
};
constexpr std::array<RdSourceFilter, kRotaryFilterCount> kRdSources = {{
    {kRotaryHornA, kRotaryHornALength, 0.5623f},
    {kRotaryHornB, kRotaryHornBLength, 0.63f},
    {kRotaryHornC, kRotaryHornCLength, 0.446f},
    {kRotaryDrumA, kRotaryDrumALength, 0.1412f},
}};
constexpr std::int32_t kRdSourceRate = 44100;

// Held by For across both search and construction, so two threads asking for the same new rate
// cannot build it twice; the second waits for the first.
std::mutex RdSetsLock;
std::vector<std::unique_ptr<const RotaryRateData>>& RdSets()
{
    static std::vector<std::unique_ptr<const RotaryRateData>> sets;
    return sets;
}

/** The response at the rate, exactly floor(length x rate / 44,100) samples long. */
std::vector<float> RdAtRate(const float* samples, std::size_t length, std::int32_t rate)
{
    std::vector<float> out;
    if (rate == kRdSourceRate)
        out.assign(samples, samples + length);
    else
        ResampleWithPolyphaseFir(kRdSourceRate, rate, static_cast<std::uint32_t>(length), samples, out);
    // The product is taken in 64 bits so it cannot overflow a 32-bit size. 100 samples at 48,000
    // Hz give 108.8, hence 108; the resize then trims or zero-pads to that length, with at least
    // one sample.
    const auto wanted =
        static_cast<std::size_t>(static_cast<std::uint64_t>(length) * static_cast<std::uint64_t>(rate) /
                                 static_cast<std::uint64_t>(kRdSourceRate));
    out.resize(std::max<std::size_t>(wanted, 1), 0.0f);
    return out;
}
} // namespace

const RotaryRateData* RotaryRateData::For(float sampleRate)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(sampleRate >= 1.0f) || sampleRate > 4.0e6f)
        return nullptr;
    // Fractions are dropped, so 44100.5 and 44100 share a set.
    const auto rate = static_cast<std::int32_t>(sampleRate);
    std::lock_guard<std::mutex> hold(RdSetsLock);
    for (const auto& set : RdSets())
        if (set->GetRate() == rate)
            return set.get();
    // Sets are held by pointer and not removed here, so addresses already handed out stay valid
    // when the vector grows.
    RdSets().push_back(std::make_unique<const RotaryRateData>(rate));
    return RdSets().back().get();
}

RotaryRateData::RotaryRateData(std::int32_t sampleRate) : rate(sampleRate)
{
    for (std::size_t k = 0; k < kRotaryFilterCount; ++k)
    {
        std::vector<float> taps = RdAtRate(kRdSources[k].taps, kRdSources[k].length, rate);
        // Stored backwards because the history runs from oldest to newest, which makes the
        // convolution a plain dot product.
        filters[k].reversed.assign(taps.rbegin(), taps.rend());
        // A higher rate means more taps and a larger sum, which this offsets: at 88,200 Hz there
        // are twice the taps and the scale is 0.5.
        filters[k].rateScale = static_cast<float>(kRdSourceRate) / static_cast<float>(rate);
        filters[k].gain = kRdSources[k].gain * filters[k].rateScale;
    }
    cabinet = RdAtRate(kRotaryCabinet, kRotaryCabinetLength, rate);
    double energy = 0.0;
    for (float v : cabinet)
        energy += static_cast<double>(v) * v;
    // Scales the response to unit energy; an all-zero one is left alone to avoid dividing by zero.
    if (energy > 0.0)
    {
        const auto scale = static_cast<float>(1.0 / std::sqrt(energy));
        for (float& v : cabinet)
            v *= scale;
    }
    const float* channels[2] = {cabinet.data(), cabinet.data()};
    kernel = std::make_unique<VoiceConvolutionKernel>(2, static_cast<std::uint32_t>(cabinet.size()), channels,
                                                      false);
}

std::size_t RotaryRateData::FilterHistoryFloats() const noexcept
{
    std::size_t floats = 0;
    for (const RotaryFilterTable& table : filters)
        floats += 2 * table.reversed.size();
    return floats;
}

// Copies no taps: the table must outlive this filter, and memory needs room for twice the tap
// count, as FilterHistoryFloats counts it.
void RotorFir::Attach(const RotaryFilterTable& table, float outputGain, float* memory) noexcept
{
    reversed = table.reversed.data();
    gain = outputGain;
    taps = static_cast<std::uint32_t>(table.reversed.size());
    history = memory;
    Clear();
}

void RotorFir::Clear() noexcept
{
    write = 0;
    if (history != nullptr)
        std::memset(history, 0, 2 * static_cast<std::size_t>(taps) * sizeof(float));
}

void RotorFir::Process(float* samples, std::size_t n) noexcept
{
    if (history == nullptr || taps == 0)
    {
        std::fill(samples, samples + n, 0.0f);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        // Each input is stored twice, so the last `taps` inputs lie contiguous from write + 1.
        history[write] = samples[i];
        history[write + taps] = samples[i];
        // With 3 taps, the first input goes to 0 and 3, write becomes 1, and the window 1 to 3
        // ends on that input. After the third, write wraps to 0 and the window is 0 to 2.
        write = write + 1 == taps ? 0 : write + 1;
        samples[i] = mathOptim::FirDotProduct(reversed, history + write, taps) * gain;
    }
}
} // namespace vyr
