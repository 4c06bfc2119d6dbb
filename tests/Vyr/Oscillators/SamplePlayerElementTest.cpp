// The sample player as an element: its parameters in the fixed registration order, its factory entry and
// generic ids, purging, a sample installed over another, and the sample path of the older sampler's
// documents.
#include "SamplePlayerTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/MinBlepGenerator.h"
#include "Vyr/Samples/SampleRef.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <iterator>
#include <vector>

namespace
{
using vyr::Path;
using vyr::SampleBasedOscillator;
using vyr::SamplePlayer;
using vyr::String;
using vyr::test::sampler::SamplerRamp;
using vyr::test::sampler::SamplerRig;

// The ids are pinned in two steps: the first against the last id of the band-limited oscillator,
// then each of the others by its distance from the first. A parameter registered in between, or
// two swapped, moves at least one id and fails here.
TEST(SamplePlayerElement, RegistrationPinsTheParameterOrderAndFillsTheFactory)
{
    // Registers the types first, so that the factory lookup by "SamplePlayer" below has an entry
    // to find. That key is not the display type, which is "Sample".
    vyr::RegisterOscillatorElementTypes();
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(String("SamplePlayer"));
    auto* player = dynamic_cast<SamplePlayer*>(made.get());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(String(player->GetDisplayType()), "Sample");

    // Right after the band-limited oscillator's; ids follow registration order and must never move.
    const vyr::ParameterId order[] = {SampleBasedOscillator::GetSamplePathId(),
                                      SampleBasedOscillator::GetSampleStartMillisecondId(),
                                      SamplePlayer::GetSampleStartId(), SamplePlayer::GetInterpolationModeId(),
                                      SamplePlayer::GetAllowStreamingId(), SamplePlayer::GetReverseId()};
    // Paired by index with the ids above, so both arrays must change together.
    const char* names[] = {"SamplePath",        "SampleStartMillisecond", "SampleStart",
                           "InterpolationMode", "AllowStreaming",         "Reverse"};
    EXPECT_EQ(order[0], vyr::MinBlepGenerator::GetParameterIds().stereoSpreadMode + 1);
    auto& registry = vyr::ParameterRegistry::Instance();
    for (std::size_t k = 0; k < std::size(order); ++k)
    {
        // With k = 5, "Reverse" must be the first id plus 5: the six ids are consecutive, without
        // a gap.
        EXPECT_EQ(order[k], order[0] + k) << names[k];
        EXPECT_EQ(registry.FindEntry(order[k])->name, names[k]);
    }
    // The generic slots do not start at the first registered parameter: 0 to 2 resolve to the
    // third to fifth ids, passing over the two inherited from SampleBasedOscillator. Slot 3 has no
    // parameter behind it, not even Reverse, and comes back unchanged.
    const auto& generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(player->ResolveParameterId(generic.GetId(0)), SamplePlayer::GetSampleStartId());
    EXPECT_EQ(player->ResolveParameterId(generic.GetId(1)), SamplePlayer::GetInterpolationModeId());
    EXPECT_EQ(player->ResolveParameterId(generic.GetId(2)), SamplePlayer::GetAllowStreamingId());
    EXPECT_EQ(player->ResolveParameterId(generic.GetId(3)), generic.GetId(3));
}

TEST(SamplePlayerElement, PurgingDropsTheSampleOnceAndKeepsThePath)
{
    SamplerRig s;
    s.LoadWav("ramp.wav", 48000, SamplerRamp(1000));
    ASSERT_TRUE(s.player->IsReady());
    // SetPurged returns whether the state changed, so the same request repeated returns false.
    EXPECT_TRUE(s.player->SetPurged(true));
    EXPECT_FALSE(s.player->SetPurged(true));
    EXPECT_FALSE(s.player->IsReady());
    EXPECT_EQ(s.player->GetNumChannels(), 1);
    // The path has to outlast the purge: SetPurged(false) below is given none, yet makes the
    // player ready again.
    EXPECT_EQ(s.player->GetSamplePathValue(), Path(String(s.File("ramp.wav").c_str())));
    EXPECT_TRUE(s.player->SetPurged(false));
    EXPECT_TRUE(s.player->IsReady());
}

TEST(SamplePlayerElement, ASampleInstalledOverAnotherLetsTheOldOneGoAsAPurgeDoes)
{
    SamplerRig s;
    s.rig.program->SetStreaming(false);
    s.LoadWav("first.wav", 48000, SamplerRamp(4000));
    vyr::test::sampler::WriteSamplerWav(s.File("second.wav"), 1, 48000, SamplerRamp(3000));
    vyr::SampleRef* first = s.player->GetSample();
    ASSERT_NE(first, nullptr);
    // The test's own hold keeps the first reference alive to be looked at.
    const Path firstPath(String(s.File("first.wav").c_str()));
    ASSERT_EQ(vyr::SampleRef::Acquire(firstPath, vyr::SampleRef::kInMemory), first);
    // Two users: the player's load and the test's Acquire, which returned the same pooled
    // reference.
    ASSERT_EQ(first->GetMemoryUsers(), 2);
    s.Play(62, 0.01);
    ASSERT_EQ(s.rig.layer->GetVoiceCount(), 1u);

    // This use is handed over with SetSample; the test itself releases only the first sample's.
    vyr::SampleRef* second =
        vyr::SampleRef::Acquire(Path(String(s.File("second.wav").c_str())), vyr::SampleRef::kInMemory);
    s.player->SetSample(second);
    EXPECT_EQ(s.player->GetSample(), second);
    // No block is rendered between SetSample and this check, so the voices must be gone by the
    // time the call returns.
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 0u) << "the voices reading the first sample are stopped";
    EXPECT_EQ(first->GetMemoryUsers(), 1) << "the player's use of the first sample is released";

