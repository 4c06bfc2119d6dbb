/*
 * Keeps an ordered list of fields, each a bare pointer to data owned elsewhere, and walks it in
 * the same order to read and to write. The order of registration is therefore the stored layout,
 * and the data must outlive the record's use. Size and count double as the field's type: a nonzero
 * size means integers, size 0 with count 1 a text, and size 0 with count 0 a nested record.
 */
#include "Vyr/FileSystem/fs1/IOManager.h"

#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <bit>
#include <string>

namespace vyr
{
// Integer fields are copied as they lie in memory: the format is little-endian, like the machine.
static_assert(std::endian::native == std::endian::little);

VyrFS::IOManager::~IOManager() = default;

void VyrFS::IOManager::AddIntegers(void* value, uint32_t count, uint32_t size)
{
    fields_.push_back({count, size, value});
}

void VyrFS::IOManager::AddText(String* value)
{
    fields_.push_back({1, 0, value});
}

void VyrFS::IOManager::AddRecord(IOManager* record)
{
    fields_.push_back({0, 0, record});
}

bool VyrFS::IOManager::ReadField(InputStream& stream, const Field& field)
{
    if (field.size != 0)
    {
        // Widened before multiplying: 536870912 × 8 would wrap to 0 in 32 bits and pass the limit.
        const uint64_t bytes = uint64_t(field.count) * field.size;
        return bytes <= uint64_t(INT32_MAX) && stream.Read(field.value, int(bytes)) == int(bytes);
    }
    if (field.count == 0)
        return static_cast<IOManager*>(field.value)->Read(stream);
    uint8_t count[2] = {};
    stream.Read(count, 2);
    // Low byte first: the bytes 5 and 1 give 5 + 256 = 261.
    const int length = count[0] | (count[1] << 8);
    std::string text(size_t(length), '\0');
    if (stream.Read(text.data(), length) != length)
        return false;
    // A text ends at its first zero byte, if it holds one.
    text.resize(std::char_traits<char>::length(text.c_str()));
    *static_cast<String*>(field.value) = String(text);
    return true;
}

bool VyrFS::IOManager::WriteField(OutputStream& stream, const Field& field)
{
    if (field.size != 0)
    {
        const uint64_t bytes = uint64_t(field.count) * field.size;
        return bytes <= uint64_t(INT32_MAX) && stream.Write(field.value, int(bytes));
    }
    if (field.count == 0)
        return static_cast<IOManager*>(field.value)->Write(stream);
    const std::string text = static_cast<const String*>(field.value)->ToStdString();
    // The 16-bit count holds at most 65535, so a longer text is refused before any of it is
    // written.
    if (text.size() > UINT16_MAX)
        return false;
    const uint8_t count[2] = {uint8_t(text.size() & 0xFF), uint8_t(text.size() >> 8)};
    stream.Write(count, 2);
    return stream.Write(text.data(), int(text.size()));
}

bool VyrFS::IOManager::Read(InputStream& stream)
{
    const int64_t start = stream.GetPosition();
    for (const Field& field : fields_)
        if (!ReadField(stream, field))
            return false;
    // Steps over the padding: a 512-byte record at 4096 whose fields end at 4196 leaves the stream
    // at 4608.
    stream.Seek(uint64_t(start) + fixedSize_);
    return true;
}

bool VyrFS::IOManager::Write(OutputStream& stream)
{
    const int64_t start = stream.GetPosition();
    for (const Field& field : fields_)
        if (!WriteField(stream, field))
            return false;
    if (fixedSize_ == 0)
        return true;
    const int64_t used = stream.GetPosition() - start;
    // Checked after the fact: when the fields overrun, their bytes are already in the stream.
    if (used > int64_t(fixedSize_))
        return false;
    const std::string zeros(size_t(int64_t(fixedSize_) - used), '\0');
    stream.Write(zeros.data(), int(zeros.size()));
    return true;
}
} // namespace vyr
