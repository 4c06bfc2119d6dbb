// Exclusive (choke) groups: a new trigger in a group fades out the voices of the group's earlier trigger over
// 10 ms, voices of one trigger in one block sound together, and group 0 takes no part.
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Synth/HandleExclusiveGroupInterface.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

#include <map>

namespace vyr::test::synth
{
namespace
{
/** A layer-like parent: a synth element with a group table. */
class GroupParent : public TestSynthElement, public HandleExclusiveGroupInterface
{
  public:
    explicit GroupParent(const String& elementName) : TestSynthElement(elementName) {}
};

/** Stands in for the layers: counts the voices each gives up. */
struct LayerCounts : VoiceChokeHandler
{
    void LowerVoiceCount(VoiceContext& voice) override { ++lowered[&voice]; }
    float GetVoiceSampleRate(const VoiceContext&) override { return sampleRate; }

    std::map<VoiceContext*, int> lowered;
    float sampleRate = 44100.0f;
};

/** The choke test only asks whether a voice has a keygroup; no keygroup class is needed to say yes. */
Keygroup* SomeKeygroup()
{
    alignas(64) static unsigned char storage[64];
    return reinterpret_cast<Keygroup*>(storage);
}

struct GroupFixture
{
    GroupFixture()
    {
        layer->AddChild(first);
        layer->AddChild(second);
        layer->AddChild(ungrouped);
        first->SetParameter(BasicSynthElement::GetExclusiveGroupId(), std::int32_t{1});
        second->SetParameter(BasicSynthElement::GetExclusiveGroupId(), std::int32_t{1});
        context.BeginBlock();
    }

    VoiceContext& Start(BasicSynthElement& keygroup, const Event& trigger)
    {
        auto voice = std::make_unique<VoiceContext>();
        voice->Init(context, trigger, SomeKeygroup());
        voice->Start(context);
        HandleExclusiveGroupInterface::RegisterStartingVoice(keygroup, context, *voice, counts);
        voices.push_back(std::move(voice));
        return *voices.back();
    }

    void NextBlock()
    {
        context.EndBlock(64);
        context.BeginBlock();
    }

