// Truncated and corrupted sample files: every reader must answer with a sample or a SampleException,
// never a crash, a hang or an allocation the file does not justify (run under AddressSanitizer in CI).

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleFixtures.h"
#include "Vyr/Samples/SampleReader.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <random>

using namespace vyr;
using namespace vyr::test;

namespace
{
/** Reads the bytes as a sample file the way a loader does; false when a reader threw. */
bool LoadOrRefuse(const std::vector<uint8_t>& bytes, const char* name)
{
    try
    {
        // The name gives the extension a loader would see, and release() hands the stream over, so
        // nothing here frees it.
        std::unique_ptr<SampleReader> reader(
            SampleReader::Create(Path(name), MemoryStream(bytes).release(), 0, true));
        // Getting no reader is an accepted answer as well: nothing was thrown, so it does not
        // count as a refusal.
        if (reader == nullptr)
            return true;
        const SampleInfo info = reader->ReadInfo();
        std::unique_ptr<MemorySample> sample(reader->LoadIntoMemory());
        // The description and the load must agree on the length even for damaged bytes, so a
        // reader that cuts one has to cut the other.
        EXPECT_EQ(sample->GetInfo().frames, info.frames);
        return true;
    }
    catch (const SampleException&)
    {
        // Only SampleException is a refusal. Anything else, such as std::bad_alloc from an
        // oversized allocation, passes through and fails the test.
        return false;
    }
}

std::vector<std::pair<const char*, std::vector<uint8_t>>> Originals()
{
    // The counts must match what follows them: 1 announces the single 24-byte loop record (0, 0,
    // 10, 90, 0, 0), and 40 announces the extra bytes after it, eight U32 and two F32 values.
    const std::vector<uint8_t> smpl = Bytes()
                                          .Tag("VSB ")
                                          .Tag("VYR ")
                                          .Zeros(20)
                                          .U32(1)
                                          .U32(40)
                                          .U32(0)
                                          .U32(0)
                                          .U32(10)
                                          .U32(90)
                                          .U32(0)
                                          .U32(0)
                                          .U32(2)
                                          .U32(1)
                                          .U32(200)
                                          .U32(0)
                                          .U32(1)
                                          .U32(0)
                                          .U32(1)
                                          .U32(16)
                                          .F32(0.5f)
                                          .F32(0.6f)
                                          .Get();
    Bytes trns(true);
    // The count of 2 is followed by two records of 24 zero bytes, so count and length agree until
    // a test damages them.
    trns.Zeros(72).U32(2).Zeros(48);
    const std::vector<uint8_t> basc =
        Bytes(true).U32(1).U16(0).U16(10).U16(0).U16(0).U16(4).U16(4).U16(0).Get();
    return {
        {"a.wav", BuildWav(2, 200, 44100, Ramp(200, 2),
                           {{"smpl", smpl},
                            {"inst", {60, 0, 0, 0, 127, 0, 127}},
                            {"clm ", {'a', 'b', 'c'}},
                            {"Lupx", {'Y', 'C', 'l', 1, 2, 0, 0, 0}},
                            {"Zavi", {1, 2}}})},
        {"a.aif", BuildAiff(1, 300, 44100, Ramp(300, 1),
                            {{"basc", basc},
                             {"trns", trns.Get()},
                             {"APPL", Bytes(true).Tag("VYR ").U32(2).Zeros(36).Get()}})},
        {"a.caf", BuildCaf(300, 44100, {"beat count", "8", "time signature", "4/4", "key signature", "C3"})},
        {"f.wav", WriteSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, std::vector<float>(400, 0.25f))},
        {"f.flac",
         WriteSoundFile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, std::vector<float>(500, 0.25f))},
    };
}
} // namespace

TEST(CorruptInput, EveryTruncationReadsOrIsRefused)
{
    for (const auto& [name, bytes] : Originals())
    {
        // The undamaged file goes first: if it were refused, refusals of its shortened copies
        // would show nothing.
        ASSERT_TRUE(LoadOrRefuse(bytes, name)) << name;
        // Lengths 0 to 127 are tried one by one, then 128, 165, 202 and so on. Either answer will
        // do, so the result is ignored and failures come from inside LoadOrRefuse.
        for (std::size_t length = 0; length < bytes.size(); length += (length < 128 ? 1 : 37))
            LoadOrRefuse(
                std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)),
                name);
    }
}

TEST(CorruptInput, FlippedBytesReadOrAreRefused)
{
    // A fixed seed repeats the same damage on each run, so a failing round can be reproduced. The
    // generator runs on across the files, so changing one original shifts the damage to those
    // after it.
    std::mt19937 random(20261217);
    for (const auto& [name, bytes] : Originals())
    {
        const std::size_t header = std::min<std::size_t>(bytes.size(), 400);
        for (int round = 0; round < 300; ++round)
        {
            std::vector<uint8_t> damaged = bytes;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i)
            {
                const std::size_t at = random() % header;
                // About one change in three writes 0xFF, which pushes sizes and counts towards
                // their limits; the others flip a single bit. Positions may repeat, so two flips
                // can cancel out and leave a byte as it was.
                damaged[at] =
                    random() % 3 == 0 ? 0xFF : static_cast<uint8_t>(damaged[at] ^ (1u << (random() % 8)));
            }
            LoadOrRefuse(damaged, name);
        }
    }
}

TEST(CorruptInput, ChunkSizesThatLieAreBounded)
{
    // Every size field of the metadata chunks set to its largest value.
    for (const uint32_t size : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u})
    {
        for (const char* id : {"smpl", "inst", "clm ", "Lupx", "Zavi"})
        {
            std::vector<uint8_t> bytes =
                BuildWav(1, 50, 44100, Ramp(50, 1), {{id, std::vector<uint8_t>(64, 1)}});
            // The search starts after the 12 bytes of RIFF header, and the bound keeps both the id
            // and its size field inside the file. Only the size changes; the 64 payload bytes
            // stay.
            for (std::size_t at = 12; at + 8 <= bytes.size(); ++at)
                if (std::memcmp(bytes.data() + at, id, 4) == 0)
                {
                    std::memcpy(bytes.data() + at + 4, &size, 4);
                    break;
                }
            LoadOrRefuse(bytes, "lie.wav");
        }
        Bytes caf(true);
        caf.Tag("caff")
            .U16(1)
            .U16(0)
            .Tag("desc")
            .U64(32)
            .F64(44100)
            .Tag("lpcm")
            .U32(0)
            .U32(2)
            .U32(1)
            .U32(1)
            .U32(16);
        // The same size goes into the chunk header and into CafInformation, while the bytes
        // appended stay few.
        caf.Tag("uuid").U64(size).Append(CafInformation({"beat count", "8"}, size));
        caf.Tag("data").U64(8).U32(0).U32(0);
        LoadOrRefuse(caf.Get(), "lie.caf");
    }
}

TEST(CorruptInput, CafChunkThatDoesNotMoveForwardEndsTheWalk)
{
    Bytes caf(true);
    caf.Tag("caff").U16(1).U16(0).Tag("desc").U64(32).F64(44100).Tag("lpcm").U32(0).U32(2).U32(1).U32(1).U32(
        16);
    // A CAF chunk header takes 12 bytes, so a size of -12 leads from the end of this header back
    // to its own start. A walk that trusted it would read the same chunk forever, and the test
    // would hang instead of failing an expectation.
    caf.Tag("free").U64(static_cast<uint64_t>(-12)).Zeros(4);
    caf.Tag("data").U64(8).U32(0).U32(0);
    LoadOrRefuse(caf.Get(), "loop.caf");
}
