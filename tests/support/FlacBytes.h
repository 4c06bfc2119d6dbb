#pragma once

// FLAC files written by the tests through libFLAC's encoder, with APPLICATION blocks through its metadata
// API.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vyr::test
{
/** A FLAC file through libFLAC's encoder: interleaved values of the given depth, APPLICATION blocks of
    (id, data) pairs after STREAMINFO, frames of blockSize. Without statedLength STREAMINFO keeps a total of 0
    (the encoder cannot go back over a stream that does not seek). Empty when the encoder refuses the values.
    Free of GoogleTest: the benchmarks use it too. */
std::vector<uint8_t>
EncodeFlac(uint32_t channels, uint32_t bits, uint32_t rate, const std::vector<int32_t>& values,
           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& applications = {},
           bool statedLength = true, uint32_t blockSize = 1024);
} // namespace vyr::test
