// The three ciphers behind vyr::Crypter: round trips, the cases each container relies on, and the
// settings that make them the system's own.
#include "Vyr/FileSystem/Ciphers/BlowFish.h"
#include "Vyr/FileSystem/Ciphers/CipherSettings.h"
#include "Vyr/FileSystem/Ciphers/LightCrypt.h"
#include "Vyr/FileSystem/Ciphers/StreamCypher.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Noise(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (uint8_t& byte : bytes)
        byte = uint8_t(generator());
    return bytes;
}

Bytes Encrypted(const Crypter& cipher, const Bytes& plain, uint64_t position = 0)
{
    Bytes out(plain.size());
    cipher.Encrypt(out.data(), plain.data(), uint32_t(plain.size() / 8), position);
    return out;
}

struct NamedCipher
{
    const char* name;
    std::function<std::unique_ptr<Crypter>()> make;
};

std::vector<NamedCipher> AllCiphers()
{
    return {{"blowfish", [] { return CreateCrypter("blowfish", false); }},
            {"light", [] { return CreateCrypter("light", false); }},
            {"stream", [] { return CreateCrypter("stream", true); }}};
}

TEST(Ciphers, EveryCipherRoundTripsInPlaceAndLeavesZeroUnitsAlone)
{
    for (const NamedCipher& named : AllCiphers())
    {
        SCOPED_TRACE(named.name);
        std::unique_ptr<Crypter> cipher = named.make();
        ASSERT_NE(cipher, nullptr);
        for (const std::string& key : {std::string("k"), std::string("a longer key text of the bank"), std::string(100, 'x')})
        {
            cipher->SetKey(key);
            const Bytes plain = Noise(512, 7);
            Bytes data = plain;
            EXPECT_TRUE(cipher->Encrypt(data.data(), data.data(), 64, 4096));
            EXPECT_NE(data, plain);
            EXPECT_TRUE(cipher->Decrypt(data.data(), data.data(), 64, 4096));
            EXPECT_EQ(data, plain);

            Bytes untouched(16, 0xAB);
            EXPECT_TRUE(cipher->Encrypt(untouched.data(), plain.data(), 0, 0));
            EXPECT_TRUE(cipher->Decrypt(untouched.data(), plain.data(), 0, 0));
            EXPECT_EQ(untouched, Bytes(16, 0xAB));
        }
    }
}

TEST(Ciphers, NamesMakeTheirCipherAndStreamOnlyWhereAllowed)
{
    EXPECT_NE(dynamic_cast<BlowFish*>(CreateCrypter("blowfish", false).get()), nullptr);
    EXPECT_NE(dynamic_cast<LightCrypt*>(CreateCrypter("light", true).get()), nullptr);
    EXPECT_NE(dynamic_cast<StreamCypher*>(CreateCrypter("stream", true).get()), nullptr);
    EXPECT_EQ(CreateCrypter("stream", false), nullptr);
    EXPECT_EQ(CreateCrypter("Blowfish", true), nullptr);
    EXPECT_EQ(CreateCrypter("", true), nullptr);
}

// ---- Blowfish -------------------------------------------------------------------------------------------

TEST(BlowFishCipher, MatchesThePublishedVectorWithLittleEndianWords)
{
    // Key 00..00, plain 00..00 -> 4EF99745 6198DD78 in the published (big-endian) vectors; an all-zero
    // key of any length schedules the same, and the words are stored little-endian.
    BlowFish cipher;
    cipher.SetKey(std::string(8, '\0'));
    const Bytes expected{0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61};
    EXPECT_EQ(Encrypted(cipher, Bytes(8, 0)), expected);
    // An empty key is one zero byte.
    BlowFish empty;
    empty.SetKey({});
    EXPECT_EQ(Encrypted(empty, Bytes(8, 0)), expected);
}

TEST(BlowFishCipher, UnitsAreIndependentOfEachOtherAndOfThePosition)
{
    BlowFish cipher;
    cipher.SetKey("6E3B1F2A-94C7-4D58-B0E2-7A19C4F8D356");
    Bytes plain = Noise(8, 3);
    plain.insert(plain.end(), plain.begin(), plain.end());
    const Bytes out = Encrypted(cipher, plain, 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, out.begin() + 8));
    EXPECT_EQ(Encrypted(cipher, plain, 123456789), out);

    // Bytes 0 to 3 are the left word, little-endian: 01 00 00 00 is the word 1.
    const std::string key = "word order";
    cipher.SetKey(key);
    const juce::BlowFish reference(key.data(), int(key.size()));
    uint32_t left = 1, right = 0x04030201;
    reference.encrypt(left, right);
    Bytes expected(8);
    for (int i = 0; i < 4; ++i)
    {
        expected[size_t(i)] = uint8_t(left >> (8 * i));
        expected[size_t(4 + i)] = uint8_t(right >> (8 * i));
    }
    EXPECT_EQ(Encrypted(cipher, Bytes{1, 0, 0, 0, 1, 2, 3, 4}), expected);
    Bytes back = expected;
    cipher.Decrypt(back.data(), back.data(), 1, 99);
    EXPECT_EQ(back, (Bytes{1, 0, 0, 0, 1, 2, 3, 4}));
}

// ---- Light cipher ---------------------------------------------------------------------------------------

TEST(LightCipher, AOneByteKeyInvertsEveryByte)
{
    LightCrypt cipher;
    cipher.SetKey("Q");
    ASSERT_EQ(cipher.GetKeyTable(), Bytes{0xFF});
    const Bytes plain = Noise(512, 11);
    Bytes inverted(plain);
    for (uint8_t& byte : inverted)
        byte = uint8_t(~byte);
    EXPECT_EQ(Encrypted(cipher, plain), inverted);
    Bytes processed(plain.size());
    cipher.Process(processed.data(), plain.data(), 64);
    EXPECT_EQ(processed, inverted);
}