    // And the second plays.
    s.Play(62, 0.01);
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), 1u);
    // Looks at the last block only, since the output also holds what the first sample played and
    // that alone could give a peak.
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, s.rig.out.size() - vyr::test::instrument::kBlockSize), 0.0f);
    // Gives back the test's own use, the one still counted above, in the mode it was acquired
    // with. The pointer must not be used after this.
    vyr::SampleRef::Release(first, vyr::SampleRef::kInMemory);
}

TEST(SamplePlayerElement, AnOlderDocumentsFolderAtTheRootNamesAVolume)
{
    // "/SamplerOld/n.wav" does not exist: its first folder is taken as the name of the bank volume.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("Oscillator");
    node->SetAttribute("SamplePath", "/SamplerOld");
    node->SetAttribute("SampleName", "n.wav");
    SamplePlayer player;
    // Loading the attributes succeeds although no such file exists; only the path is settled here.
    ASSERT_TRUE(player.LoadAttributes(node, vyr::DocumentFormat::legacy));
    // The folder and the file name come from two attributes and are joined, with the leading slash
    // turned into the volume mark "$".
    EXPECT_EQ(player.GetSamplePath().ToStdString(), "$SamplerOld/n.wav");
}
} // namespace

namespace
{
/** Records what the sample-changed signal tells. */
struct SamplerChangeRecorder
{
    // Keeps the bare pointer without acquiring a use, so an entry may be dereferenced only while
    // the player still holds that reference.
    void Changed(vyr::SampleBasedOscillator*, vyr::SampleRef* reference) { seen.push_back(reference); }
    std::vector<vyr::SampleRef*> seen;
};

TEST(SamplePlayerElement, TheSampleChangedSignalFollowsLoadsAndNotifyingPurges)
{
    SamplerRig s;
    SamplerChangeRecorder recorder;
    // Connected before the first load, so that load is the first entry.
    s.player->sampleChanged.Connect(&recorder, &SamplerChangeRecorder::Changed);
    s.LoadWav("ramp.wav", 48000, SamplerRamp(1000));
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], s.player->GetSample());
    s.player->PurgeSample(false);
    EXPECT_EQ(recorder.seen.size(), 1u) << "a silent purge";
    s.player->LoadSample(Path(String(s.File("ramp.wav").c_str())));
    s.player->PurgeSample(true);
    // Three entries: the first load, the second load and the notifying purge, whose entry is null.
    // The silent purge between the loads added none.
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[2], nullptr);
    EXPECT_FALSE(s.player->IsReady());
    // A missing file still announces the reference it holds, unloaded.
    s.player->LoadSample(Path(String(s.File("missing.wav").c_str())));
    ASSERT_EQ(recorder.seen.size(), 4u);
    ASSERT_NE(recorder.seen[3], nullptr);
    EXPECT_FALSE(recorder.seen[3]->IsLoaded());
    // The recorder is declared after the rig and so destroyed before it; disconnecting keeps the
    // player's signal from pointing at a dead object while the rig is torn down.
    s.player->sampleChanged.Disconnect(&recorder, &SamplerChangeRecorder::Changed);
}
} // namespace
