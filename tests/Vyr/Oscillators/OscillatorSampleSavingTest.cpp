// Saving a program writes its oscillators' samples where the document asks: temporary samples on request,
// exports into a folder with their mapping, split samples one file per channel; never over someone else's file.

#include "SamplePlayerTestSupport.h"
#include "support/SampleSaveQuestionsDouble.h"
#include "support/ScopedFileSizeLimit.h"

#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/SampleSaving/SampleSaving.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::SampleSaveQuestionsDouble;
using namespace test::sampler;

// The text passes through c_str(), so it would end at an embedded zero character. The tests
// compare paths as text, which relies on this function and SavingText giving back the same string.
Path SavingPath(const std::string& text)
{
    return Path(String(text.c_str()));
}

std::string SavingText(const Path& path)
{
    return path.ToString().CStr();
}

/** The "SamplePath" the oscillator's node stores. */
std::string SaveOscillator(Oscillator& oscillator, ElementIOContext& context)
{
    tinyxml2::XMLDocument document;
    // Saving is not read-only for the oscillator: an export also switches its own path to the copy
    // it wrote. A test that saves the same oscillator twice has to load the original again in
    // between.
    oscillator.SaveState(&document, context);
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    const char* stored = node != nullptr ? node->Attribute("SamplePath") : nullptr;
    // A missing node and a missing attribute both give an empty string. The text is copied into
    // the result before the document, which owns it, is destroyed.
    return stored != nullptr ? stored : "";
}

// Gives the newest kept error as "context|detail", or an empty string when the element has no
// extras or has kept no error. Comparing with "" thus states that nothing was reported at all.
std::string LastError(const Element& element)
{
    const ElementExtras* extras = element.GetExtrasIfAny();
    if (extras == nullptr || extras->keptErrors.empty())
        return "";
    return std::string(extras->keptErrors.back()->GetContext().CStr()) + "|" +
           extras->keptErrors.back()->GetDetail().CStr();
}

/** Channel 0 of the file's frames and its description, read through the pool. */
struct FileContents
{
    std::vector<float> frames;
    std::uint32_t channels = 0;
    int rootKey = -1, lowKey = -1, highKey = -1, lowVelocity = -1, highVelocity = -1;
    std::int32_t format = -1;
};

// A file that can't be loaded leaves the defaults in place: no frames, 0 channels and -1 for the
// key and velocity fields. A real description is therefore told apart from a failed read, for
// example by a low key of 0.
FileContents ReadBack(const std::string& file)
{
    FileContents contents;
    SampleRef* sample = SampleRef::Acquire(SavingPath(file), SampleRef::kInMemory);
    if (sample != nullptr && sample->IsLoaded() && sample->GetMemorySample() != nullptr)
    {
        const MemorySample& memory = *sample->GetMemorySample();
        const SampleInfo& info = memory.GetInfo();
        contents.frames.resize(info.frames);
        memory.ReadChannel(0, 0, contents.frames.data(), info.frames);
        contents.channels = info.channels;
        contents.rootKey = info.rootKey;
        contents.lowKey = info.lowKey;
        contents.highKey = info.highKey;
        contents.lowVelocity = info.lowVelocity;
        contents.highVelocity = info.highVelocity;
        contents.format = info.format;
    }
    // The release stands outside the condition, so it runs for a sample that failed to load as
    // well, and it names the same mode as the acquire. Everything the caller needs has been copied
    // into contents by then.
    SampleRef::Release(sample, SampleRef::kInMemory);
    return contents;
}

