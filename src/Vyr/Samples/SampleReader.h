#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/SampleInfo.h"

#include <cstdint>
#include <memory>

namespace vyr
{
class InputStream;
class MemorySample;

/** Decodes one sample file from a byte stream: describes it, positions on a frame, reads frames, and
    decodes the whole file into a memory sample.

    Frames are signed 16-bit values when the description's bit depth is exactly 16, else floats in -1..1.
    Readers throw SampleException for data they cannot read.

    Threads: one thread at a time (the creating thread, or the streaming thread for its own readers). */
class SampleReader
{
  public:
    enum Kind : int32_t
    {
        KindLibSndFile = 0,
        KindRex = 1,
        KindLegacyBank = 2,
        KindFlac = 3,
        KindCoreAudio = 6,
        KindMultiFile = 8,
    };

    /** Stores the fields; reads nothing. With ownsStream the destructor deletes the stream. */
    SampleReader(const int32_t& kind, const Path& path, InputStream* stream, uint64_t startOffset,
                 bool ownsStream);
    virtual ~SampleReader();

    SampleReader(const SampleReader&) = delete;
    SampleReader& operator=(const SampleReader&) = delete;

    /** The reader for the stream chosen by its first bytes (and, for REX loops, the name), or null when no
        reader accepts it; then an owned stream has been deleted. Exceptions of a reader's constructor pass
        through (the stream deleted when owned). */
    static SampleReader* Create(const Path& name, InputStream* stream, uint64_t startOffset, bool ownsStream);

    /** The whole sample in a new memory sample owned by the caller. Throws SampleException for a
        description no memory sample can hold (no channels, absurd counts, more PCM data than the stream
        has) before anything is allocated; frames the reader does not deliver are silence. */
    virtual MemorySample* LoadIntoMemory();
    virtual SampleInfo ReadInfo() = 0;
    virtual void Seek(uint64_t frame) = 0;
    /** Interleaved frames from the current frame; returns the frames delivered (fewer at the end).
        Callers pass 0 as reserved. */
    virtual uint32_t ReadFrames(void* destination, uint32_t frameCount, int64_t reserved) = 0;
    /** One buffer per channel; 0 from readers that cannot read planar. */
    virtual uint32_t ReadFramesPlanar(void* const* channels, uint32_t frameCount, int64_t reserved) = 0;

    int32_t GetKind() const noexcept { return kind_; }
    const Path& GetPath() const noexcept { return path_; }
    InputStream* GetStream() const noexcept { return stream_; }
    uint64_t GetStartOffset() const noexcept { return startOffset_; }
    bool OwnsStream() const noexcept { return ownsStream_; }
    void SetOwnsStream(bool owns) noexcept { ownsStream_ = owns; }

  protected:
    /** Refuses descriptions that no memory sample can hold; shared by LoadIntoMemory and the readers that
        allocate by a description. */
    static void CheckMemoryDescription(const SampleInfo& description);

    int32_t kind_;
    Path path_;
    InputStream* stream_;
    bool ownsStream_;
    uint64_t startOffset_;
};
} // namespace vyr
