#pragma once

// Sample files whose chunks run past the end of the file, as a downloaded program may name them: the 36-byte
// WAV on which Debian 12's libsndfile (1.2.0) spins for ever in sf_open ("RIFF", "WAVE", then a "LIST" that
// claims 4 GB and whose first entry claims -8 bytes), the same damage in an AIFF and a CAF file, and a WAV
// cut off inside its audio data. Every one must be refused before the decoder sees it.

#include "support/WavBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyr::test
{
struct DamagedSampleFile
{
    std::string name;
    std::string bytes;
};

/** The WAV the sample fuzzer found (kept as fuzz/reproducers/SampleFile/list-claiming-4-gb-in-36-bytes.wav). */
inline std::string WavWithAListClaimingMoreThanTheFile()
{
    std::string bytes = "RIFF";
    PutLittleEndian(bytes, 28, 4);
    bytes += "WAVELIST";
    PutLittleEndian(bytes, 0xFFFFFFFFu, 4);
    bytes += "INFOIVYR";
    PutLittleEndian(bytes, 0xFFFFFFF8u, 4);
    bytes.append(4, '\0');
    return bytes;
}

inline std::string AiffWithAChunkClaimingMoreThanTheFile()
{
    std::string bytes = "FORM";
    PutBigEndian(bytes, 28, 4);
    bytes += "AIFFCOMT";
    PutBigEndian(bytes, 0xFFFFFFFFu, 4);
    bytes.append(16, '\0');
    return bytes;
}

inline std::string CafWithAChunkClaimingMoreThanTheFile()
{
    std::string bytes = "caff";
    PutBigEndian(bytes, 1, 2);
    PutBigEndian(bytes, 0, 2);
    bytes += "info";
    PutBigEndian(bytes, 0xFFFFFFFFu, 8);
    bytes.append(16, '\0');
    return bytes;
}

/** A mono 16-bit WAV of 1000 frames with its last 400 frames cut off. */
inline std::string TruncatedWav()
{
    const std::string whole = Pcm16WavBytes(48000, 1, std::vector<std::int16_t>(1000, 1000));
    return whole.substr(0, whole.size() - 800);
}

inline std::vector<DamagedSampleFile> DamagedSampleFiles()
{
    return {{"list-claiming-4-gb.wav", WavWithAListClaimingMoreThanTheFile()},
            {"chunk-claiming-4-gb.aif", AiffWithAChunkClaimingMoreThanTheFile()},
            {"chunk-claiming-4-gb.caf", CafWithAChunkClaimingMoreThanTheFile()},
            {"truncated.wav", TruncatedWav()}};
}
} // namespace vyr::test
