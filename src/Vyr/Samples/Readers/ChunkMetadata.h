#pragma once

#include "Vyr/Samples/SampleInfo.h"

#include <cstdint>
#include <limits>

namespace vyr
{
class InputStream;
class SampleReader;

/** Walks of sample files for what the audio decoders do not deliver: loops, tuning and ranges, musical
    length, markers, comment and the analysis chunks the system stores.

    Malformed chunks are not reported: a chunk is read only as far as the bytes it really holds, a field
    beyond that reads as absent, and a walk ends at the end of the stream or of its container. Nothing here
    throws on bad data.

    Threads: one thread at a time per reader; the walks keep no state. */

/** The chunks of a WAV (format 0) or AIFF (format 1) file from the reader's start offset; the stream
    position is restored. skipStandardLoop: the decoder already delivered the loops. */
void ReadRiffMetadata(SampleReader& reader, SampleInfo& description, bool skipStandardLoop);

/** The information chunk of a CAF file (Apple Loops): musical length and key; the position is restored. */
void ReadCafMetadata(SampleReader& reader, SampleInfo& description);

/** The "acid" chunks of a WAV or AIFF file: musical length, tempo, root key and a whole-file loop. */
void ReadAcidMetadata(SampleReader& reader, SampleInfo& description);

/** Single chunks, from the stream's position. payloadSize bounds the read; the default reads up to the end
    of the stream (for callers that hand over a stream holding just the chunk). */
void ParseSmplChunk(InputStream& stream, SampleInfo& description, bool skipStandardLoop,
                    uint64_t payloadSize = std::numeric_limits<uint64_t>::max());
void ParseInstChunk(InputStream& stream, SampleInfo& description,
                    uint64_t payloadSize = std::numeric_limits<uint64_t>::max());
/** rexDone makes embedded REX data count once per walk; callers start it false. */
void ParseApplChunk(InputStream& stream, SampleInfo& description, bool& rexDone,
                    uint64_t payloadSize = std::numeric_limits<uint64_t>::max());
/** The AIFF "basc" (musical length) and "trns" (transient markers) chunks; big-endian. */
void ParseBascChunk(InputStream& stream, SampleInfo& description,
                    uint64_t payloadSize = std::numeric_limits<uint64_t>::max());
void ParseTrnsChunk(InputStream& stream, SampleInfo& description,
                    uint64_t payloadSize = std::numeric_limits<uint64_t>::max());
/** One "acid" chunk (little-endian in either container): musical length, tempo, root key, and a whole-file
    loop unless it is a one-shot. zeroMeterCountsAsFour: a zero meter numerator or denominator reads as 4 (FLAC
    files carry the chunk so); else a zero numerator gives no musical length. */
void ParseAcidChunk(InputStream& stream, SampleInfo& description, uint64_t payloadSize,
                    bool zeroMeterCountsAsFour);
} // namespace vyr
