// A sample edited in the product and saved from the editor, heard through the headless host: a WAV at
// -6 dBFS, normalised in place and saved with questions allowed (the double answers OK), is replaced through
// a file written aside, and the state saved then renders 6 dB louder than before the edit. A host's state
// save asks nothing and leaves the file alone.
#include "EditorTestSupport.h"
#include "HeadlessHostRun.h"
#include "Integration/HostOutputFiles.h"
#include "support/SignalMeasures.h"
#include "support/WavBytes.h"

#include "Tessorin/Tessorin.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/SampleEditorTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace tzr
{
namespace
{
constexpr int kEditFrames = 48000;


/** The player of that sample (the product's audition player has none). */
vyr::SamplePlayer* FindPlayer(vyr::Element& element, const juce::File& sample)
{
    auto* player = dynamic_cast<vyr::SamplePlayer*>(&element);
    if (player != nullptr && juce::String(player->GetSamplePath().CStr()) == sample.getFullPathName())
        return player;
    for (const vyr::ElementPtr& child : element.GetOwnedChildren())
        if (vyr::SamplePlayer* found = FindPlayer(*child, sample))
            return found;
    return nullptr;
}

ino_t InodeOf(const juce::File& file)
{
    struct stat status{};
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : 0;
}

class SampleEditEndToEndTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    /** The peak of the main output's left channel with middle C held, through the headless host. */
    float HostPeak(const juce::MemoryBlock& state)
    {
        const juce::File midi = folder.getChildFile("note.mid");
        const std::string midiBytes = vyr::host::HeldNoteMidi(60);
        EXPECT_TRUE(midi.replaceWithData(midiBytes.data(), midiBytes.size()));
        const juce::File stateFile = folder.getChildFile("state.xml");
        EXPECT_TRUE(stateFile.replaceWithData(state.getData(), state.getSize()));
        const juce::File output = folder.getChildFile("out" + juce::String(runs++));
        const test::HeadlessHostRun host =
            test::RunHeadlessHost({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, midi.getFullPathName(),
                                   output.getFullPathName(), "--tail", "0.2", "--state-in", stateFile.getFullPathName()});
        EXPECT_EQ(host.status, 0) << host.output;
        const std::vector<float> left = vyr::host::ReadMainOutLeft(output.getFullPathName().toStdString());
        return vyr::test::PeakBetween(left, 0, left.size());
    }

    juce::File folder = juce::File::createTempFile("vyr-sample-edit");
    int runs = 0;
};
} // namespace

TEST_F(SampleEditEndToEndTest, ANormalisedSampleSavedFromTheEditorRendersSixDecibelsLouder)
{
    const juce::File wav = folder.getChildFile("Half.wav");
    const std::string bytes = vyr::test::Pcm16WavBytes(
        48000, 1, vyr::test::Pcm16Frames(kEditFrames, [](int f) { return 16384.0 * std::sin(2.0 * M_PI * 220.0 * f / 48000.0); }));
    ASSERT_TRUE(wav.replaceWithData(bytes.data(), bytes.size()));
    const std::string state = test::DemoStateWithSample(wav.getFullPathName().toStdString());
    const float before = HostPeak(juce::MemoryBlock(state.data(), state.size()));
    ASSERT_GT(before, 0.01f);

    Tessorin product;
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    product.setStateInformation(state.data(), static_cast<int>(state.size()));
    vyr::SamplePlayer* player = FindPlayer(*product.GetEngine(), wav);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(test::PumpEditorMessagesUntil([player] { return player->IsSampleLoaded(); }));
    vyr::SampleRef& sample = *player->GetSample();
    ASSERT_TRUE(vyr::SampleEditor::GetInstance().ApplyOperation(sample, vyr::SampleEditor::Normalize, 0, kEditFrames));

    // A host's save asks nothing and leaves the file as it was.
    vyr::test::sampleeditor::ScriptedQuestions questions;
    questions.script = {"ok"};
    juce::MemoryBlock hostState;
    product.getStateInformation(hostState);
    EXPECT_TRUE(questions.asked.empty());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE(wav.loadFileAsData(onDisk));
    EXPECT_EQ(onDisk, juce::MemoryBlock(bytes.data(), bytes.size()));

    // The editor's save of the program asks, and OK writes the file aside and moves it over the old one.
    const ino_t oldInode = InodeOf(wav);
    vyr::Element* program = player->FindAncestorOfType(vyr::String("Program"));
    ASSERT_NE(program, nullptr);
    vyr::ElementIOContext context;
    context.mayAskUser = true;
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewElement("Root"));
    program->SaveState(document.FirstChildElement(), context);
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(InodeOf(wav), oldInode) << "replaced by a file written beside it";
    EXPECT_FALSE(vyr::SampleEditor::GetInstance().HasModifications(sample));
    EXPECT_FALSE(folder.findChildFiles(juce::File::findFiles, false, "*").isEmpty());
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        EXPECT_FALSE(file.getFileName().contains("Half.wav.")) << "no file left aside: " << file.getFileName();

    juce::MemoryBlock savedState;
    product.getStateInformation(savedState);
    const float after = HostPeak(savedState);
    EXPECT_NEAR(20.0 * std::log10(after / before), 6.0, 0.1);
}
} // namespace tzr
