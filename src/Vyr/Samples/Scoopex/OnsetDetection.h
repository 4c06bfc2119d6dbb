#pragma once

#include <cstdint>
#include <vector>

namespace vyr::Scoopex
{
/** An attack found in a sample, and how clearly it stands out (the strongest of a run has 1). */
struct Onset
{
    std::uint32_t position = 0;
    float strength = 0.0f;
};

/** The analysis frame size N for a rate: the smallest power of two of at least 16 and at least 4 ms. */
std::uint32_t OnsetFrameSize(std::uint32_t sampleRate) noexcept;

/** One spectral-flux value per hop: the summed root-magnitude spectra of the eight frames from each hop on,
    minus those of the eight before it, rectified per bin and averaged. Channels 0 and 1 are mixed; further
    channels are ignored. Four zeros when the sample has three or fewer hops. */
void ComputeSpectralFlux(const float* const* channels, std::uint32_t numChannels, std::uint32_t numFrames,
                         std::uint32_t frameSize, std::uint32_t hop, std::vector<float>& out);

/*  Finds the onsets of a sample: peaks of a coarse spectral flux picked with four ever wider windows (an
    onset that stays a peak under the wider windows scores higher), each located on a fine flux, confirmed by
    a rise of the energy envelope and timed to the sample. `out` is cleared and filled in ascending order.
    Offline: it analyses the whole sample in one call and allocates. Threads: any but the audio thread. */
void DetectOnsets(std::uint32_t sampleRate, std::uint32_t numChannels, std::uint32_t numFrames,
                  const float* const* channels, std::vector<Onset>& out, float onsetSpacing);
} // namespace vyr::Scoopex
