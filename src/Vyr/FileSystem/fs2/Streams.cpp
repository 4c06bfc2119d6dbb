/*
 * Two stacked streams give access to a file's data: one clips reads to a range of the container,
 * the other deciphers that range block by block. A deciphering read copies from the loaded plain
 * block and calls loadBlock when offset_ has reached the block's end. position_ and offset_ must
 * move together, since offset_ is the place of position_ inside the loaded block.
 */
#include "Vyr/FileSystem/fs2/Streams.h"

#include "Vyr/FileSystem/Ciphers/Crypter.h"
#include "Vyr/FileSystem/fs2/ContainerFile.h"

#include <algorithm>
#include <cstring>

namespace vyr::fs2
{
InputStream::InputStream(std::shared_ptr<ContainerFile> file, uint64_t base, uint64_t length)
    : file_(std::move(file)), base_(base), length_(length)
{
}

juce::int64 InputStream::getTotalLength()
{
    return juce::int64(length_);
}

bool InputStream::isExhausted()
{
    return position_ >= length_;
}

int InputStream::read(void* destination, int count)
{
    if (count <= 0 || position_ >= length_ || file_ == nullptr)
        return 0;
    // With length 1000 and position 900, a request for 512 bytes is cut to 100.
    const size_t wanted = size_t(std::min<uint64_t>(uint64_t(count), length_ - position_));
    const size_t got = file_->read(base_ + position_, destination, wanted);
    position_ += got;
    return int(got);
}

juce::int64 InputStream::getPosition()
{
    return juce::int64(position_);
}

bool InputStream::setPosition(juce::int64 position)
{
    // The end itself is a valid position; anything beyond is refused and the position stays as it
    // was.
    if (position < 0 || uint64_t(position) > length_)
        return false;
    position_ = uint64_t(position);
    return true;
}

CryptedInputStream::CryptedInputStream(std::unique_ptr<InputStream> source, std::shared_ptr<const Crypter> cipher,
                                       uint64_t plainLength, uint64_t baseOffset, uint32_t version)
    : source_(std::move(source)), plainLength_(plainLength), cipher_(std::move(cipher)), baseOffset_(baseOffset),
      version_(version)
{
}

juce::int64 CryptedInputStream::getTotalLength()
{
    return juce::int64(plainLength_);
}

bool CryptedInputStream::isExhausted()
{
    return position_ >= plainLength_ || failed_;
}

juce::int64 CryptedInputStream::getPosition()
{
    return juce::int64(position_);
}

bool CryptedInputStream::setPosition(juce::int64 position)
{
    if (position < 0 || uint64_t(position) > plainLength_)
        return false;
    position_ = uint64_t(position);
    // An offset of a full block means that none is loaded, so the next read fetches one even if
    // the position stays in the same block.
    offset_ = kBlockBytes;
    failed_ = false;
    return true;
}

bool CryptedInputStream::loadBlock()
{
    // Position 700 gives block start 512 and offset 188.
    const uint64_t blockStart = position_ - position_ % kBlockBytes;
    offset_ = int(position_ - blockStart);
    if (!source_->setPosition(juce::int64(blockStart)))
        return false;
    auto* bytes = reinterpret_cast<char*>(enciphered_);
    const int got = source_->read(bytes, kBlockBytes);
    if (got <= 0)
        return false;
    // Without this, bytes left from the previous block would be deciphered as the tail of this
    // one.
    if (got < kBlockBytes)
        std::memset(bytes + got, 0, size_t(kBlockBytes - got));
    const uint64_t unitPosition = version_ >= 3 ? blockStart + baseOffset_ : 0;
    return cipher_->Decrypt(plain_, enciphered_, kBlockBytes / 8, unitPosition);
}

int CryptedInputStream::read(void* destination, int count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<char*>(destination);
    int copied = 0;
    while (copied < count && position_ < plainLength_)
    {
        if (offset_ >= kBlockBytes && !loadBlock())
        {
            // Makes isExhausted true, so a loop that reads until exhaustion ends.
            failed_ = true;
            offset_ = kBlockBytes;
            break;
        }
        // Limited by the block, the request and the plain length: at position 700 of 1000 with
        // 1000 bytes wanted, the smallest of 324, 1000 and 300 is copied. The last limit keeps
        // block padding out of the result.
        const auto piece = int(std::min<uint64_t>(
            {uint64_t(kBlockBytes - offset_), uint64_t(count - copied), plainLength_ - position_}));
        std::memcpy(out + copied, reinterpret_cast<const char*>(plain_) + offset_, size_t(piece));
        offset_ += piece;
        position_ += uint64_t(piece);
        copied += piece;
    }
    return copied;
}
} // namespace vyr::fs2
