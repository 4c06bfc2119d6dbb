#pragma once

#include "Vyr/FileSystem/Ciphers/Crypter.h"

namespace vyr
{
/** The system's own stream cipher: the key stream of a call depends only on the key and the 64-bit
    position given to that call, so every block of a file deciphers on its own. Each call starts at word 0
    of its position's stream; Decrypt is Encrypt.

    Threads: see Crypter. */
class StreamCypher : public Crypter
{
  public:
    StreamCypher();
    ~StreamCypher() override;

    void SetKey(std::string_view key) override;
    bool Encrypt(void* dst, const void* src, uint32_t units, uint64_t position) const override;
    bool Decrypt(void* dst, const void* src, uint32_t units, uint64_t position) const override;

    uint64_t GetKeyHash() const noexcept { return keyHash_; }

  private:
    uint64_t Mix(uint64_t value) const noexcept;

    uint64_t keyHash_ = 0;
    uint64_t mixMultiplier_;
    uint64_t generatorMultiplier_;
};
} // namespace vyr
