#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>

namespace vyr
{
/** A source of bytes the engine reads from: a file, a file inside a volume, memory.

    The byte order is a setting for code that reads typed values through the stream: 0 (the default) means
    multi-byte values are little-endian, any other value big-endian. Only the typed readers below look at
    it; one-byte reads and the text readers are the same in both orders.

    Threads: one thread at a time; nothing here locks. */
class InputStream
{
  public:
    static constexpr int32_t kLittleEndian = 0;
    static constexpr int32_t kBigEndian = 1;

    InputStream() = default;
    explicit InputStream(int32_t byteOrder) : byteOrder_(byteOrder) {}
    virtual ~InputStream();

    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    /** Moves to an absolute byte position; true on success. */
    virtual bool Seek(uint64_t position) = 0;
    virtual int64_t GetPosition() = 0;
    /** True when no byte is left to read. */
    virtual bool IsExhausted() = 0;
    /** Moves by count bytes from the current position; a negative count moves back. */
    virtual bool Skip(int64_t count) = 0;
    /** Total length in bytes; negative when the stream does not know it. */
    virtual int64_t GetLength() = 0;
    /** Reads up to size bytes; returns how many arrived (fewer at the end of the stream, 0 for size <= 0). */
    virtual int Read(void* destination, int size) = 0;

    /** The bytes up to a line feed, a carriage return or CR LF (consumed, not returned). Null when no byte
        was collected. Bytes are taken as UTF-8 as they are; a NUL cuts its 256-byte chunk short. */
    virtual String ReadLine();
    /** The bytes up to a NUL (consumed, not returned); null when no byte was collected. */
    virtual String ReadString();
    /** Everything left, read 256 bytes at a time; null for an exhausted stream. */
    virtual String ReadEntireStreamAsString();

    int32_t GetByteOrder() const noexcept { return byteOrder_; }
    void SetByteOrder(int32_t byteOrder) noexcept { byteOrder_ = byteOrder; }

    /** Typed readers following the byte order; false (value untouched) when the stream ends first. */
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);

  private:
    int32_t byteOrder_ = kLittleEndian;
};
} // namespace vyr
