#pragma once

#include "Vyr/FileSystem/Ciphers/Crypter.h"

#include <memory>

namespace juce
{
class BlowFish;
}

namespace vyr
{
/** Blowfish in electronic-codebook mode: every 8-byte unit on its own, the position ignored. A unit is
    read as two little-endian 32-bit words (bytes 0 to 3 the left half), not in the big-endian order of
    the published vectors: enciphered banks depend on that order. The rounds and key schedule are JUCE's
    (every key byte takes part); an empty key acts as one zero byte. Until SetKey it is keyed so.

    Threads: see Crypter. */
class BlowFish : public Crypter
{
  public:
    BlowFish();
    ~BlowFish() override;

    void SetKey(std::string_view key) override;
    bool Encrypt(void* dst, const void* src, uint32_t units, uint64_t position) const override;
    bool Decrypt(void* dst, const void* src, uint32_t units, uint64_t position) const override;

  private:
    std::unique_ptr<juce::BlowFish> cipher_;
};
} // namespace vyr
