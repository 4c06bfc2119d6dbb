// The stored analysis block: round trips, its sizes, the header-only reader, and forged blocks (sizes that
// wrap in 32 bits, too few frames, zero hops, windows and periods, unknown classes) that are refused.
#include "StretchTestSupport.h"

#include "Vyr/Oscillators/Stretch/StretchAnalysisBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using vyr::dIZadez::EngineParameters;
using vyr::dIZadez::OmegaEngineImpl;
using vyr::dIZadez::SampleInfo;
using vyr::test::stretch::StretchMonoDescription;
using vyr::test::stretch::StretchPeriodicFrames;

// Returns exactly what Serialize writes for this analysis. The buffer is sized by
// GetSerializedSize first, because Serialize gets only a bare pointer and no length.
std::vector<std::uint8_t> StretchBlockOf(const SampleInfo& analysis, float rate)
{
    // The 0xAB fill makes bytes that Serialize leaves alone visible: padding reads as zero only if
    // it was really written, and two blocks compare equal only where both were written alike or
    // both skipped.
    std::vector<std::uint8_t> block(vyr::dIZadez::GetSerializedSize(&analysis), 0xAB);
    vyr::dIZadez::Serialize(analysis, block.data(), rate);
    return block;
}

// Stores the low byte first whatever the host's byte order, and overwrites in place: the block
// never grows, so at + 3 must already lie inside it.
void StretchPut32(std::vector<std::uint8_t>& block, std::size_t at, std::uint32_t value)
{
    // 44100 is 0xAC44 and becomes the bytes 44 AC 00 00.
    for (int i = 0; i < 4; ++i)
        block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/** A valid block with N onset strengths and M frames, every period 100, class 1, level 0.25. */
std::vector<std::uint8_t> StretchForgedBlock(std::uint32_t n, std::uint32_t m)
{
    // 56 bytes come before the strengths, 4 hold the frame count, and each frame record takes 7. N
    // 4 and M 3 give 60 + 16 + 21 = 97. The counts are widened before multiplying so that large
    // ones don't wrap here.
    const std::size_t used = 60 + 4 * static_cast<std::size_t>(n) + 7 * static_cast<std::size_t>(m);
    // Rounds up to a multiple of 32, so 97 becomes 128. The zero fill also supplies the strengths,
    // the padding and the words at 8, 20 and 28, which are not set below.
    std::vector<std::uint8_t> block((used + 31) / 32 * 32, 0);
    StretchPut32(block, 0, 8741022);
    StretchPut32(block, 4, 1000);
    const float window = 37.1f;
    std::uint32_t bits = 0;
    // The block holds the float's bit pattern. Passing the float itself to StretchPut32 would
    // convert it to the integer 37.
    std::memcpy(&bits, &window, 4);
    StretchPut32(block, 12, bits);
    const float one = 1.0f;
    std::memcpy(&bits, &one, 4);
    StretchPut32(block, 16, bits);
    StretchPut32(block, 24, 1);
    StretchPut32(block, 32, 44100);
    StretchPut32(block, 36, 404);
    StretchPut32(block, 40, 2426);
    StretchPut32(block, 44, 128);
    StretchPut32(block, 48, 1);
    StretchPut32(block, 52, n);
    // The frame count sits behind the strengths, so its place moves with N: 56 for N 0, 72 for N
    // 4.
    StretchPut32(block, 56 + 4 * static_cast<std::size_t>(n), m);
    const float level = 0.25f;
    std::memcpy(&bits, &level, 4);
    for (std::uint32_t i = 0; i < m; ++i)
    {
        // Records are packed without alignment. With N 4 they start at 76, 83 and 90, which is why
        // they are written byte by byte.
        const std::size_t at = 60 + 4 * static_cast<std::size_t>(n) + 7 * static_cast<std::size_t>(i);
        StretchPut32(block, at, bits);
        // The period takes two bytes, low byte first, so 100 and 0 mean 100. The class follows in
        // the seventh byte.
        block[at + 4] = 100;
        block[at + 5] = 0;
        block[at + 6] = 1;
    }
    return block;
}

TEST(StretchAnalysisBlock, AnAnalysisRoundTrips)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const std::vector<float> frames = StretchPeriodicFrames(30000, 800);
    const auto description = StretchMonoDescription(frames, 44100.0f);
    EngineParameters parameters;
    // Window and sensitivity differ from the 37.1 and 1 used as fallbacks, so a reader that lost
    // them and put the defaults in would fail below.
    parameters.window = 50.0f;
    parameters.sensitivity = 2.0f;
    parameters.tempo = 98.0f;
    SampleInfo* made = nullptr;
    engine.Analyse(&made, description, parameters);
    // Analyse hands over a raw pointer that the caller has to delete. It is wrapped before the
    // first ASSERT, which returns from the test when it fails.
    std::unique_ptr<SampleInfo> analysis(made);
    ASSERT_NE(analysis, nullptr);
    const std::vector<std::uint8_t> block = StretchBlockOf(*analysis, 44100.0f);
    EXPECT_EQ(block.size() % 32, 0u);
    EXPECT_EQ(block.size(),
              (60 + 4 * analysis->onsetStrengths.size() + 7 * analysis->frameCount + 31) / 32 * 32);
    EXPECT_EQ(block.back(), 0) << "padding is zeroed";

    SampleInfo* read = nullptr;
    // The block carries no samples, so the reader needs the description of the sample the analysis
    // was made from.
    ASSERT_TRUE(engine.Deserialize(&read, block.size(), block.data(), description));
    std::unique_ptr<SampleInfo> copy(read);
    EXPECT_EQ(copy->frameCount, analysis->frameCount);
    EXPECT_EQ(copy->hop, analysis->hop);
    EXPECT_EQ(copy->windowLength, analysis->windowLength);
    EXPECT_EQ(copy->onsetHop, analysis->onsetHop);
    EXPECT_EQ(copy->periods, analysis->periods);
    EXPECT_EQ(copy->classes, analysis->classes);
    EXPECT_EQ(copy->levels, analysis->levels);
    EXPECT_EQ(copy->onsetStrengths, analysis->onsetStrengths);
    EXPECT_EQ(copy->transientsOn, analysis->transientsOn);
    EXPECT_EQ(copy->parameters.window, 50.0f);
    EXPECT_EQ(copy->parameters.sensitivity, 2.0f);
    EXPECT_EQ(copy->parameters.tempo, 98.0f);
    // Pointers are compared here: the copy refers to the caller's samples, so frames has to
    // outlive it.
    EXPECT_EQ(copy->description.interleavedFloat, frames.data());
    // Written again, the copy gives the same bytes.
    EXPECT_EQ(StretchBlockOf(*copy, 44100.0f), block);
}

