#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::fs2
{
/** The container file opened once for reading, read with positional reads: no thread's read moves a
    position another thread relies on, and no lock is held while reading. Shared by the file system and
    every data stream made from it, so a stream never outlives the descriptor it reads.

    Threads: any number at once. */
class ContainerFile
{
  public:
    /** Null when the file cannot be opened for reading. */
    static std::shared_ptr<ContainerFile> open(const juce::File& file);
    ~ContainerFile();

    ContainerFile(const ContainerFile&) = delete;
    ContainerFile& operator=(const ContainerFile&) = delete;

    /** Up to count bytes from offset; fewer at the end of the file, 0 past it or on failure. */
    size_t read(uint64_t offset, void* destination, size_t count) const;
    /** The file's current length in bytes. */
    uint64_t length() const;

  private:
    explicit ContainerFile(int descriptor);
    int descriptor_;
};

/** A juce::InputStream over the container file at its own absolute position, for reading records. A record
    is read field by field, a few bytes at a time: small reads are served from a window read ahead, so a
    record costs one system call or two instead of one per field. */
class RecordStream : public juce::InputStream
{
  public:
    RecordStream(const ContainerFile& file, uint64_t position);
    /** With the container's length already known (the file system keeps it), and optionally the bytes
        from position on already read (count of them at bytes, which must outlive the stream). */
    RecordStream(const ContainerFile& file, uint64_t position, uint64_t length,
                 const uint8_t* bytes = nullptr, size_t count = 0);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destination, int count) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 position) override;

    /** Whether every read so far delivered all the bytes asked for. */
    bool isComplete() const noexcept { return complete_; }

  private:
    static constexpr size_t kWindowBytes = 1024;

    const ContainerFile& file_;
    uint64_t length_;
    uint64_t position_;
    bool complete_ = true;
    /** The bytes at windowStart_ read ahead (in ownWindow_ or given by the maker); windowCount_ 0 when
        none. */
    const uint8_t* window_ = ownWindow_;
    uint64_t windowStart_ = 0;
    size_t windowCount_ = 0;
    uint8_t ownWindow_[kWindowBytes];
};

/** Exact little-endian reads; false (and the value untouched) when the stream ends first. */
bool readU8(juce::InputStream& stream, uint8_t& value);
bool readU32(juce::InputStream& stream, uint32_t& value);
bool readU64(juce::InputStream& stream, uint64_t& value);
bool readBytes(juce::InputStream& stream, void* destination, size_t count);
void writeU32(juce::OutputStream& stream, uint32_t value);
void writeU64(juce::OutputStream& stream, uint64_t value);
} // namespace vyr::fs2

namespace vyr::fs2
{
/** The write stream of a writable container: positional writes through a buffer of its own. Flushing
    hands the buffer to the system without forcing it to disk (JUCE's file stream syncs on every flush,
    and the container reads its own writes back often while it is built).

    Threads: the one thread that builds the container. */
class ContainerWriter : public juce::OutputStream
{
  public:
    /** Null when the file cannot be opened for writing. */
    static std::unique_ptr<ContainerWriter> open(const juce::File& file, size_t bufferBytes);
    ~ContainerWriter() override;

    void flush() override;
    bool setPosition(juce::int64 position) override;
    juce::int64 getPosition() override;
    bool write(const void* data, size_t count) override;

  private:
    ContainerWriter(int descriptor, size_t bufferBytes);

    int descriptor_;
    size_t capacity_;
    std::vector<char> buffer_;
    /** Where the buffer's first byte goes. */
    uint64_t bufferStart_ = 0;
    bool failed_ = false;
};
} // namespace vyr::fs2
