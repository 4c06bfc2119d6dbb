#pragma once

#include "Vyr/FileSystem/Ciphers/Crypter.h"

#include <array>
#include <vector>

namespace vyr
{
/** The system's own light cipher: the data XORed with a key stream that a 32-bit linear congruential
    generator draws from a small table built from the key. Every call starts the stream again at its
    first byte, and the position is ignored.

    The block form (Encrypt, Decrypt) XORs whole groups of four units, at most 512 units, against the first
    4096 stream bytes precomputed at SetKey, so a block costs no more than the XOR; units outside those
    groups are copied unchanged. Process and ProcessString compute the stream byte by byte, for any length.
    Until SetKey nothing is XORed.

    Threads: see Crypter. */
class LightCrypt : public Crypter
{
  public:
    static constexpr uint32_t kPadBytes = 4096;

    LightCrypt();
    ~LightCrypt() override;

    void SetKey(std::string_view key) override;
    bool Encrypt(void* dst, const void* src, uint32_t units, uint64_t position) const override;
    bool Decrypt(void* dst, const void* src, uint32_t units, uint64_t position) const override;

    /** units × 8 bytes of src XORed with the stream from its start into dst. */
    bool Process(void* dst, const void* src, uint32_t units) const;
    bool ProcessString(void* dst, const char* src, uint32_t units) const;

    const std::vector<uint8_t>& GetKeyTable() const noexcept { return table_; }

  private:
    uint8_t StreamByte(uint32_t state) const noexcept;

    alignas(16) std::array<uint8_t, kPadBytes> pad_{};
    std::vector<uint8_t> table_;
    int32_t shift_ = 0;
    bool keyed_ = false;
    uint32_t seed_ = 0;
    uint32_t multiplier_ = 0;
    uint32_t increment_ = 0;
};
} // namespace vyr
