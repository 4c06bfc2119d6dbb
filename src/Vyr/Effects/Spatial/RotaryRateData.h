#pragma once

// What the rotary speaker model needs at one sample rate: its four rotor filters (taps in proportion to the
// rate, resampled from the 44.1 kHz responses) and the cabinet reverb's kernel. Built once per rate and
// process, off the audio thread, kept to the process's end and only read afterwards, so any number of states
// and voices share one set.

#include "Vyr/DSP/Convolution/VoiceConvolution.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class MemoryPool;

/** "Horn A", "Horn B", "Horn C", "Drum A". */
inline constexpr std::size_t kRotaryFilterCount = 4;

struct RotaryFilterTable
{
    /** Taps in reverse order (oldest input first). */
    std::vector<float> reversed;
    /** The fixed gain times 44,100 / rate: a resampled response sums more taps. */
    float gain = 0.0f;
    /** 44,100 / rate alone, for a response used without the fixed gain. */
    float rateScale = 0.0f;
};

class RotaryRateData
{
  public:
    /** The set for the integer part of the rate (null below 1 Hz). Threads: not the audio thread (the first
        call per rate builds). */
    static const RotaryRateData* For(float sampleRate);
    explicit RotaryRateData(std::int32_t rate);

    std::int32_t GetRate() const noexcept { return rate; }
    const RotaryFilterTable& GetFilter(std::size_t index) const noexcept { return filters[index]; }
    /** The cabinet response at this rate, scaled to unit energy. */
    const std::vector<float>& GetCabinet() const noexcept { return cabinet; }
    const VoiceConvolutionKernel& GetReverbKernel() const noexcept { return *kernel; }
    /** Floats a state's filters keep as history (twice the taps of each, for contiguous reads). */
    std::size_t FilterHistoryFloats() const noexcept;

  private:
    std::int32_t rate;
    std::array<RotaryFilterTable, kRotaryFilterCount> filters;
    std::vector<float> cabinet;
    std::unique_ptr<VoiceConvolutionKernel> kernel;
};

/*  A direct-form FIR over a shared table, with its history in memory the state carves (a voice's arena).
    Trivially copyable; a copy shares the history until it attaches its own. Threads: the audio thread. */
struct RotorFir
{
    /** The table, its output gain and 2 x taps floats of history, cleared. */
    void Attach(const RotaryFilterTable& table, float outputGain, float* memory) noexcept;
    void Clear() noexcept;
    /** In place, times the output gain; an unattached filter outputs silence. */
    void Process(float* samples, std::size_t n) noexcept;

    const float* reversed = nullptr;
    float gain = 0.0f;
    std::uint32_t taps = 0;
    float* history = nullptr;
    std::uint32_t write = 0;
};
} // namespace vyr