TEST(StretchAnalysisBlock, SizesAndTheHeaderReader)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const std::vector<float> frames = StretchPeriodicFrames(1000, 100);
    const auto description = StretchMonoDescription(frames, 44100.0f);
    // N 0 and M 2: 60 + 14 bytes, rounded to 96; M sits at 56.
    const std::vector<std::uint8_t> smallest = StretchForgedBlock(0, 2);
    EXPECT_EQ(smallest.size(), 96u);
    SampleInfo* read = nullptr;
    ASSERT_TRUE(engine.Deserialize(&read, smallest.size(), smallest.data(), description));
    // Ownership moves now because read is used again below, where a refused call sets it to null.
    std::unique_ptr<SampleInfo> owned(read);
    EXPECT_EQ(owned->frameCount, 2u);
    EXPECT_EQ(owned->periods[1], 100u);
    EXPECT_EQ(vyr::dIZadez::FindTransient(*owned, 0, 1000), -1) << "no onsets";
    EXPECT_EQ(vyr::dIZadez::GetSerializedSize(owned.get()), 96u);

    // 24 bytes: parameters, but no analysis.
    std::vector<std::uint8_t> header(smallest.begin(), smallest.begin() + 24);
    EngineParameters parameters;
    ASSERT_TRUE(engine.ReadParameters(header.size(), header.data(), parameters));
    EXPECT_FLOAT_EQ(parameters.window, 37.1f);
    EXPECT_FALSE(engine.Deserialize(&read, header.size(), header.data(), description));
    EXPECT_EQ(read, nullptr);
    // Flips the lowest bit of the magic number, 8741022 to 8741023, and leaves the size and the
    // parameters as they were.
    header[0] ^= 1;
    EXPECT_FALSE(engine.ReadParameters(header.size(), header.data(), parameters));
    // The data is a valid block, so only the size, one byte short of the 24-byte header, can cause
    // the refusal.
    EXPECT_FALSE(engine.ReadParameters(23, smallest.data(), parameters));

    // Longer than its rounded size: refused.
    std::vector<std::uint8_t> longer = smallest;
    // 128 is still a multiple of 32 and the added bytes are zero, so the refusal rests on the size
    // differing from the 96 that the counts call for.
    longer.resize(128, 0);
    EXPECT_FALSE(engine.Deserialize(&read, longer.size(), longer.data(), description));
}

