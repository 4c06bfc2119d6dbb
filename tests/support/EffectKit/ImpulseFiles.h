#pragma once

// Impulse-response files for the convolution effects' tests and benchmarks: float WAV files written into a
// folder of this process (removed at exit), readable through the sample pool once EnableImpulseFiles has run.

#include <cstdint>
#include <string>
#include <vector>

namespace vyr::test::effects
{
/** Installs the sample readers and mounts the root folder when no volume holds the files' folder. */
void EnableImpulseFiles();
/** Writes interleaved float frames as a WAV file named `name` in the process's folder; returns its path. */
std::string WriteImpulseWav(const std::string& name, const std::vector<std::vector<float>>& channels,
                            std::uint32_t sampleRate);
/** Noise under an exponential decay of `decaySamples` (1/e), `length` samples, from a fixed seed. */
std::vector<float> DecayingNoise(std::size_t length, float decaySamples, std::uint32_t seed);
} // namespace vyr::test::effects
