#include "Vyr/FileSystem/fs2/ContainerFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr::fs2
{
std::shared_ptr<ContainerFile> ContainerFile::open(const juce::File& file)
{
    // Non-blocking so that a pipe or device named like a bank cannot hold the opening thread; it makes no
    // difference to the regular files that are kept.
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<ContainerFile>(new ContainerFile(descriptor));
}

ContainerFile::ContainerFile(int descriptor) : descriptor_(descriptor) {}

ContainerFile::~ContainerFile()
{
    ::close(descriptor_);
}

size_t ContainerFile::read(uint64_t offset, void* destination, size_t count) const
{
    // Offsets come from the file itself: one beyond what off_t holds is simply past the end.
    if (offset > uint64_t(INT64_MAX))
        return 0;
    auto* bytes = static_cast<char*>(destination);
    size_t done = 0;
    while (done < count)
    {
        const uint64_t at = offset + done;
        if (at > uint64_t(INT64_MAX))
            break;
        const ssize_t got = ::pread(descriptor_, bytes + done, count - done, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

uint64_t ContainerFile::length() const
{
    struct stat status = {};
    if (::fstat(descriptor_, &status) != 0 || status.st_size < 0)
        return 0;
    return uint64_t(status.st_size);
}

RecordStream::RecordStream(const ContainerFile& file, uint64_t position)
    : RecordStream(file, position, file.length())
{
}

RecordStream::RecordStream(const ContainerFile& file, uint64_t position, uint64_t length,
                           const uint8_t* bytes, size_t count)
    : file_(file), length_(length), position_(position)
{
    if (bytes != nullptr && position < length)
    {
        window_ = bytes;
        windowStart_ = position;
        windowCount_ = size_t(std::min<uint64_t>(count, length - position));
    }
}

juce::int64 RecordStream::getTotalLength()
{
    return juce::int64(length_);
}

bool RecordStream::isExhausted()
{
    return position_ >= length_;
}

int RecordStream::read(void* destination, int count)
{
    if (count <= 0)
        return 0;
    size_t got = 0;
    if (position_ < length_)
    {
        const auto wanted = size_t(count);
        const bool inWindow = position_ >= windowStart_ && position_ - windowStart_ < windowCount_;
        if (!inWindow && wanted < kWindowBytes)
        {
            // Ahead no further than the length the stream was made with.
            window_ = ownWindow_;
            windowStart_ = position_;
            windowCount_ = file_.read(position_, ownWindow_,
                                      size_t(std::min<uint64_t>(kWindowBytes, length_ - position_)));
        }
        if (position_ >= windowStart_ && position_ - windowStart_ < windowCount_)
        {
            const auto offset = size_t(position_ - windowStart_);
            got = std::min(wanted, windowCount_ - offset);
            std::memcpy(destination, window_ + offset, got);
            if (got < wanted)
                got += file_.read(position_ + got, static_cast<char*>(destination) + got, wanted - got);
        }
        else
            got = file_.read(position_, destination, wanted);
    }
    position_ += got;
    if (got < size_t(count))
        complete_ = false;
    return int(got);
}

juce::int64 RecordStream::getPosition()
{
    return juce::int64(position_);
}

bool RecordStream::setPosition(juce::int64 position)
{
    if (position < 0)
        return false;
    position_ = uint64_t(position);
    return true;
}

bool readBytes(juce::InputStream& stream, void* destination, size_t count)
{
    if (count > size_t(INT32_MAX))
        return false;
    return stream.read(destination, int(count)) == int(count);
}

bool readU8(juce::InputStream& stream, uint8_t& value)
{
    return readBytes(stream, &value, 1);
}

bool readU32(juce::InputStream& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (!readBytes(stream, bytes, sizeof bytes))
        return false;
    value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return true;
}

bool readU64(juce::InputStream& stream, uint64_t& value)
{
    uint8_t bytes[8];
    if (!readBytes(stream, bytes, sizeof bytes))
        return false;
    uint64_t result = 0;
    for (int i = 7; i >= 0; --i)
        result = (result << 8) | bytes[i];
    value = result;
    return true;
}

void writeU32(juce::OutputStream& stream, uint32_t value)
{
    stream.writeInt(int(value));
}

void writeU64(juce::OutputStream& stream, uint64_t value)
{
    stream.writeInt64(juce::int64(value));
}
} // namespace vyr::fs2

namespace vyr::fs2
{
std::unique_ptr<ContainerWriter> ContainerWriter::open(const juce::File& file, size_t bufferBytes)
{
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return nullptr;
    return std::unique_ptr<ContainerWriter>(new ContainerWriter(descriptor, bufferBytes));
}

ContainerWriter::ContainerWriter(int descriptor, size_t bufferBytes) : descriptor_(descriptor), capacity_(bufferBytes)
{
    buffer_.reserve(capacity_);
}

ContainerWriter::~ContainerWriter()
{
    flush();
    ::close(descriptor_);
}

void ContainerWriter::flush()
{
    size_t done = 0;
    while (done < buffer_.size() && !failed_)
    {
        const ssize_t wrote =
            ::pwrite(descriptor_, buffer_.data() + done, buffer_.size() - done, off_t(bufferStart_ + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            failed_ = true;
        else
            done += size_t(wrote);
    }
    bufferStart_ += buffer_.size();
    buffer_.clear();
}

bool ContainerWriter::setPosition(juce::int64 position)
{
    if (position < 0)
        return false;
    flush();
    bufferStart_ = uint64_t(position);
    return true;
}

juce::int64 ContainerWriter::getPosition()
{
    return juce::int64(bufferStart_ + buffer_.size());
}

bool ContainerWriter::write(const void* data, size_t count)
{
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0)
    {
        if (buffer_.size() == capacity_)
            flush();
        const size_t piece = std::min(count, capacity_ - buffer_.size());
        buffer_.insert(buffer_.end(), bytes, bytes + piece);
        bytes += piece;
        count -= piece;
    }
    return !failed_;
}
} // namespace vyr::fs2
