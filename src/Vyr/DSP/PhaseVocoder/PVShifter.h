#pragma once

#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/DSP/PhaseVocoder/GrainOverlapper.h"
#include "Vyr/DSP/PhaseVocoder/PVFrameProcessor.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr::dsp
{
/*  Pitch shifting by a phase vocoder, in place, keeping the duration: every hop (a quarter of the frame N) a
    frame of the recent input goes through a dry processor (windows only) and a wet one (the phase vocoder at
    ratio r, which stretches the frame sequence by r); both become grains, the dry one read at speed 1 and the
    wet one at r, which undoes the stretch and moves the pitch, centred on each other. The dry path alone
   gives the input back N + 1 samples late. Blocks are cut at frame boundaries, so that however long the
   host's block, at most two hops' worth of grains wait in the pool. All memory is the owner's, sized at
   Prepare for the largest frame. A plain value; a copy is re-pointed by its own Prepare. Threads: LoadPlans
   off the audio thread; the rest on the owner's. */
class PVShifter
{
  public:
    static constexpr std::size_t kMaxChannels = 12;

    PVShifter() noexcept;

    void LoadPlans();
    /** Floats Prepare takes (with alignment slack). */
    static std::size_t FloatsFor(std::size_t channels, std::size_t maxFrameLength) noexcept;
    /** Over `memory` (FloatsFor floats; null leaves the shifter unprepared: Process passes its input), then
        Reset. */
    void Prepare(std::size_t channels, std::size_t maxFrameLength, float* memory) noexcept;
    /** Ratio 2^(semitones / 12), hop trunc(frameSize / 4) held so that N = 4 hop fits the prepared frame. */
    void Setup(PVPhaseMode mode, float frameSize, float semitones) noexcept;
    /** n samples of the first `channels` buffers (at most the prepared count), in place. */
    void Process(float* const* buffers, std::size_t channels, std::size_t n) noexcept;
    void Reset() noexcept;

    void SetDryGain(float gain) noexcept { dry.gain = gain; }
    void SetWetGain(float gain) noexcept { wet.gain = gain; }
    void SetMagnitudeThresholdDb(float dB) noexcept;

    bool IsPrepared() const noexcept { return prepared; }
    std::size_t GetChannelCount() const noexcept { return channelCount; }
    std::uint32_t GetHop() const noexcept { return hop; }
    std::uint32_t GetFrameLength() const noexcept { return frameLength; }
    double GetRatio() const noexcept { return ratio; }
    float GetMagnitudeThreshold() const noexcept { return wet.magnitudeThreshold; }
    const GrainOverlapper& GetGrains() const noexcept { return grains; }
    const PVFrameProcessor& GetWetProcessor() const noexcept { return wet; }
    PVFrameProcessor& GetWetProcessor() noexcept { return wet; }

  private:
    void TakeFrame() noexcept;

    std::array<PhantomDelay, kMaxChannels> history;
    std::array<float*, kMaxChannels> frame{};
    std::size_t channelCount = 0;
    std::size_t maxFrame = 0;
    std::uint32_t hop = 0;
    std::uint32_t frameLength = 0;
    std::uint32_t countdown = 0;
    PVFrameProcessor dry;
    PVFrameProcessor wet;
    GrainOverlapper grains;
    double ratio = 1.0;
    bool prepared = false;
};
} // namespace vyr::dsp