TEST(StretchAnalysisBlock, ForgedBlocksAreRefused)
{
    OmegaEngineImpl engine(256, 44100.0f, 0.0f);
    const std::vector<float> frames = StretchPeriodicFrames(1000, 100);
    const auto description = StretchMonoDescription(frames, 44100.0f);
    // Each case changes one field. In the first, 4 x 0x40000004 is 0x100000010, whose low 32 bits
    // are 16, the same as for N 4; only a 64-bit size tells them apart.
    struct Case
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        // Selects a one-byte write for periods and classes, since a 32-bit write would spill into
        // the neighbouring record. Clearing the low byte is enough for period 0, as the high byte
        // is 0 already.
        bool byte;
    };
    // Offsets in a block with N 4 and M 3: strengths at 56, M at 72, records from 76.
    const Case cases[] = {
        {"4N wraps in 32 bits to the real size", 52, 0x40000004u, false},
        {"one frame", 72, 1, false},
        {"no frames", 72, 0, false},
        {"hop 0", 36, 0, false},
        {"window 0", 40, 0, false},
        {"absurd window", 40, 0x7FFFFFFFu, false},
        {"onset hop 0", 44, 0, false},
        {"period 0", 76 + 7 + 4, 0, true},
        {"class 4", 76 + 14 + 6, 4, true},
        {"class 255", 76 + 6, 255, true},
        {"version", 4, 999, false},
        {"magic", 0, 1, false},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> block = StretchForgedBlock(4, 3);
        SampleInfo* read = nullptr;
        // The untouched block has to be accepted first, so that the later refusal can only come
        // from the one changed field.
        ASSERT_TRUE(engine.Deserialize(&read, block.size(), block.data(), description));
        delete read;
        if (c.byte)
            block[c.at] = static_cast<std::uint8_t>(c.value);
        else
            StretchPut32(block, c.at, c.value);
        // An address that must never be followed. It shows that a refused call stores null itself
        // instead of leaving the pointer alone.
        read = reinterpret_cast<SampleInfo*>(1);
        EXPECT_FALSE(engine.Deserialize(&read, block.size(), block.data(), description)) << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
    // A level that is not a number.
    std::vector<std::uint8_t> block = StretchForgedBlock(4, 3);
    // All exponent bits set and a nonzero fraction make a quiet NaN, placed in the level of record
    // 0.
    StretchPut32(block, 76, 0x7FC00000u);
    SampleInfo* read = nullptr;
    EXPECT_FALSE(engine.Deserialize(&read, block.size(), block.data(), description));
}
} // namespace
