// End to end: the editor of a multi-point envelope that shapes a keygroup's gain takes an ".env" file of
// three points; the plug-in state saved afterwards, rendered through the headless host, holds the note at
// the same level in the middle of each step as a state whose three steps were set through the envelope's
// step parameters.
#include "EditorTestSupport.h"
#include "EnvelopeFileTestSupport.h"
#include "HeadlessHostRun.h"
#include "Integration/HostOutputFiles.h"
#include "Tessorin/Tessorin.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeView.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewContent.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>

namespace tzr
{
namespace
{
constexpr double kRate = 48000.0;
/** The note starts 20 ticks of 480 in at 120 beats a minute. */
constexpr double kNoteStart = 20.0 / 480.0 * 0.5;
/** Three steps of the file: one beat (0.5 s) to 1, one to 0.5, the last of 1/16 beat to 0.25. */
constexpr float kLevels[] = {1.0f, 0.5f, 0.25f};
constexpr double kSeconds[] = {0.5, 0.5, 0.0625 * 0.5};

/** The demo state with a multi-point envelope as the keygroup's amplifier envelope, playing a steady sine
    from memory (the demo's noise differs from render to render). */
std::string EnvelopeState(const std::string& samplePath)
{
    std::string xml = test::DemoStateWithSample(samplePath);
    const std::size_t envelope = xml.find("<DAHDSR");
    EXPECT_NE(envelope, std::string::npos);
    xml.replace(envelope, xml.find("/>", envelope) + 2 - envelope, "<MultiEnvelope Name=\"Amp. Env\"/>");
    return xml;
}

vyr::MultiEnvelope* FindEnvelope(vyr::Element& element)
{
    if (auto* envelope = dynamic_cast<vyr::MultiEnvelope*>(&element))
        return envelope;
    for (const vyr::ElementPtr& child : element.GetOwnedChildren())
        if (vyr::MultiEnvelope* found = FindEnvelope(*child))
            return found;
    return nullptr;
}

double RmsAround(const std::vector<float>& out, double seconds)
{
    const auto centre = static_cast<std::size_t>(seconds * kRate);
    const std::size_t half = 240;
    double sum = 0.0;
    for (std::size_t n = centre - half; n < centre + half && n < out.size(); ++n)
        sum += double{out[n]} * out[n];
    return std::sqrt(sum / (2.0 * half));
}

class EnvelopeDropEndToEndTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        // A 200 Hz sine: each measuring window holds whole periods.
        const juce::File wav = folder.getChildFile("Sine.wav");
        const std::string bytes = vyr::test::Pcm16WavBytes(
            48000, 1, vyr::test::Pcm16Frames(4 * 48000, [](int f) { return 16000.0 * std::sin(2.0 * M_PI * 200.0 * f / 48000.0); }));
        ASSERT_TRUE(wav.replaceWithData(bytes.data(), bytes.size()));
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
        const std::string state = EnvelopeState(wav.getFullPathName().toStdString());
        product.setStateInformation(state.data(), static_cast<int>(state.size()));
        envelope = FindEnvelope(*product.GetEngine());
        ASSERT_NE(envelope, nullptr);
    }
    void TearDown() override { folder.deleteRecursively(); }

    std::vector<float> Render(const juce::MemoryBlock& state)
    {
        const juce::File midi = folder.getChildFile("note.mid");
        const std::string midiBytes = vyr::host::HeldNoteMidi(60);
        EXPECT_TRUE(midi.replaceWithData(midiBytes.data(), midiBytes.size()));
        const juce::File stateFile = folder.getChildFile("state" + juce::String(runs) + ".bin");
        EXPECT_TRUE(stateFile.replaceWithData(state.getData(), state.getSize()));
        const juce::File output = folder.getChildFile("out" + juce::String(runs++));
        const test::HeadlessHostRun host =
            test::RunHeadlessHost({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, midi.getFullPathName(),
                                   output.getFullPathName(), "--tail", "1.5", "--state-in", stateFile.getFullPathName()});
        EXPECT_EQ(host.status, 0) << host.output;
        return vyr::host::ReadMainOutLeft(output.getFullPathName().toStdString());
    }

    Tessorin product;
    vyr::MultiEnvelope* envelope = nullptr;
    juce::File folder = juce::File::createTempFile("vyr-envelope-drop");
    int runs = 0;
};
} // namespace

TEST_F(EnvelopeDropEndToEndTest, ADroppedPointListPlaysAsTheSameStepsSetByParameter)
{
    std::vector<test::EnvListPoint> points;
    for (int i = 0; i < 3; ++i)
        points.push_back({0.01f * static_cast<float>(i + 1), kLevels[i], 0.0f, 0});
    const std::string list = test::EnvListText(points);
    const juce::File file = folder.getChildFile("three.env");
    ASSERT_TRUE(file.replaceWithText(list));
    {
        vyr::MultiEnvelopeView view(*product.GetEngineProxy(), envelope->GetPath());
        view.setSize(400, 120);
        view.GetContent()->PathDropped({vyr::Path(vyr::String(file.getFullPathName().toRawUTF8()))}, 10, 10);
    }
    ASSERT_EQ(envelope->GetNumPoints(), 3);
    juce::MemoryBlock dropped;
    product.getStateInformation(dropped);

    // The reference: three steps whose values come through the step parameters, beats and loop as the drop
    // leaves them.
    {
        const vyr::ScopedRecursiveLock lock(envelope->GetLock());
        envelope->ClearPoints();
        for (int i = 0; i < 3; ++i)
            envelope->AddPoint(0.0f, 0.0f, 0.0f);
        envelope->SetLoopStart(0);
        envelope->SetLoopEnd(1);
        envelope->SetReleaseStep(1, false);
    }
    const auto& ids = vyr::MultiPointEnvelope::GetParameterIds();
    for (std::size_t i = 0; i < 3; ++i)
    {
        envelope->SetParameter(ids.stepTime[i], static_cast<float>(i < 2 ? 1.0 : 0.0625));
        envelope->SetParameter(ids.stepLevel[i], kLevels[i]);
    }
    envelope->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    juce::MemoryBlock reference;
    product.getStateInformation(reference);

    const std::vector<float> heard = Render(dropped);
    const std::vector<float> expected = Render(reference);

    ASSERT_FALSE(heard.empty());
    double start = kNoteStart;
    for (int step = 0; step < 3; ++step)
    {
        const double middle = start + kSeconds[step] / 2.0;
        const double a = RmsAround(heard, middle);
        const double b = RmsAround(expected, middle);
        ASSERT_GT(b, 1e-4) << "step " << step << " is heard";
        EXPECT_NEAR(20.0 * std::log10(a / b), 0.0, 0.5) << "step " << step;
        start += kSeconds[step];
    }
}
} // namespace tzr
