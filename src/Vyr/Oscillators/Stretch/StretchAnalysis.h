#pragma once

#include "Vyr/Oscillators/Stretch/StretchTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr
{
class FftWorkBuffers;
}

namespace vyr::dIZadez
{
/*  The stretch analysis of one sample: a grain period, a periodicity class and a level per analysis frame,
    and onset strengths from which transients are picked. Built once (analysed, or restored from a stored
    block) and then read-only, shared by every player of one oscillator. It reads the sample's frames in place
    through its description.

    Threads: built off the audio thread; read by players on any thread. The interleaving scratch belongs to
    whichever thread renders through ProcessInterleaved (one at a time). */
class SampleInfo
{
  public:
    /** The record without measurements: description and parameters copied, window clamped to 10 .. 100 ms,
        sensitivity to 0.1 .. 10, scratch of channels x block size floats. */
    SampleInfo(std::uint32_t blockSize, const SampleDescription& description,
               const EngineParameters& parameters);

    /** Computes every measurement at the engine rate sr. False (measurements left empty) when the rate gives
        an analysis window, hop or lag range of zero, which the players could not step through. */
    bool Analyse(float sr);

    /** Sizes the measurement arrays for the stored block's counts. */
    void Allocate(std::uint32_t frameCount, std::uint32_t onsetCount);

    SampleDescription description;
    EngineParameters parameters;
    /** M, H, W. */
    std::uint32_t frameCount = 0;
    std::uint32_t hop = 0;
    std::uint32_t windowLength = 0;
    std::vector<std::uint32_t> periods;
    std::vector<std::uint32_t> classes;
    std::vector<float> levels;
    std::vector<float> onsetStrengths;
    /** h. */
    std::uint32_t onsetHop = 0;
    /** Kept after the analysis; not stored in the block. */
    std::vector<float> onsetFlux;
    bool transientsOn = true;
    std::vector<float> scratch;
    std::vector<float*> scratchChannels;
};

/** The window length in milliseconds that W is made from. */
std::uint32_t AnalysisWindowMilliseconds(const EngineParameters& parameters) noexcept;

/** The onset position (sample frame) of the strongest onset in [position, position + length), or -1. */
std::int64_t FindTransient(const SampleInfo& info, std::int64_t position, std::int64_t length) noexcept;

/** r[lag] = sum over k of x[k] x[k + lag] for the n values of frame (zero-padded to the FFT size N >= 1.25 n,
    so lags up to n / 4 do not alias): forward FFT, power spectrum, inverse FFT divided by N. spectrum holds
    N + 2 floats, padded and r N floats each. */
void Autocorrelate(FftWorkBuffers& fft, const float* frame, std::uint32_t n, float* padded, float* spectrum,
                   float* r);

/** The measurement steps, exposed for tests. `channels` holds one planar array per used channel (one or two),
    each `frames` long. */
void AnalysePeriods(SampleInfo& info, const float* const* channels, std::uint32_t usedChannels,
                    std::uint32_t frames, float sr, std::uint32_t minLag, std::uint32_t maxLag);
/** False when the sample has three onset frames or fewer (strengths and flux are then four zeros). */
bool ComputeOnsetFlux(SampleInfo& info, const float* const* channels, std::uint32_t usedChannels,
                      std::uint32_t frames, float sr);
void PickOnsets(SampleInfo& info, float sensitivity, float halfWidthSeconds, float sr);
} // namespace vyr::dIZadez
