// The library browser's audition through a real plug-in's "/BrowserPreview": where a document's preview is
// found (the bank's ".previews", the tag library, the document itself), Ogg Vorbis previews read from a
// mounted bank, the all-sound-off and the 50 ms switch, mounting a document's bank from the sound-bank
// folders with its error under "Loading", and document paths that must not lead out of the bank.
#include "EditorTestSupport.h"
#include "LibraryBrowserTestFolder.h"

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Library/LibraryBrowser.h"

#include "BankBuilder/BankBuilder.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace tzr::test
{
namespace
{
using vyr::LibraryBrowser;
using vyr::Path;
using vyr::String;

// Both generated sounds last one second at this rate, so the value is also a frame count: the Ogg
// writer sizes its buffer with it, and the reader test expects exactly this many frames.
constexpr int kPreviewTestRate = 48000;

/** One second of a sine at 0.5 as Ogg Vorbis, written by libsndfile. */
std::string PreviewTestOggBytes(const std::filesystem::path& scratch, double hertz)
{
    // The encoder writes to a real file in the scratch folder, which is then read back as bytes. A
    // second call with the same folder overwrites the file.
    const std::filesystem::path file = scratch / "preview-sine.ogg";
    SF_INFO info{};
    info.samplerate = kPreviewTestRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
    // The empty string is the failure signal. SetUp asserts on it, so a libsndfile without Vorbis
    // support stops the test there instead of building banks with empty previews.
    if (handle == nullptr)
        return {};
    std::vector<float> samples(kPreviewTestRate);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(
                                std::sin(2.0 * M_PI * hertz * static_cast<double>(i) / kPreviewTestRate));
    sf_writef_float(handle, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing comes before reading, because the encoder still holds back its last pages until then
    // and an earlier read would give a cut-off stream.
    sf_close(handle);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 300 Hz mono sine with a peak of 16000, about 0.49 of 16-bit full scale. It serves as a
// document that is itself a sample.
std::string PreviewTestWavBytes()
{
    return vyr::test::Pcm16WavBytes(
        kPreviewTestRate, 1,
        vyr::test::Pcm16Frames(kPreviewTestRate, [](int f)
                               { return 16000.0 * std::sin(2.0 * M_PI * 300.0 * f / kPreviewTestRate); }));
}

// Keeps the texts of each reported error as copies, so they can be compared after the error object
// is gone. Context and detail of one error share the same index.
class PreviewTestErrors : public vyr::ErrorListener
{
  public:
    void ErrorReported(vyr::Error* error) override
    {
        contexts.push_back(error->GetContext().ToStdString());
        details.push_back(error->GetDetail().ToStdString());
    }
    std::vector<std::string> contexts;
    std::vector<std::string> details;
};

// Gives every test its own banks on disk and a plug-in prepared for rendering. PvBank.vyf and
// TagLibrary.vyf start out mounted; PvOther.vyf only lies in the search folder, and tests rely on
// it being unmounted at the start.
class LibraryBrowserPreviewTest : public LibraryBrowserTestFolder
{
  protected:
    void SetUp() override
    {
        OpenTestFolder("vyr-browser-preview");
        product->prepareToPlay(kEditorRate, kEditorBlock);
        proxy = product->GetEngineProxy();
        ASSERT_NE(proxy, nullptr);

        ogg = PreviewTestOggBytes(scratch, 440.0);
        ASSERT_FALSE(ogg.empty()) << "libsndfile writes Ogg Vorbis";
        std::filesystem::create_directories(scratch / "Banks");
        std::filesystem::create_directories(scratch / "Library");
        // Each entry sets up one case. "Grand.tzrp" swaps its extension for ".ogg", while
        // "Grand.Piano Layer" keeps its full name and gets ".ogg" appended, so the two previews do
        // not collide. "Nothing.tzrp" has no preview, and "Warm.wav" is its own.
        vyr::test::WriteBank(juce::File((scratch / "Banks" / "PvBank.vyf").string()),
                             {{"Keys/Grand.tzrp", "<Program/>"},
                              {".previews/Keys/Grand.ogg", ogg},
                              {"Keys/Grand.Piano Layer", "<Program/>"},
                              {".previews/Keys/Grand.Piano Layer.ogg", ogg},
                              {"Keys/Nothing.tzrp", "<Program/>"},
                              {"Pads/Warm.wav", PreviewTestWavBytes()}});
        // Has the same document name as PvBank.vyf but no ".previews" of its own, so a preview for
        // it can only come from the tag library.
        vyr::test::WriteBank(juce::File((scratch / "Banks" / "PvOther.vyf").string()),
                             {{"Keys/Grand.tzrp", "<Program/>"}});
        // The bank's name, with its "$", is a folder here: "$PvOther.vyf/Keys/Grand.tzrp" is
        // looked up as "previews/$PvOther.vyf/Keys/Grand.ogg".
        vyr::test::WriteBank(juce::File((scratch / "Library" / "TagLibrary.vyf").string()),
                             {{"previews/$PvOther.vyf/Keys/Grand.ogg", ogg}});
        // Only "Banks" is registered as a search folder. "Library" is not, so the tag library is
        // mounted below by its full path.
        vyr::SearchPaths::WriteEntries(
            "SoundBanksFolders",
            {vyr::SearchPaths::Entry(Path(String((scratch / "Banks").string())), false, true, false, false)});
        ASSERT_TRUE(Path(String((scratch / "Banks" / "PvBank.vyf").string())).Mount(true));
        ASSERT_TRUE(Path(String((scratch / "Library" / "TagLibrary.vyf").string())).Mount(true));
        const std::shared_ptr<vyr::Volume> library =
            vyr::VFSHolder::GetInstance()->GetVolumeByName("TagLibrary.vyf");
        ASSERT_NE(library, nullptr);
        // Volumes are found by name alone, so a tag library of the same name from elsewhere could
        // answer. rfind from position 0 is a prefix test: the base path has to begin with the
        // scratch folder.
        ASSERT_TRUE(library->GetBasePath().ToString().ToStdString().rfind(scratch.string(), 0) == 0)
            << "the test's own tag library volume";
    }

    void TearDown() override
    {
        // The condition is never true, so this pumps for the full 80 ms. That outlasts the 50 ms
        // delay, and a pending switch runs before the folder is closed.
        PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(80));
        CloseTestFolder();
    }

    // Looks the element up anew on each call and dereferences the cast unchecked, so it may only
    // be used while the plug-in lives.
    vyr::SamplePlayback& Preview()
    {
        return *dynamic_cast<vyr::SamplePlayback*>(proxy->getElement(String("/BrowserPreview")));
    }
    vyr::SamplePlayer& Player() { return *dynamic_cast<vyr::SamplePlayer*>(Preview().GetSamplePlayer()); }
    std::string SamplePath() { return Preview().GetSamplePath().ToStdString(); }

    /** The loudest output sample over the blocks. */
    float RenderPreviewBlocks(int blocks)
    {
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i)
        {
            // A fresh, cleared buffer and no MIDI for each block, so whatever is measured was
            // produced by the plug-in itself.
            juce::AudioBuffer<float> buffer(product->getTotalNumOutputChannels(), kEditorBlock);
            buffer.clear();
            juce::MidiBuffer midi;
            product->processBlock(buffer, midi);
            peak = std::max(peak, buffer.getMagnitude(0, 0, kEditorBlock));
        }
        return peak;
    }

    // The path changes in a deferred step that needs the message loop, so this pumps messages
    // until it matches or one second has passed. No audio is rendered meanwhile.
    bool WaitForSamplePath(const std::string& expected)
    {
        return PumpEditorMessagesUntil([&] { return SamplePath() == expected; },
                                       std::chrono::milliseconds(1000));
    }

    std::string ogg;
    // Obtained from the plug-in and valid only as long as it; a test that destroys the plug-in
    // early has to clear this too.
    vyr::EngineProxy* proxy = nullptr;
};

TEST_F(LibraryBrowserPreviewTest, OggPreviewsOpenThroughTheSampleReaders)
{
    const std::shared_ptr<vyr::SampleReader> reader =
        Path(String("$PvBank.vyf/.previews/Keys/Grand.ogg")).CreateSampleReader();
    ASSERT_NE(reader, nullptr);
    const vyr::SampleInfo info = reader->ReadInfo();
    // Vorbis codes in blocks, but the stream stores its end position, so the exact length of 48000
    // is expected without padding.
    EXPECT_EQ(info.frames, static_cast<std::uint32_t>(kPreviewTestRate));
    EXPECT_EQ(info.channels, 1u);
}

TEST_F(LibraryBrowserPreviewTest, FindsEachDocumentsPreviewWhereItLies)
{
    struct Case
    {
        const char* document;
        const char* audition;
    };
    // Paths are compared as text, so the double slash after the bank name is part of the expected
    // result for previews from ".previews". A document that is its own preview keeps its path
    // unchanged.
    const Case cases[] = {
        {"$PvBank.vyf/Keys/Grand.tzrp", "$PvBank.vyf//.previews/Keys/Grand.ogg"},
        {"$PvBank.vyf/Keys/Grand.Piano Layer", "$PvBank.vyf//.previews/Keys/Grand.Piano Layer.ogg"},
        {"$PvBank.vyf/Pads/Warm.wav", "$PvBank.vyf/Pads/Warm.wav"},
        {"$PvOther.vyf/Keys/Grand.tzrp", "$TagLibrary.vyf/previews/$PvOther.vyf/Keys/Grand.ogg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.document);
        // Nothing plays: the sample is loaded at once and not started.
        EXPECT_TRUE(LibraryBrowser::handlePreview(*proxy, Path(String(c.document)), false));
        EXPECT_EQ(SamplePath(), c.audition);
        EXPECT_TRUE(Player().IsReady());
        EXPECT_FALSE(Preview().IsPlaying());
    }
    // The tag library's preview needed no mount of the bank.
    EXPECT_EQ(vyr::VFSHolder::GetInstance()->GetVolumeByName("PvOther.vyf"), nullptr);
}

TEST_F(LibraryBrowserPreviewTest, PlaysRestartsWithoutReloadingAndSilencesBeforeASwitch)
{
    const Path grand(String("$PvBank.vyf/Keys/Grand.tzrp"));
    ASSERT_TRUE(LibraryBrowser::handlePreview(*proxy, grand, true));
    ASSERT_TRUE(WaitForSamplePath("$PvBank.vyf//.previews/Keys/Grand.ogg"));
    // The source sine peaks at 0.5; a threshold of 0.2 leaves room for level changes on the way to
    // the output.
    EXPECT_GT(RenderPreviewBlocks(20), 0.2f) << "the Ogg preview sounds";
    const double far = Player().GetPlayPosition();
    EXPECT_GT(far, 3000.0);
    vyr::SampleRef* loaded = Player().GetSample();

    // The same document again: it starts over, from the same loaded sample.
    ASSERT_TRUE(LibraryBrowser::handlePreview(*proxy, grand, true));
    RenderPreviewBlocks(2);
    // After a restart, 2 blocks against the earlier 20 put the position near a tenth of the old
    // one. Without a restart it would lie beyond it.
    EXPECT_LT(Player().GetPlayPosition(), far / 2);
    // The same pointer shows that the sample was not loaded again.
    EXPECT_EQ(Player().GetSample(), loaded);

    // A switch while it plays: the all-sound-off silences it at once, the new sample comes 50 ms later.
    ASSERT_TRUE(LibraryBrowser::handlePreview(*proxy, Path(String("$PvBank.vyf/Pads/Warm.wav")), false));
    EXPECT_EQ(SamplePath(), "$PvBank.vyf//.previews/Keys/Grand.ogg");
    // Six blocks let the fade pass before the next two are measured. Rendering pumps no messages,
    // so the old path must still stand afterwards.
    RenderPreviewBlocks(6);
    EXPECT_LT(RenderPreviewBlocks(2), 1e-4f) << "faded by controller 120";
    EXPECT_EQ(SamplePath(), "$PvBank.vyf//.previews/Keys/Grand.ogg");
    EXPECT_TRUE(WaitForSamplePath("$PvBank.vyf/Pads/Warm.wav"));
}

TEST_F(LibraryBrowserPreviewTest, NothingToHearStopsAndEmptiesThePreview)
{
    ASSERT_TRUE(LibraryBrowser::handlePreview(*proxy, Path(String("$PvBank.vyf/Keys/Grand.tzrp")), true));
    ASSERT_TRUE(WaitForSamplePath("$PvBank.vyf//.previews/Keys/Grand.ogg"));
    EXPECT_GT(RenderPreviewBlocks(10), 0.2f);

    // The result is false because there is nothing to hear, yet the call still stops the playing
    // preview and schedules its emptying.
    EXPECT_FALSE(LibraryBrowser::handlePreview(*proxy, Path(String("$PvBank.vyf/Keys/Nothing.tzrp")), true));
    EXPECT_EQ(SamplePath(), "$PvBank.vyf//.previews/Keys/Grand.ogg") << "emptied only after the delay";
    RenderPreviewBlocks(8);
    EXPECT_TRUE(WaitForSamplePath(""));
    EXPECT_FALSE(Player().IsReady());
}

TEST_F(LibraryBrowserPreviewTest, MountsTheBankOfADocumentOrReportsItUnderLoading)
{
    PreviewTestErrors errors;
    proxy->AddErrorListener(&errors);
    EXPECT_TRUE(LibraryBrowser::MountVolumeOfPath(*proxy, Path(String("$PvBank.vyf/Keys/Grand.tzrp")), true));
    // A path without "/" names its bank with the whole text.
    EXPECT_TRUE(LibraryBrowser::MountVolumeOfPath(*proxy, Path(String("$PvOther.vyf")), true));
    // The bank was found by name in the search folder and mounted on demand.
    EXPECT_NE(vyr::VFSHolder::GetInstance()->GetVolumeByName("PvOther.vyf"), nullptr);
    EXPECT_TRUE(errors.contexts.empty());

    EXPECT_FALSE(
        LibraryBrowser::MountVolumeOfPath(*proxy, Path(String("$PvMissing.vyf/Keys/A.tzrp")), false));
    EXPECT_TRUE(errors.contexts.empty()) << "silent without report";
    EXPECT_FALSE(LibraryBrowser::MountVolumeOfPath(*proxy, Path(String("$PvMissing.vyf/Keys/A.tzrp")), true));
    // Exactly one entry: the call before, made without reporting, added none.
    ASSERT_EQ(errors.contexts.size(), 1u);
    EXPECT_EQ(errors.contexts[0], "Loading");
    EXPECT_EQ(errors.details[0], "Unable to mount the Volume named 'PvMissing.vyf' (File not found)");
    proxy->RemoveErrorListener(&errors);
}

TEST_F(LibraryBrowserPreviewTest, DocumentPathsThatLeaveTheBankAreRefused)
{
    // A file beside the banks folder that a climbing path would reach.
    vyr::test::WriteBank(juce::File((scratch / "Outside.vyf").string()), {{"Keys/Grand.tzrp", "<Program/>"}});
    std::filesystem::create_directories(scratch / "Banks" / "sub");
    PreviewTestErrors errors;
    proxy->AddErrorListener(&errors);
    for (const char* document : {"$PvBank.vyf/../PvBank.vyf/Pads/Warm.wav", "$PvBank.vyf/Pads/./Warm.wav",
                                 "$PvBank.vyf//Pads/Warm.wav", "$../Outside.vyf/Keys/Grand.tzrp", "$..", "$.",
                                 "$", "", "Pads/Warm.wav", "/etc/hostname"})
    {
        SCOPED_TRACE(document);
        EXPECT_FALSE(LibraryBrowser::handlePreview(*proxy, Path(String(document)), true));
        EXPECT_EQ(SamplePath(), "");
        // Some of these paths name a bank that is already mounted, so a true result is allowed.
        // What must not happen is success without a volume behind it.
        EXPECT_FALSE(LibraryBrowser::MountVolumeOfPath(*proxy, Path(String(document)), true) &&
                     Path(String(document)).GetVolume() == nullptr);
    }
    EXPECT_EQ(vyr::VFSHolder::GetInstance()->GetVolumeByName("Outside.vyf"), nullptr);
    // Refused paths stay silent even though reporting was asked for.
    EXPECT_TRUE(errors.contexts.empty());
    proxy->RemoveErrorListener(&errors);
}

TEST_F(LibraryBrowserPreviewTest, ASwitchSurvivesThePluginClosingWithinTheDelay)
{
    ASSERT_TRUE(LibraryBrowser::handlePreview(*proxy, Path(String("$PvBank.vyf/Keys/Grand.tzrp")), true));
    ASSERT_TRUE(WaitForSamplePath("$PvBank.vyf//.previews/Keys/Grand.ogg"));
    RenderPreviewBlocks(4);
    ASSERT_TRUE(LibraryBrowser::handlePreview(*proxy, Path(String("$PvBank.vyf/Pads/Warm.wav")), true));
    // Follows at once, so two switches are waiting when the plug-in is destroyed.
    ASSERT_FALSE(LibraryBrowser::handlePreview(*proxy, Path(String("$PvBank.vyf/Keys/Nothing.tzrp")), true));
    product.reset();
    proxy = nullptr;
    // The deferred steps find the preview gone and do nothing.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(150));
}

TEST(LibraryBrowserPreviewWithoutElement, AnswersWithoutAuditioning)
{
    const auto engine = std::make_shared<vyr::Engine>();
    vyr::EngineProxy bare(nullptr, engine.get(), false);
    // Precondition of the test: this engine has no preview element.
    ASSERT_EQ(bare.getElement(String("/BrowserPreview")), nullptr);
    EXPECT_FALSE(LibraryBrowser::handlePreview(bare, Path(String("$NoSuchBank.vyf/Keys/A.tzrp")), true));
    EXPECT_FALSE(LibraryBrowser::handlePreview(bare, Path(String("$../x")), true));
    // Pumps past the delay while the engine and proxy still exist, so any step left waiting would
    // run inside this test.
    PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(80));
}
} // namespace
} // namespace tzr::test
