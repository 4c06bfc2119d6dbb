// The sample player in documents: its "PlaybackOptions", the sample path written relative and read back,
// the fallbacks that find a moved or renamed sample file, the interpolation upgrade, and a missing sample
// reported through the engine's error queue.
#include "SamplePlayerTestSupport.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace
{
using vyr::ElementIOContext;
using vyr::ElementLoadContext;
using vyr::Path;
using vyr::SampleLoop;
using vyr::SamplePlaybackOptions;
using vyr::SamplePlayer;
using vyr::String;
using vyr::test::sampler::SamplerFiles;
using vyr::test::sampler::SamplerRamp;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::WriteSamplerWav;

/** The player's element as SaveState writes it under a fresh document's root. */
struct SamplerSaved
{
    // SaveState appends the player's element under root, so the first child is what it wrote, or
    // null if it wrote nothing.
    SamplerSaved(SamplePlayer& player, ElementIOContext& context)
    {
        root = document.NewElement("Root");
        document.InsertEndChild(root);
        player.SaveState(root, context);
        element = root->FirstChildElement();
    }
    // Owns the nodes that root and element point to, so both pointers are good only as long as
    // this object lives.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = nullptr;
    tinyxml2::XMLElement* element = nullptr;
};

// Null stands both for a missing element and for one without options, so a caller can test the
// result directly for "nothing written".
const tinyxml2::XMLElement* SamplerOptionsOf(const tinyxml2::XMLElement* element)
{
    return element != nullptr ? element->FirstChildElement("PlaybackOptions") : nullptr;
}

TEST(SamplePlayerXml, OptionsWithoutALoopReadBackWithoutOne)
{
    tinyxml2::XMLDocument document;
    document.Parse("<SamplePlayer><PlaybackOptions Start=\"100\" Stop=\"-1\" PlayDirection=\"0\"/></SamplePlayer>");
    SamplePlayer player;
    player.ReadPlaybackOptions(document.RootElement());
    // Reading explicit options detaches the player from the ones its sample supplies, which is
    // also why the unforced write below still produces them.
    EXPECT_FALSE(player.OptionsFollowSample());
    EXPECT_EQ(player.GetPlaybackOptions().start, 100u);
    EXPECT_EQ(player.GetPlaybackOptions().stop, -1);
    EXPECT_FALSE(player.GetPlaybackOptions().loopEnabled);
    // The parsed text has no PlayRelease: a missing attribute reads as 1, and the writer in turn
    // leaves a 1 out. The crossfade test covers the 0, which is written.
    EXPECT_EQ(player.GetPlaybackOptions().playRelease, 1);

    tinyxml2::XMLDocument written;
    tinyxml2::XMLElement* node = written.NewElement("SamplePlayer");
    written.InsertEndChild(node);
    player.WritePlaybackOptions(node, false);
    const tinyxml2::XMLElement* options = SamplerOptionsOf(node);
    ASSERT_NE(options, nullptr);
    EXPECT_STREQ(options->Attribute("Start"), "100");
    EXPECT_STREQ(options->Attribute("Stop"), "-1");
    EXPECT_STREQ(options->Attribute("PlayDirection"), "0");
    EXPECT_EQ(options->Attribute("PlayRelease"), nullptr);
    EXPECT_EQ(options->FirstChildElement("Loop"), nullptr);
}

// Asks for 5000 crossfade frames on a loop from 1000 to 3000 and expects 1000 in the document.
// That number equals both the frames ahead of the loop's start and half of its 2000-frame span, so
// this case alone does not tell the two limits apart.
TEST(SamplePlayerXml, ACrossfadeIsWrittenNoLongerThanItsLoopAllows)
{
    SamplePlayer player;
    SamplePlaybackOptions options(0, 0);
    options.loopEnabled = true;
    options.playRelease = 0;
    options.loop = SampleLoop(SampleLoop::Alternate, 1000, 3000);
    options.loop.crossfadeEnabled = true;
    options.loop.SetCrossfadeLength(5000, true);
    player.SetPlaybackOptions(options);
    tinyxml2::XMLDocument written;
    // Never inserted into the tree, yet its memory still belongs to the document, so the document
    // has to outlive the reader's use of the node below.
    tinyxml2::XMLElement* node = written.NewElement("SamplePlayer");
    player.WritePlaybackOptions(node, false);
    const tinyxml2::XMLElement* loop = SamplerOptionsOf(node)->FirstChildElement("Loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_STREQ(SamplerOptionsOf(node)->Attribute("PlayRelease"), "0");
    EXPECT_EQ(loop->UnsignedAttribute("Start"), 1000u);
    EXPECT_EQ(loop->UnsignedAttribute("End"), 3000u);
    EXPECT_EQ(loop->IntAttribute("Type"), 1);
    EXPECT_EQ(loop->FirstChildElement("CrossFade")->UnsignedAttribute("Length"), 1000u);

    SamplePlayer reader;
    reader.ReadPlaybackOptions(node);
    EXPECT_TRUE(reader.GetPlaybackOptions().loopEnabled);
    EXPECT_EQ(reader.GetPlaybackOptions().loop.type, SampleLoop::Alternate);
    EXPECT_EQ(reader.GetPlaybackOptions().loop.crossfadeLength, 1000u);
    // No line here sets a midpoint gain; the value checked is the one a loop has when nobody
    // chooses one.
    EXPECT_FLOAT_EQ(reader.GetPlaybackOptions().loop.crossfadeMidpointGain, 0.6666f);
}

// The ramp file carries no loop and the test sets no options, so the player still follows its
// sample. Each pass saves into a fresh document, and the options must be present exactly when
// force is true.
TEST(SamplePlayerXml, OptionsThatFollowTheFileAreWrittenOnlyWhenForced)
{
    SamplerRig s;
    s.LoadWav("ramp.wav", 48000, SamplerRamp(1000));
    for (const bool force : {false, true})
    {
        ElementIOContext context;
        context.writePlaybackOptions = force;
        SamplerSaved saved(*s.player, context);
        EXPECT_EQ(SamplerOptionsOf(saved.element) != nullptr, force);
    }
}

TEST(SamplePlayerXml, ARelativePathRoundTripsThroughItsDocumentsFolder)
{
    SamplerRig s;
    // The WAV writer opens its file with an ofstream, which creates no folders, so the subfolder
    // has to exist first.
    s.folder.Child("sounds").createDirectory();
    WriteSamplerWav(s.File("sounds/ramp.wav"), 1, 48000, SamplerRamp(1000));
    s.player->LoadSample(Path(String(s.File("sounds/ramp.wav").c_str())));
    s.player->SetParameter(SamplePlayer::GetInterpolationModeId(), std::int32_t{2});
    ElementIOContext save;
    save.makePathsRelative = true;
    // No program.xml is ever created: only its path matters, as the place the sample path is made
    // relative to. Loading passes the same folder as baseFolder.
    save.referencePath = Path(String(s.File("program.xml").c_str()));
    SamplerSaved saved(*s.player, save);
    const std::string written = saved.element->Attribute("SamplePath");
    // The temporary folder's full path must not appear anywhere in the written value, otherwise
    // the document could not move along with its samples.
    EXPECT_EQ(written.find(s.folder.GetFile().getFullPathName().toStdString()), std::string::npos) << written;
    EXPECT_STREQ(saved.element->Attribute("SamplePurged"), "0");

    SamplePlayer loaded;
    ElementLoadContext load;
    load.baseFolder = Path(String(s.folder.GetFile().getFullPathName().toRawUTF8()));
    ASSERT_TRUE(loaded.LoadState(saved.element, load, vyr::DocumentFormat::current));
    EXPECT_TRUE(loaded.IsReady());
    EXPECT_EQ(loaded.GetSamplePathValue(), Path(String(s.File("sounds/ramp.wav").c_str())));
    EXPECT_EQ(loaded.GetInterpolationMode(), 2);
}

// The document names x.snd, which no case creates. The cases expect x.aif and x.aif.aif to win
// over x.flac, and x.wav over x.aif; none of them ranks x.aif against x.aif.aif. Each file holds
// WAV data whatever its extension, so only the names decide.
TEST(SamplePlayerXml, MissingFilesFallBackToNamesakesWithOtherExtensions)
{
    struct Case
    {
        std::vector<const char*> present;
        const char* found;
    };
    for (const Case& test : {Case{{"x.flac"}, "x.flac"}, Case{{"x.flac", "x.aif"}, "x.aif"},
                             Case{{"x.aif.aif", "x.flac"}, "x.aif.aif"}, Case{{"x.wav", "x.aif"}, "x.wav"}})
    {
        SCOPED_TRACE(test.found);
        // A new folder for each case, so files from an earlier case cannot satisfy the search.
        SamplerFiles files;
        for (const char* name : test.present)
            WriteSamplerWav(files.File(name), 1, 48000, SamplerRamp(100));
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* node = document.NewElement("SamplePlayer");
        node->SetAttribute("SamplePath", files.File("x.snd").c_str());
        SamplePlayer player;
        player.LoadState(node, ElementLoadContext(), vyr::DocumentFormat::current);
        EXPECT_TRUE(player.IsReady());
        EXPECT_EQ(player.GetSamplePathValue(), Path(String(files.File(test.found).c_str())));
    }
}

// The document asks for volume RZ_SamplerBank while the test mounts SamplerBank. The player must
// then hold the path that resolved, not the one it was given.
TEST(SamplePlayerXml, ARenamedBankVolumeIsFoundWithoutItsPrefix)
{
    SamplerFiles files;
    WriteSamplerWav(files.File("x.wav"), 1, 48000, SamplerRamp(100));
    // Declared after files, so it is destroyed first, while the folder it points at is still held.
    vyr::test::ScopedMount bank(std::make_shared<vyr::NativeFS>(
        "SamplerBank", Path(String(files.folder.GetFile().getFullPathName().toRawUTF8())), vyr::Volume::MediaFixedDisk));
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("SamplePlayer");
    node->SetAttribute("SamplePath", "$RZ_SamplerBank/x.wav");
    node->SetAttribute("InterpolationMode", 1);
    SamplePlayer player;
    ElementLoadContext context;
    context.upgradeInterpolation = true;
    player.LoadState(node, context, vyr::DocumentFormat::current);
    EXPECT_TRUE(player.IsReady());
    EXPECT_EQ(player.GetSamplePathValue(), Path("$SamplerBank/x.wav"));
    EXPECT_EQ(player.GetInterpolationMode(), 2) << "the load asked for the interpolation upgrade";
}

/** Collects the errors the engine delivers. */
class SamplerErrorCollector : public vyr::ErrorListener
{
  public:
    // Copies the texts instead of keeping the pointer, so nothing depends on how long the error
    // lives. Entry i of both lists describes the same error.
    void ErrorReported(vyr::Error* error) override
    {
        contexts.push_back(error->GetContext().ToStdString());
        details.push_back(error->GetDetail().ToStdString());
    }
    std::vector<std::string> contexts;
    std::vector<std::string> details;
};

TEST(SamplePlayerXml, AMissingSampleIsReportedAndStaysSilent)
{
    SamplerRig s;
    SamplerErrorCollector errors;
    s.rig.engine->AddErrorListener(&errors);
    const std::string missing = s.File("gone.wav");
    s.player->LoadSample(Path(String(missing.c_str())));
    // Delivers the queued errors to the listeners, so the collector has to be registered before
    // this call.
    s.rig.engine->UpdateErrors();
    // Comes before the ASSERT, which leaves the test when it fails: the engine must not keep a
    // pointer to the local collector.
    s.rig.engine->RemoveErrorListener(&errors);
    ASSERT_EQ(errors.contexts.size(), 1u);
    EXPECT_EQ(errors.contexts[0], "Sample Not Found");
    EXPECT_EQ(errors.details[0], "Couldn't load the file '" + missing + "'");
    EXPECT_FALSE(s.player->IsReady());
    s.Play(60, 0.02);
    // Compared with exactly zero: a note on a player without a sample may add nothing at all to
    // the output.
    EXPECT_EQ(vyr::test::instrument::Peak(s.rig.out, 0), 0.0f);
}
} // namespace
