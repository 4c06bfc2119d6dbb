#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vyr
{
/** Every built-in key text and every constant that makes the system's own ciphers its own, in one place.
    Data enciphered with one set of values is readable only with the same values; the defaults are those
    the product's banks need. None of them is ever logged or shown.

    A cipher reads the values when it is keyed, so a change reaches only ciphers keyed afterwards.

    Threads: any; Set at start-up, before banks are mounted. */
struct CipherSettings
{
    /** Version-2 sound-bank containers up to header version 2: the Blowfish key of their names and data
        (36 characters, upper-case hexadecimal GUID form). */
    std::string containerKeyV2;
    /** Later containers: put before the volume name and hashed into the stream cipher's key text (36
        characters, lower-case hexadecimal GUID form). */
    std::string containerKeyPrefixV3;

    /** The light cipher's generator x -> x * multiplier + increment from seed (multiplier ≡ 1 mod 4 and an
        odd increment, so that it runs through all 2^32 states). */
    uint32_t lightSeed = 0;
    uint32_t lightMultiplier = 0;
    uint32_t lightIncrement = 0;

    /** The stream cipher's mixing multiplier (odd) and generator multiplier (≡ 5 mod 8). */
    uint64_t streamMixMultiplier = 0;
    uint64_t streamGeneratorMultiplier = 0;

    /** The process's values (the product's defaults until Set). */
    static CipherSettings Get();
    /** False, changing nothing, when a value lacks the property stated above. */
    static bool Set(const CipherSettings& settings);
    /** The product's own values. */
    static CipherSettings Defaults();
    bool IsUsable() const;

    /** The content cipher of one bank: a cipher name ("blowfish", "light", "stream") and its key text. */
    struct ContentCipher
    {
        std::string cipherName;
        std::string keyText;
    };
    /** Per bank, by the container's file name ("Strings.vyf"); none by default, so that a bank's files
        enciphered with its content cipher give no data until one is set. */
    static void SetBankContentCipher(const std::string& bankFileName, const ContentCipher& cipher);
    static void ClearBankContentCipher(const std::string& bankFileName);
    static std::optional<ContentCipher> GetBankContentCipher(const std::string& bankFileName);
};
} // namespace vyr