TEST(LightCipher, TheKeyTableFoldsTheKeyOverAPowerOfTwo)
{
    LightCrypt cipher;
    const std::string key = "\x12\x34\x56";
    cipher.SetKey(key);
    Bytes expected(4);
    for (size_t i = 0; i < 4; ++i)
        expected[i] = uint8_t(~(uint8_t(key[i % 3]) ^ uint8_t(key[(i + 2) % 3])));
    EXPECT_EQ(cipher.GetKeyTable(), expected);
}

TEST(LightCipher, TheByteWiseFormAgreesWithTheBlockFormAndRestartsEveryCall)
{
    LightCrypt cipher;
    cipher.SetKey("a key for the script sources");
    const Bytes plain = Noise(4096, 5);
    Bytes processed(plain.size());
    cipher.Process(processed.data(), plain.data(), 512);
    EXPECT_EQ(processed, Encrypted(cipher, plain));

    // Two calls of one unit XOR both pieces with the same eight stream bytes.
    const Bytes zeros(8, 0);
    Bytes first(8), second(8);
    cipher.ProcessString(first.data(), reinterpret_cast<const char*>(zeros.data()), 1);
    cipher.ProcessString(second.data(), reinterpret_cast<const char*>(zeros.data()), 1);
    EXPECT_EQ(first, second);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(first[i], uint8_t(processed[i] ^ plain[i])) << i;
}

// ---- Stream cipher --------------------------------------------------------------------------------------

/** The stream cipher as its definition reads, one word at a time. */
Bytes ReferenceStream(uint64_t keyHash, uint64_t position, size_t units)
{
    const CipherSettings settings = CipherSettings::Get();
    const uint64_t k = settings.streamMixMultiplier;
    const uint64_t g = settings.streamGeneratorMultiplier;
    const auto mix = [k](uint64_t v)
    {
        const uint64_t u = v * k;
        return (u ^ (u >> 47)) * k;
    };
    uint64_t state = (mix(position) ^ keyHash) * k;
    Bytes out;
    for (size_t word = 0; word < units * 2; ++word, state *= g)
    {
        const auto value = uint32_t((state ^ (state >> 22)) >> (22 + (state >> 61)));
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    }
    return out;
}

TEST(StreamCipher, TheKeyStreamFollowsItsDefinitionAtEveryPosition)
{
    StreamCypher cipher;
    cipher.SetKey("volume key text");
    ASSERT_NE(cipher.GetKeyHash(), 0u);
    for (uint64_t position : {uint64_t(0), uint64_t(512), uint64_t(608), ~uint64_t(0)})
        EXPECT_EQ(Encrypted(cipher, Bytes(64, 0), position), ReferenceStream(cipher.GetKeyHash(), position, 8));
}

TEST(StreamCipher, PositionsAndCallsStartTheirOwnStreams)
{
    StreamCypher cipher;
    cipher.SetKey("k");
    const Bytes plain = Noise(512, 9);
    EXPECT_NE(Encrypted(cipher, plain, 0), Encrypted(cipher, plain, 512));

    const Bytes whole = Encrypted(cipher, plain, 0);
    Bytes halves(plain.size());
    cipher.Encrypt(halves.data(), plain.data(), 32, 0);
    cipher.Encrypt(halves.data() + 256, plain.data() + 256, 32, 0);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 256, halves.begin()));
    EXPECT_FALSE(std::equal(whole.begin() + 256, whole.end(), halves.begin() + 256));

    StreamCypher other;
    other.SetKey("l");
    EXPECT_NE(Encrypted(other, plain, 0), whole);
}

// ---- Settings -------------------------------------------------------------------------------------------

TEST(CipherSettingsTest, ValuesWithoutTheirPropertiesAreRefused)
{
    const CipherSettings defaults = CipherSettings::Defaults();
    ASSERT_TRUE(defaults.IsUsable());
    const std::vector<std::function<void(CipherSettings&)>> breaks{
        [](CipherSettings& s) { s.lightMultiplier += 2; },
        [](CipherSettings& s) { s.lightIncrement += 1; },
        [](CipherSettings& s) { s.streamMixMultiplier += 1; },
        [](CipherSettings& s) { s.streamGeneratorMultiplier += 4; },
        [](CipherSettings& s) { s.containerKeyV2 = "6e3b1f2a-94c7-4d58-b0e2-7a19c4f8d356"; },
        [](CipherSettings& s) { s.containerKeyPrefixV3 = "short"; },
    };
    for (size_t i = 0; i < breaks.size(); ++i)
    {
        CipherSettings broken = defaults;
        breaks[i](broken);
        EXPECT_FALSE(CipherSettings::Set(broken)) << i;
    }
    EXPECT_EQ(CipherSettings::Get().lightMultiplier, defaults.lightMultiplier);
}

TEST(CipherSettingsTest, BankContentCiphersAreNoneUntilSet)
{
    EXPECT_FALSE(CipherSettings::GetBankContentCipher("Settings Test.vyf").has_value());
    CipherSettings::SetBankContentCipher("Settings Test.vyf", {"light", "key"});
    const auto cipher = CipherSettings::GetBankContentCipher("Settings Test.vyf");
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(cipher->cipherName, "light");
    CipherSettings::ClearBankContentCipher("Settings Test.vyf");
    EXPECT_FALSE(CipherSettings::GetBankContentCipher("Settings Test.vyf").has_value());
}
} // namespace
} // namespace vyr
