#pragma once

#include "Vyr/FileSystem/fs1/VyrFS.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** One record of the version-1 format read or written field by field through a byte stream: integers of
    1, 2, 4 or 8 bytes (little-endian, arrays of them in a row), texts (a 16-bit byte count, then the
    bytes) and nested records, stored without gaps; a record of fixed size is padded with zero bytes up
    to it, and a reader continues after it.

    Failures are only reported as false: the fields read before the failing one keep their new values. */
class VyrFS::IOManager
{
  public:
    IOManager() = default;
    virtual ~IOManager();

    IOManager(const IOManager&) = delete;
    IOManager& operator=(const IOManager&) = delete;

    /** The fields in table order; after the last, the stream stands at the record's start plus its fixed
        size (back at its start for a record without one). */
    virtual bool Read(InputStream& stream);
    /** The fields in table order, then zero bytes up to the fixed size; false when the fields overrun
        it. */
    virtual bool Write(OutputStream& stream);

    /** 0 for a record without one. */
    uint32_t GetFixedSize() const noexcept { return fixedSize_; }

  protected:
    /** count integers of size bytes (1, 2, 4 or 8) at value. */
    void AddIntegers(void* value, uint32_t count, uint32_t size);
    void AddText(String* value);
    void AddRecord(IOManager* record);
    void SetFixedSize(uint32_t size) noexcept { fixedSize_ = size; }

  private:
    struct Field
    {
        uint32_t count;
        uint32_t size;
        void* value;
    };

    bool ReadField(InputStream& stream, const Field& field);
    bool WriteField(OutputStream& stream, const Field& field);

    std::vector<Field> fields_;
    uint32_t fixedSize_ = 0;
};
} // namespace vyr
