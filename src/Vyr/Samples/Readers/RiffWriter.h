#pragma once

#include "Vyr/Samples/Readers/RiffChunk.h"

#include <deque>

namespace vyr
{
class OutputStream;

/** Lays out a new RIFF-family file: Begin the container, Descend into its first chunk, write each payload
    through GetDataStream, Next for every further chunk, Close at the end. Each chunk's size is patched when
    the chunk is closed, with a zero pad byte after an odd payload.

    Threads: one thread at a time, like its stream (not owned). */
class RiffWriter : public RiffChunk
{
  public:
    RiffWriter(OutputStream* stream, uint64_t startPosition);

    /** containerId ChunkId("RIFF"), "RIFX" or "FORM"; byteOrder 0 little-endian, 1 big-endian. */
    bool Begin(uint32_t containerId, uint32_t formType, int32_t byteOrder);
    bool Descend(uint32_t chunkId, int32_t chunkKind = Plain);
    bool Next(uint32_t chunkId, int32_t chunkKind = Plain);
    void End();
    void Close();
    /** The stream at the current chunk's payload; null unless the current chunk is a plain chunk. */
    OutputStream* GetDataStream();

  private:
    void WriteHeader();
    /** Patches the current chunk's size; returns the stream position after it (and its pad byte). */
    uint64_t CloseCurrent();

    OutputStream* stream_;
    std::deque<RiffChunk> parents_;
    bool opened_ = false;
    bool inChunk_ = false;
    uint32_t containerId_ = 0;
    int32_t byteOrder_ = 0;
};
} // namespace vyr