    RenderContext context;
    LayerCounts counts;
    std::shared_ptr<GroupParent> layer = Make<GroupParent>("Layer");
    std::shared_ptr<TestSynthElement> first = Make<TestSynthElement>("A");
    std::shared_ptr<TestSynthElement> second = Make<TestSynthElement>("B");
    std::shared_ptr<TestSynthElement> ungrouped = Make<TestSynthElement>("C");
    std::vector<std::unique_ptr<VoiceContext>> voices;
};
} // namespace

TEST(SynthElementExclusiveGroup, TableHasThe32GroupsOfTheRange)
{
    GroupFixture fixture;
    EXPECT_EQ(fixture.layer->GetExclusiveGroups().size(), 32u);
    EXPECT_EQ(HandleExclusiveGroupInterface::GetChokeFadeLength(44100.0f), 441u);
    EXPECT_EQ(HandleExclusiveGroupInterface::GetChokeFadeLength(48000.0f), 480u);
}

TEST(SynthElementExclusiveGroup, OneTriggerInOneBlockSoundsTogether)
{
    GroupFixture fixture;
    const Event note = NoteOn(0, 60);
    VoiceContext& a = fixture.Start(*fixture.first, note);
    VoiceContext& b = fixture.Start(*fixture.second, note);
    EXPECT_FALSE(a.IsStolen());
    EXPECT_FALSE(b.IsStolen());
    EXPECT_EQ(fixture.layer->GetExclusiveGroups()[0].voices.size(), 2u);
}

TEST(SynthElementExclusiveGroup, ALaterTriggerChokesOverTenMilliseconds)
{
    for (const float rate : {44100.0f, 48000.0f})
    {
        GroupFixture fixture;
        fixture.counts.sampleRate = rate;
        VoiceContext& a = fixture.Start(*fixture.first, NoteOn(0, 60));
        fixture.NextBlock();
        VoiceContext& b = fixture.Start(*fixture.second, NoteOn(10, 62));
        EXPECT_TRUE(a.IsStolen());
        EXPECT_EQ(fixture.counts.lowered[&a], 1);
        EXPECT_FALSE(b.IsStolen());
        // A linear ramp to silence: one step per sample over rate x 10 ms.
        const float samples = rate == 44100.0f ? 441.0f : 480.0f;
        EXPECT_NEAR(a.GetStealFadeStep(), 1.0f / samples, 1e-7f) << rate;
        const std::vector<VoiceContext*>& listed = fixture.layer->GetExclusiveGroups()[0].voices;
        EXPECT_EQ(listed, (std::vector<VoiceContext*>{&b}));
    }

    // The same key again in a later block chokes the earlier voice of the same keygroup.
    GroupFixture fixture;
    fixture.first->SetParameter(BasicSynthElement::GetExclusiveGroupId(), std::int32_t{2});
    VoiceContext& earlier = fixture.Start(*fixture.first, NoteOn(0, 60));
    fixture.NextBlock();
    fixture.Start(*fixture.first, NoteOn(0, 60));
    EXPECT_TRUE(earlier.IsStolen());
}

TEST(SynthElementExclusiveGroup, GroupZeroStoppingAndEndedVoices)
{
    GroupFixture fixture;
    VoiceContext& loose = fixture.Start(*fixture.ungrouped, NoteOn(0, 40));
    fixture.NextBlock();
    fixture.Start(*fixture.ungrouped, NoteOn(0, 41));
    EXPECT_FALSE(loose.IsStolen());

    // A stopping voice is not choked again; an ended voice leaves the list.
    VoiceContext& stopping = fixture.Start(*fixture.first, NoteOn(0, 60));
    stopping.Stop();
    VoiceContext& ended = fixture.Start(*fixture.second, NoteOn(0, 60));
    HandleExclusiveGroupInterface::UnregisterEndingVoice(*fixture.second, ended);
    fixture.NextBlock();
    VoiceContext& next = fixture.Start(*fixture.first, NoteOn(0, 64));
    EXPECT_FALSE(stopping.IsStolen());
    EXPECT_EQ(fixture.counts.lowered.count(&stopping), 0u);
    EXPECT_EQ(fixture.layer->GetExclusiveGroups()[0].voices, (std::vector<VoiceContext*>{&next}));

    // A choked voice that ends later is no longer listed: unregistering it changes nothing.
    fixture.NextBlock();
    fixture.Start(*fixture.second, NoteOn(0, 65));
    EXPECT_TRUE(next.IsStolen());
    HandleExclusiveGroupInterface::UnregisterEndingVoice(*fixture.first, next);
    EXPECT_EQ(fixture.layer->GetExclusiveGroups()[0].voices.size(), 1u);
}

TEST(SynthElementExclusiveGroup, PartsOfOneSynthChokeEachOther)
{
    GroupFixture fixture;
    auto synth = Make<GroupParent>("vyr");
    auto part1 = Make<TestSynthElement>("Part 1");
    auto part2 = Make<TestSynthElement>("Part 2");
    synth->AddChild(part1);
    synth->AddChild(part2);
    part1->SetParameter(BasicSynthElement::GetExclusiveGroupId(), std::int32_t{5});
    part2->SetParameter(BasicSynthElement::GetExclusiveGroupId(), std::int32_t{5});
    VoiceContext& inPart1 = fixture.Start(*part1, NoteOn(0, 60));
    fixture.NextBlock();
    VoiceContext& inPart2 = fixture.Start(*part2, NoteOn(0, 72));
    EXPECT_TRUE(inPart1.IsStolen());
    fixture.NextBlock();
    fixture.Start(*part1, NoteOn(0, 60));
    EXPECT_TRUE(inPart2.IsStolen());
}
} // namespace vyr::test::synth