// A file that can't be opened reads as an empty string, because the stream iterator is at its end
// from the start.
std::string FileText(const std::string& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/** A folder of its own inside the system's temporary folder, where samples count as temporary. */
struct TemporarySampleFolder
{
    // The process id keeps parallel test programs apart, and the counter keeps apart several
    // folders within one program.
    TemporarySampleFolder()
        : path(std::filesystem::path(Path::GetTempDirectory().ToString().CStr()) /
               ("vyr-oscillator-temporary-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
    {
        std::filesystem::create_directories(path);
    }
    ~TemporarySampleFolder()
    {
        // The overload with an error code reports a failed removal there instead of throwing,
        // since an exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }

    static inline int count = 0;
    std::filesystem::path path;
};

// The question is answered later than the save that raised it: SaveState returns first, then
// Answer and Choose play the user's part, and the copy is made at that point. The double is
// declared first, so it outlives the player that asks through it.
TEST(OscillatorSampleSaving, ATemporarySampleIsAskedAboutOnceAndKeptAsWav)
{
    SampleSaveQuestionsDouble questions;
    TemporarySampleFolder temporary;
    SamplerRig s;
    const std::string take = temporary.File("take.wav");
    WriteSamplerWav(take, 1, 48000, SamplerRamp(900));
    s.player->LoadSample(SavingPath(take));
    ASSERT_TRUE(s.player->IsSampleLoaded());

    // A host's state save never asks.
    ElementIOContext host;
    EXPECT_EQ(SaveOscillator(*s.player, host), take);
    EXPECT_TRUE(questions.asked.empty());

    ElementIOContext editor;
    editor.mayAskUser = true;
    // The document of this save still names the temporary file, because no answer has been given
    // yet.
    EXPECT_EQ(SaveOscillator(*s.player, editor), take);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0], "ask|Sample|The following sample is a temporary one:\n\n" + take +
                                      "\n\nDo you want to save it?\n");
    questions.Answer(true);
    ASSERT_EQ(questions.asked.size(), 2u);
    // rfind with position 0 tests for a prefix. Whatever follows the last bar in the folder
    // question is left open.
    EXPECT_EQ(questions.asked[1].rfind("folder|Browse the directory you want to save the sample in|", 0), 0u);
    questions.Choose(s.folder.GetPathText());

    const std::string kept = s.File("take.wav");
    EXPECT_EQ(SavingText(s.player->GetSamplePathValue()), kept);
    EXPECT_EQ(ReadBack(kept).frames, ReadBack(take).frames);
    EXPECT_EQ(LastError(*s.player), "");
    // The next save stores the kept file and asks nothing more.
    EXPECT_EQ(SaveOscillator(*s.player, editor), kept);
    EXPECT_EQ(questions.asked.size(), 2u);
}

TEST(OscillatorSampleSaving, CancellingKeepsTheTemporarySample)
{
    SampleSaveQuestionsDouble questions;
    TemporarySampleFolder temporary;
    SamplerRig s;
    const std::string take = temporary.File("take.wav");
    WriteSamplerWav(take, 1, 48000, SamplerRamp(300));
    s.player->LoadSample(SavingPath(take));
    ElementIOContext editor;
    editor.mayAskUser = true;
    SaveOscillator(*s.player, editor);
    questions.Answer(true);
    // An empty folder stands for a cancelled dialog. The user had agreed to save by then, yet the
    // player keeps its temporary path and no third question follows.
    questions.Choose("");
    EXPECT_EQ(SavingText(s.player->GetSamplePathValue()), take);
    EXPECT_EQ(questions.asked.size(), 2u);
}

TEST(OscillatorSampleSaving, CopiesTakeWavNamesAndSliceNames)
{
    SamplerRig s;
    WriteSamplerWav(s.File("source.wav"), 1, 48000, SamplerRamp(400));
    s.player->LoadSample(SavingPath(s.File("source.wav")));
    // SaveSample takes its target by reference and writes back the name it really used. Forcing
    // WAV replaces .aiff and .AIF but is appended to .flac. For "3?loop.wav" the part before the
    // question mark moves behind the name, giving "loop.wav_3", and then gets ".wav" if forced; a
    // part that is no number, as in "x?loop.wav", counts as 0.
    const struct
    {
        const char* target;
        bool forceWav;
        const char* written;
    } cases[] = {
        {"take.aiff", true, "take.wav"},
        {"take.AIF", true, "take.wav"},
        {"take.flac", true, "take.flac.wav"},
        // A loop slice mapped onto keygroups: its number moves behind the loop's name.
        {"3?loop.wav", true, "loop.wav_3.wav"},
        {"3?loop.wav", false, "loop.wav_3"},
        {"x?loop.wav", false, "loop.wav_0"},
    };
    for (const auto& c : cases)
    {
        // The first two rows both end at take.wav in the same folder. The second must still get
        // that name, unlike an export, which moves on to a free one.
        Path target = SavingPath(s.File(c.target));
        EXPECT_TRUE(s.player->SaveSample(target, false, c.forceWav)) << c.target;
        EXPECT_EQ(SavingText(target), s.File(c.written)) << c.target;
        EXPECT_EQ(ReadBack(s.File(c.written)).frames.size(), 400u) << c.target;
    }
}

TEST(OscillatorSampleSaving, AMappedCopyCarriesTheKeygroupsRanges)
{
    SamplerRig s;
    WriteSamplerWav(s.File("source.wav"), 1, 48000, SamplerRamp(400));
    s.player->LoadSample(SavingPath(s.File("source.wav")));
    // All values differ from each other and from the full ranges, so a swapped field or a default
    // left in place shows up in the file read back.
    s.rig.keygroup->SetParameter(Keygroup::GetLowKeyId(), std::int32_t{40});
    s.rig.keygroup->SetParameter(Keygroup::GetHighKeyId(), std::int32_t{52});
    s.rig.keygroup->SetParameter(Keygroup::GetLowVelocityId(), std::int32_t{10});
    s.rig.keygroup->SetParameter(Keygroup::GetHighVelocityId(), std::int32_t{90});
    s.player->SetParameter(Oscillator::GetBaseNoteId(), std::int32_t{45});

    Path mapped = SavingPath(s.File("mapped.wav"));
    // The second argument asks for the mapping and the third forces WAV. The same player then
    // saves a plain copy, whose key range must be the full 0 to 127 although the keygroup is still
    // set to 40 to 52.
    ASSERT_TRUE(s.player->SaveSample(mapped, true, true));
    const FileContents withMapping = ReadBack(s.File("mapped.wav"));
    EXPECT_EQ(withMapping.rootKey, 45);
    EXPECT_EQ(withMapping.lowKey, 40);
    EXPECT_EQ(withMapping.highKey, 52);
    EXPECT_EQ(withMapping.lowVelocity, 10);
    EXPECT_EQ(withMapping.highVelocity, 90);

    Path plain = SavingPath(s.File("plain.wav"));
    ASSERT_TRUE(s.player->SaveSample(plain, false, true));
    EXPECT_EQ(ReadBack(s.File("plain.wav")).lowKey, 0);
    EXPECT_EQ(ReadBack(s.File("plain.wav")).highKey, 127);
}

TEST(OscillatorSampleSaving, ASplitStereoSampleIsWrittenOneFilePerChannel)
{
    SamplerRig s;
    WriteSamplerWav(s.File("pad.L.wav"), 1, 48000, SamplerRamp(500));
    // The right channel is a sine and the left a ramp, so exchanged channels can't pass the
    // comparisons below.
    WriteSamplerWav(s.File("pad.R.wav"), 1, 48000, SamplerSine(500, 300.0, 48000.0));
    const std::string split = s.File("*pad.L.wav*pad.R.wav");
    s.player->LoadSample(SavingPath(split));
    ASSERT_TRUE(s.player->IsSampleLoaded());
    ASSERT_EQ(ReadBack(split).channels, 2u);

    std::filesystem::create_directories(s.folder.GetPathText() + "/out");
    Path target = SavingPath(s.File("out/N"));
    ASSERT_TRUE(s.player->SaveSample(target, false, true));
    EXPECT_EQ(SavingText(target), s.File("out/*N.L.wav*N.R.wav"));
    const FileContents left = ReadBack(s.File("out/N.L.wav"));
    const FileContents right = ReadBack(s.File("out/N.R.wav"));
    EXPECT_EQ(left.channels, 1u);
    EXPECT_EQ(left.frames, ReadBack(s.File("pad.L.wav")).frames);
    EXPECT_EQ(right.frames, ReadBack(s.File("pad.R.wav")).frames);
    // The written form opens again as the same two-channel sample.
    EXPECT_EQ(ReadBack(SavingText(target)).channels, 2u);
    // ReadBack returns channel 0 only, so this compares the left side. The right one is covered by
    // its own file above.
    EXPECT_EQ(ReadBack(SavingText(target)).frames, ReadBack(split).frames);
}

TEST(OscillatorSampleSaving, ExportCopiesEverySampleUnderItsOwnName)
{
    SamplerFiles files;
    std::filesystem::create_directories(files.folder.GetPathText() + "/one");
    std::filesystem::create_directories(files.folder.GetPathText() + "/two");
    std::filesystem::create_directories(files.folder.GetPathText() + "/export");
    WriteSamplerWav(files.File("one/hit.wav"), 1, 48000, SamplerRamp(300));
    WriteSamplerWav(files.File("two/hit.wav"), 1, 48000, SamplerSine(300, 500.0, 48000.0));
    auto first = std::make_shared<SamplePlayer>(String("First"));
    auto second = std::make_shared<SamplePlayer>(String("Second"));
    first->LoadSample(SavingPath(files.File("one/hit.wav")));
    second->LoadSample(SavingPath(files.File("two/hit.wav")));

    // Both settings of copyFromEveryVolume must give the same names and contents for these files,
    // so the second pass needs the same starting point as the first.
    for (const bool everyVolume : {false, true})
    {
        SCOPED_TRACE(everyVolume ? "from every volume" : "native volumes");
        ElementIOContext context;
        context.copyReferencedFiles = true;
        context.copyFromEveryVolume = everyVolume;
        context.destinationFolder = SavingPath(files.File("export"));
        const std::string firstStored = SaveOscillator(*first, context);
        const std::string secondStored = SaveOscillator(*second, context);
        // Two samples of one name: the second copy takes a free name instead of replacing the first.
        EXPECT_EQ(firstStored, files.File("export/hit.wav"));
        EXPECT_EQ(secondStored, files.File("export/hit(2).wav"));
        EXPECT_EQ(ReadBack(firstStored).frames, ReadBack(files.File("one/hit.wav")).frames);
        EXPECT_EQ(ReadBack(secondStored).frames, ReadBack(files.File("two/hit.wav")).frames);
        EXPECT_EQ(SavingText(second->GetSamplePathValue()), secondStored);
        EXPECT_EQ(LastError(*second), "");
        // The next export starts from the copies again.
        first->LoadSample(SavingPath(files.File("one/hit.wav")));
        // Both players are back on their originals before the folder with the copies is deleted.
        // The folder has to be emptied because a leftover hit.wav would make the first player's
        // name taken in the next pass.
        second->LoadSample(SavingPath(files.File("two/hit.wav")));
        std::filesystem::remove_all(files.folder.GetPathText() + "/export");
        std::filesystem::create_directories(files.folder.GetPathText() + "/export");
    }
}

TEST(OscillatorSampleSaving, ExportLeavesBankSamplesWhereTheyAreAndRecordsTheirVolume)
{
    SamplerFiles files;
    auto player = std::make_shared<SamplePlayer>(String("Bank"));
    // The leading dollar sign marks a path that starts with a volume name. No such file is created
    // here: the path must be stored unchanged, and the needed volume recorded without the dollar
    // sign.
    player->LoadSample(SavingPath("$Vyr Missing Bank/Pads/warm.wav"));
    ElementIOContext context;
    context.copyReferencedFiles = true;
    context.destinationFolder = SavingPath(files.folder.GetPathText());
    EXPECT_EQ(SaveOscillator(*player, context), "$Vyr Missing Bank/Pads/warm.wav");
    ASSERT_EQ(context.GetNeededVolumes().size(), 1u);
    EXPECT_EQ(std::string(context.GetNeededVolumes().begin()->second.CStr()), "Vyr Missing Bank");
}

TEST(OscillatorSampleSaving, AFailedExportReportsAndKeepsThePath)
{
    SamplerFiles files;
    std::filesystem::create_directories(files.folder.GetPathText() + "/export");
    WriteSamplerWav(files.File("kick.wav"), 1, 48000, SamplerRamp(3000));
    auto player = std::make_shared<SamplePlayer>(String("Kick"));
    player->LoadSample(SavingPath(files.File("kick.wav")));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the export looks for a free name. Its presence is what steers the copy to kick(2).wav.
    std::ofstream(files.File("export/kick.wav")) << "someone else's kick";

    ElementIOContext context;
    context.copyReferencedFiles = true;
    context.destinationFolder = SavingPath(files.File("export"));
    std::string stored;
    {
        // The limit is far too small for 3000 frames, so the write starts and then fails. The
        // inner scope confines it to the save and lifts it before the checks run.
        test::ScopedFileSizeLimit full(64);
        stored = SaveOscillator(*player, context);
    }
    EXPECT_EQ(stored, files.File("kick.wav"));
    EXPECT_EQ(SavingText(player->GetSamplePathValue()), files.File("kick.wav"));
    EXPECT_EQ(LastError(*player),
              "Resource Writing|Couldn't save the file '" + files.File("export/kick(2).wav") + "'");
    EXPECT_EQ(FileText(files.File("export/kick.wav")), "someone else's kick");
    // The partly written copy must be gone again, so a failed export leaves the folder as it was.
    EXPECT_FALSE(std::filesystem::exists(files.File("export/kick(2).wav")));
}

TEST(OscillatorSampleSaving, ExportWithoutAFolderLeavesASamplePlayersFileAlone)
{
    SamplerFiles files;
    WriteSamplerWav(files.File("snare.flac"), 1, 48000, SamplerRamp(200));
    const std::string before = FileText(files.File("snare.flac"));
    auto player = std::make_shared<SamplePlayer>(String("Snare"));
    player->LoadSample(SavingPath(files.File("snare.flac")));
    ElementIOContext context;
    // Copying is requested but no destination folder is set. The player must keep its path, leave
    // the file's bytes as they were and create no snare.flac.wav, the name a forced WAV copy would
    // take.
    context.copyReferencedFiles = true;
    EXPECT_EQ(SaveOscillator(*player, context), files.File("snare.flac"));
    EXPECT_EQ(FileText(files.File("snare.flac")), before);
    EXPECT_FALSE(std::filesystem::exists(files.File("snare.flac.wav")));
}
} // namespace
} // namespace vyr
