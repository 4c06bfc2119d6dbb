#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace vyr
{
class Crypter;
}

namespace vyr::fs2
{
class ContainerFile;

/** A plain window [base, base + length) of the container file. It shares the container's open file, so
    it stays readable after its volume is unmounted.

    Threads: one thread at a time; streams on one container may be read on different threads at once. */
class InputStream : public juce::InputStream
{
  public:
    InputStream(std::shared_ptr<ContainerFile> file, uint64_t base, uint64_t length);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destination, int count) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 position) override;

  private:
    std::shared_ptr<ContainerFile> file_;
    uint64_t base_;
    uint64_t length_;
    uint64_t position_ = 0;
};

/** The plain view of an enciphered file: whole 512-byte blocks read from the window and deciphered, each
    with the block's absolute offset as the cipher position from version 3 on (0 before). A block stays
    loaded while reads stay inside it; setting the position drops it. A short last block is completed
    with zero bytes; a block that yields nothing fails the stream until the next setPosition.

    Threads: as InputStream; the cipher is shared and only read. */
class CryptedInputStream : public juce::InputStream
{
  public:
    static constexpr int kBlockBytes = 512;

    CryptedInputStream(std::unique_ptr<InputStream> source, std::shared_ptr<const Crypter> cipher,
                       uint64_t plainLength, uint64_t baseOffset, uint32_t version);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destination, int count) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 position) override;

  private:
    bool loadBlock();

    std::unique_ptr<InputStream> source_;
    uint64_t plainLength_;
    std::shared_ptr<const Crypter> cipher_;
    uint64_t position_ = 0;
    alignas(16) uint64_t plain_[kBlockBytes / 8];
    alignas(16) uint64_t enciphered_[kBlockBytes / 8];
    int offset_ = kBlockBytes;
    bool failed_ = false;
    uint64_t baseOffset_;
    uint32_t version_;
};
} // namespace vyr::fs2
