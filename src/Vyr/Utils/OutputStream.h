#pragma once

#include <cstdint>

namespace vyr
{
/** A destination for bytes: a file, a file inside a volume, memory.

    The byte order is a setting for code that writes typed values: 0 (the default) means multi-byte values
    are written little-endian, any other value big-endian. Only WriteUInt16 and WriteUInt32 follow it; the
    array writers leave the choice to the caller.

    Threads: one thread at a time; nothing here locks. */
class OutputStream
{
  public:
    static constexpr int32_t kLittleEndian = 0;
    static constexpr int32_t kBigEndian = 1;

    OutputStream() = default;
    explicit OutputStream(int32_t byteOrder) : byteOrder_(byteOrder) {}
    virtual ~OutputStream();

    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    /** Pushes buffered bytes to the destination. */
    virtual void Flush() = 0;
    /** Moves the write position to an absolute byte position; true on success. */
    virtual bool Seek(uint64_t position) = 0;
    virtual int64_t GetPosition() = 0;
    /** Writes size bytes; true on success. A negative size writes nothing and fails. */
    virtual bool Write(const void* data, int size) = 0;

    int32_t GetByteOrder() const noexcept { return byteOrder_; }
    void SetByteOrder(int32_t byteOrder) noexcept { byteOrder_ = byteOrder; }

    /** Typed writers following the byte order. */
    bool WriteUInt16(uint16_t value);
    bool WriteUInt32(uint32_t value);

    /** Sample values in the machine's order (little-endian); 32-bit integers and floats alike. */
    bool WriteInt16Array(const int16_t* data, int count);
    bool WriteInt32Array(const int32_t* data, int count);
    bool WriteInt32Array(const float* data, int count);
    /** Sample values with the bytes of every value reversed. */
    bool WriteInt16ArraySwapped(const int16_t* data, int count);
    bool WriteInt32ArraySwapped(const int32_t* data, int count);
    bool WriteInt32ArraySwapped(const float* data, int count);

  private:
    bool WriteValues(const void* data, int count, int valueSize, bool swapped);

    int32_t byteOrder_ = kLittleEndian;
};
} // namespace vyr
