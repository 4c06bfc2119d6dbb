#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace vyr
{
/** A cipher over units of 8 bytes, keyed once. Sound-bank containers, program lock passwords and script
    sources are enciphered with one of its three kinds (BlowFish, LightCrypt, StreamCypher).

    Threads: SetKey before use, on one thread; Encrypt and Decrypt only read the keyed state, so any number
    of threads may use one keyed object at once. */
class Crypter
{
  public:
    virtual ~Crypter() = default;

    /** Replaces all key-dependent state; key is the key text's bytes without a terminator. */
    virtual void SetKey(std::string_view key) = 0;
    /** units × 8 bytes from src to dst (dst may equal src, but not overlap it partly). The position keys
        the stream of ciphers that use it. True in every case. */
    virtual bool Encrypt(void* dst, const void* src, uint32_t units, uint64_t position) const = 0;
    virtual bool Decrypt(void* dst, const void* src, uint32_t units, uint64_t position) const = 0;
};

/** The cipher of that exact name ("blowfish", "light", and "stream" when allowStream is set), not keyed;
    null for any other name. */
std::unique_ptr<Crypter> CreateCrypter(std::string_view name, bool allowStream);
} // namespace vyr
