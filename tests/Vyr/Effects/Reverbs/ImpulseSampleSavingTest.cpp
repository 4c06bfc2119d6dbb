// Saving a convolution effect's impulse sample: collected files are written whole, the element switches to a
// file only once it is written, and nothing it did not write is overwritten.

#include "Vyr/SampleSaving/SampleSaving.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/Effects/Reverbs/SampledReverb.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "support/EffectKit/ImpulseFiles.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>

namespace
{
using vyr::Path;
using vyr::String;
using vyr::test::effects::DecayingNoise;
using vyr::test::effects::WriteImpulseWav;

Path ImpulseSavingPath(const std::string& text)
{
    return Path(String(text.c_str()));
}

std::string ImpulseSavingText(const Path& path)
{
    // The text is copied into the returned std::string while the temporary from ToString still
    // exists; returning the bare character pointer would leave it dangling.
    return path.ToString().CStr();
}

/** A folder of this test's own under the system's temporary folder, removed with the object. */
struct ImpulseSavingFolder
{
    // The process id keeps test processes that run at the same time apart, and the counter keeps
    // folders within one process apart.
    ImpulseSavingFolder()
        : path(std::filesystem::temp_directory_path() /
               ("vyr-impulse-saving-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
    {
        std::filesystem::create_directories(path);
    }
    ~ImpulseSavingFolder() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }

    static inline int count = 0;
    std::filesystem::path path;
};

/** A 16-bit mono AIFF file of the values (each times 32767). */
void WriteImpulseSavingAiff(const std::string& file, const std::vector<float>& values)
{
    // AIFF stores its numbers with the high byte first, so the shifts run from 24 down to 0.
    auto u32 = [](std::vector<uint8_t>& out, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    };
    // The COMM chunk: one channel, the frame count, 16 bits per sample and the rate, 18 bytes in
    // all. The exponent field 0x400E stands for 2^15 and the mantissa starts with 0xBB80, which is
    // 48000.
    std::vector<uint8_t> comm;
    comm.insert(comm.end(), {0, 1});
    u32(comm, static_cast<uint32_t>(values.size()));
    comm.insert(comm.end(), {0, 16});
    // 48000 as an 80-bit extended number.
    comm.insert(comm.end(), {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0});
    // The eight zero bytes are the offset and block size fields that come before the samples in an
    // SSND chunk.
    std::vector<uint8_t> ssnd(8, 0);
    for (float v : values)
    {
        // Values must lie within -1 to 1 to fit 16 bits. The cast cuts towards zero, so 0.5
        // becomes 16383.
        const auto s = static_cast<int16_t>(v * 32767.0f);
        ssnd.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        ssnd.push_back(static_cast<uint8_t>(s));
    }
    std::vector<uint8_t> body{'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'};
    u32(body, static_cast<uint32_t>(comm.size()));
    body.insert(body.end(), comm.begin(), comm.end());
    body.insert(body.end(), {'S', 'S', 'N', 'D'});
    u32(body, static_cast<uint32_t>(ssnd.size()));
    body.insert(body.end(), ssnd.begin(), ssnd.end());
    std::vector<uint8_t> bytes{'F', 'O', 'R', 'M'};
    // The FORM size counts everything after its own eight header bytes: 46 bytes plus two per
    // frame, or 846 for 400 frames. Both inner chunks have an even length, so no padding bytes are
    // needed.
    u32(bytes, static_cast<uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read back at once.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ImpulseSavingFileText(const std::string& file)
{
    // A file that cannot be opened gives an empty text, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename Effect> std::shared_ptr<Effect> ImpulseSavingEffect(const std::string& file)
{
    vyr::RegisterEffectElementTypes();
    vyr::test::effects::EnableImpulseFiles();
    auto effect = std::make_shared<Effect>();
    // The element's lock is held while the response is loaded. Being declared after the effect,
    // the guard is destroyed first, so the lock is released while the element still exists.
    vyr::ScopedRecursiveLock hold(effect->GetLock());
    effect->LoadImpulseResponse(ImpulseSavingPath(file));
    return effect;
}

// Saves the element into a fresh document and returns the path written there, or an empty text if
// there is none. This is more than a query: SaveState also writes the collected file and can
// switch the element to it, so the order of calls matters in the tests.
template <typename Effect> std::string ImpulseSavingStored(Effect& effect, vyr::ElementIOContext& context)
{
    tinyxml2::XMLDocument document;
    effect.SaveState(&document, context);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    const char* stored = node != nullptr ? node->Attribute("SamplePath") : nullptr;
    return stored != nullptr ? stored : "";
}

// Returns the newest kept error as context and detail joined by a bar, or an empty text if the
// element has none.
std::string ImpulseSavingLastError(const vyr::Element& element)
{
    const vyr::ElementExtras* extras = element.GetExtrasIfAny();
    if (extras == nullptr || extras->keptErrors.empty())
        return "";
    const vyr::Error& error = *extras->keptErrors.back();
    return std::string(error.GetContext().CStr()) + "|" + error.GetDetail().CStr();
}

/** The frames of the sample the pool holds for the path, channel 0. */
std::vector<float> ImpulseSavingFrames(const std::string& file)
{
    vyr::SampleRef* sample = vyr::SampleRef::Acquire(ImpulseSavingPath(file), vyr::SampleRef::kInMemory);
    std::vector<float> values;
    // A sample that did not load gives an empty vector, so callers need a size check as well: two
    // failed loads would compare equal.
    if (sample->IsLoaded() && sample->GetMemorySample() != nullptr)
    {
        const vyr::MemorySample& memory = *sample->GetMemorySample();
        values.resize(memory.GetInfo().frames);
        memory.ReadChannel(0, 0, values.data(), static_cast<uint32_t>(values.size()));
    }
    // The samples have been copied out by now. The release uses the same flag as the acquire, so
    // the pool's accounting stays balanced.
    vyr::SampleRef::Release(sample, vyr::SampleRef::kInMemory);
    return values;
}

template <typename Effect> void ImpulseSavingCollectsIntoTheFolder()
{
    const std::vector<float> response = DecayingNoise(500, 80.0f, 71);
    const std::string source = WriteImpulseWav("saving-collect.wav", {response}, 48000);
    auto effect = ImpulseSavingEffect<Effect>(source);
    ImpulseSavingFolder folder;
    vyr::ElementIOContext context;
    context.copyReferencedFiles = true;
    context.destinationFolder = ImpulseSavingPath(folder.path.string());
    const std::string stored = ImpulseSavingStored(*effect, context);

    const std::string collected = folder.File("saving-collect.wav");
    EXPECT_EQ(stored, collected);
    // The path in the saved state and the path in the live element must change together, or the
    // next save would start from a different file.
    EXPECT_EQ(std::string(effect->GetSamplePath().CStr()), collected);
    EXPECT_EQ(ImpulseSavingLastError(*effect), "");
    const std::vector<float> back = ImpulseSavingFrames(collected);
    ASSERT_EQ(back.size(), response.size());
    // The comparison is exact, so collecting must keep the sample values without requantising
    // them.
    for (std::size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], response[i]) << i;
}

template <typename Effect> void ImpulseSavingFailedCollectKeepsThePath()
{
    const std::string source = WriteImpulseWav("saving-fail.wav", {DecayingNoise(300, 50.0f, 72)}, 48000);
    auto effect = ImpulseSavingEffect<Effect>(source);
    ImpulseSavingFolder folder;
    // A file where the collect folder should be: nothing can be written below it.
    const std::string blocked = folder.File("not-a-folder");
    std::ofstream(blocked) << "x";
    vyr::ElementIOContext context;
    context.copyReferencedFiles = true;
    context.destinationFolder = ImpulseSavingPath(blocked);
    const std::string stored = ImpulseSavingStored(*effect, context);

    // Neither the saved state nor the element may point at a file that was never written; both
    // keep the source path, which still works.
    EXPECT_EQ(stored, source);
    EXPECT_EQ(std::string(effect->GetSamplePath().CStr()), source);
    EXPECT_EQ(ImpulseSavingLastError(*effect),
              "Resource Writing|Couldn't save the file '" + blocked + "/saving-fail.wav'");
    // The obstacle itself must survive: a failed write may not replace the file that stands in the
    // folder's place.
    EXPECT_EQ(ImpulseSavingFileText(blocked), "x");
}
} // namespace

TEST(ImpulseSampleSaving, ExtensionsBecomeWav)
{
    // Known sound extensions are replaced, in capitals too, while an unknown one such as .dat is
    // kept and .wav is added after it. The dot in the folder a.d must not be taken for the start
    // of an extension. The byte 0xFF is not valid UTF-8 and comes back as the three bytes of the
    // replacement character.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.aif", "/a/b.wav"},      {"/a/b.aiff", "/a/b.wav"},
        {"/a/b.wav", "/a/b.wav"},      {"/a/b.sd2", "/a/b.wav"},
        {"/a/b.dat", "/a/b.dat.wav"},  {"/a/b", "/a/b.wav"},
        {"/a.d/b.WAVE", "/a.d/b.wav"}, {"/a/b\xFF.aif", "/a/b\xEF\xBF\xBD.wav"}};
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(ImpulseSavingText(vyr::ForceWavExtension(ImpulseSavingPath(given))), expected) << given;
}

TEST(ImpulseSampleSaving, CollectingWritesTheSampleAndTheElementFollowsIt)
{
    ImpulseSavingCollectsIntoTheFolder<vyr::Convolver>();
    ImpulseSavingCollectsIntoTheFolder<vyr::SampledReverb>();
}

TEST(ImpulseSampleSaving, AFailedWriteIsReportedAndTheOldPathKept)
{
    ImpulseSavingFailedCollectKeepsThePath<vyr::Convolver>();
    ImpulseSavingFailedCollectKeepsThePath<vyr::SampledReverb>();
}

TEST(ImpulseSampleSaving, InPlaceAnAiffSampleNeverOverwritesAnotherFile)
{
    ImpulseSavingFolder folder;
    const std::string aiff = folder.File("room.aif");
    WriteImpulseSavingAiff(aiff, DecayingNoise(400, 60.0f, 73));
    const std::string unrelated = folder.File("room.wav");
    std::ofstream(unrelated) << "someone else's file";
    auto convolver = ImpulseSavingEffect<vyr::Convolver>(aiff);
    ASSERT_EQ(ImpulseSavingLastError(*convolver), "");

    // No destination folder is set, so the copy goes next to the source file.
    vyr::ElementIOContext context;
    context.copyReferencedFiles = true;
    // The other file keeps its name and its contents; the copy takes a free name beside it.
    const std::string beside = folder.File("room(2).wav");
    EXPECT_EQ(ImpulseSavingStored(*convolver, context), beside);
    EXPECT_EQ(ImpulseSavingFileText(unrelated), "someone else's file");
    EXPECT_EQ(ImpulseSavingLastError(*convolver), "");
    EXPECT_EQ(std::string(convolver->GetSamplePath().CStr()), beside);
    EXPECT_EQ(ImpulseSavingFrames(beside), ImpulseSavingFrames(aiff));

    // Saving again rewrites the element's own copy in place.
    EXPECT_EQ(ImpulseSavingStored(*convolver, context), beside);
    EXPECT_FALSE(std::filesystem::exists(folder.File("room(3).wav")));
    // A new element is needed because the old one follows its copy; this one starts from the AIFF
    // file again and has written nothing yet.
    convolver = ImpulseSavingEffect<vyr::Convolver>(aiff);

    // With the name free, the sample is rewritten as WAV beside the original, which stays.
    std::filesystem::remove(unrelated);
    EXPECT_EQ(ImpulseSavingStored(*convolver, context), unrelated);
    EXPECT_EQ(std::string(convolver->GetSamplePath().CStr()), unrelated);
    EXPECT_TRUE(std::filesystem::exists(aiff));
    const std::vector<float> original = ImpulseSavingFrames(aiff);
    EXPECT_EQ(ImpulseSavingFrames(unrelated), original);
    // Makes the comparison above meaningful, since two samples that failed to load would both be
    // empty and equal.
    EXPECT_EQ(original.size(), 400u);
}

TEST(ImpulseSampleSaving, AnUnmountedVolumeIsRecordedAsNeeded)
{
    vyr::RegisterEffectElementTypes();
    auto convolver = std::make_shared<vyr::Convolver>();
    // Only the path is set and nothing is loaded. The text after the dollar sign up to the first
    // slash names the volume.
    convolver->SetSamplePath(String("$Vyr Missing Bank/Rooms/hall.wav"));
    vyr::ElementIOContext context;
    context.copyReferencedFiles = true;
    EXPECT_EQ(ImpulseSavingStored(*convolver, context), "$Vyr Missing Bank/Rooms/hall.wav");
    ASSERT_EQ(context.GetNeededVolumes().size(), 1u);
    const auto& needed = *context.GetNeededVolumes().begin();
    // With no such volume present there is no object to refer to, so the entry has a null pointer
    // and only the name, without the dollar sign, identifies it.
    EXPECT_EQ(needed.first, nullptr);
    EXPECT_EQ(std::string(needed.second.CStr()), "Vyr Missing Bank");
    // Collecting was asked for, but the sample is not there to write.
    EXPECT_EQ(ImpulseSavingLastError(*convolver),
              "Resource Writing|Couldn't save the file '$Vyr Missing Bank/Rooms/hall.wav'");
}
