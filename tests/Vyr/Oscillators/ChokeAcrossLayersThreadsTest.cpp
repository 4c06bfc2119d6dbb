// Two parts of one exclusive group: every new key chokes the other part's voices, whose layer an editor on
// another thread changes meanwhile (kills its keygroup's voices, replaces its oscillator, lowers its limit,
// swaps its program for a new one).
#include "InstrumentTestSupport.h"
#include "StrikingRender.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Oscillators/NoiseOscillator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::instrument::StrikingRender;

/** A program of one layer with one keygroup playing noise, ready to play in a prepared tree. */
std::shared_ptr<vyr::Program> MakeNoiseProgram(vyr::Layer** layer, vyr::Keygroup** keygroupOut,
                                               vyr::NoiseOscillator** noise)
{
    vyr::Keygroup* keygroup = nullptr;
    std::shared_ptr<vyr::Program> program = Instrument::MakeProgram(layer, &keygroup);
    *keygroupOut = keygroup;
    auto made = std::make_shared<vyr::NoiseOscillator>();
    keygroup->AddOscillator(made);
    *noise = made.get();
    return program;
}

/** The rig's part and a second part, both in exclusive group 1 of the synth, each playing noise. */
struct ChokingParts
{
    ChokingParts()
    {
        second = std::make_shared<vyr::Part>(0, 0, true);
        rig.synth->AddPart(second.get());
        second->SetProgram(MakeNoiseProgram(&secondLayer, &secondKeygroup, &secondNoise).get());
        for (vyr::Part* part : {rig.part.get(), second.get()})
            part->SetExclusiveGroup(1);
        rig.engine->Prepare(vyr::test::instrument::kBlockSize, vyr::test::instrument::kSampleRate);
        rig.keygroup->AddOscillator(std::make_shared<vyr::NoiseOscillator>());
    }

    /** The second part plays a new program; the one it played is destroyed. */
    void SwapSecondProgram()
    {
        vyr::Layer* layer = nullptr;
        vyr::Keygroup* keygroup = nullptr;
        vyr::NoiseOscillator* noise = nullptr;
        std::shared_ptr<vyr::Program> incoming = MakeNoiseProgram(&layer, &keygroup, &noise);
        incoming->Prepare(vyr::test::instrument::kBlockSize, vyr::test::instrument::kSampleRate);
        second->SetProgram(incoming.get());
        swappedLayer = layer;
    }

    Instrument rig;
    std::shared_ptr<vyr::Part> second;
    vyr::Layer* secondLayer = nullptr;
    vyr::Keygroup* secondKeygroup = nullptr;
    vyr::NoiseOscillator* secondNoise = nullptr;
    /** The second part's layer after a swap (the editing thread's to read). */
    vyr::Layer* swappedLayer = nullptr;
};

struct ChokeEditCase
{
    const char* name;
    /** The n-th edit, on the editing thread. */
    std::function<void(ChokingParts&, int n)> edit;
    /** Edits in a run: a program swap builds and destroys a whole program. */
    int edits = 200;
};

const ChokeEditCase kChokeEdits[] = {
    // A channel switch kills the keygroup's voices under its layer's voice lock.
    {"SecondLayersVoicesKilledByAChannelSwitch",
     [](ChokingParts& parts, int n) { parts.secondNoise->SetStereo(n % 2 == 0); }},
    {"SecondKeygroupsOscillatorReplacedUnderItsProgramsLock",
     [](ChokingParts& parts, int)
     {
         auto made = vyr::MakeElement<vyr::NoiseOscillator>();
         vyr::Keygroup& keygroup = *parts.secondKeygroup;
         const vyr::ScopedRecursiveLock hold(keygroup.GetParent()->GetLock());
         keygroup.SetOscillator(made);
     }},
    // A lower limit fades the surplus voices at once, a higher one lets them be.
    {"SecondProgramsPolyphonyMovedUpAndDown",
     [](ChokingParts& parts, int n) { parts.second->GetProgram()->SetPolyphony(n % 2 == 0 ? 1 : 16); }},
    {"SecondPartsProgramSwappedForANewOne", [](ChokingParts& parts, int) { parts.SwapSecondProgram(); }, 40},
};

class ChokeAcrossLayersThreadsTest : public ::testing::TestWithParam<ChokeEditCase>
{
};

TEST_P(ChokeAcrossLayersThreadsTest, VoicesChokeEachOtherAcrossPartsWhileAnEditorChangesOne)
{
    ChokingParts parts;
    parts.rig.Block({KeyDown(60)});
    ASSERT_EQ(parts.rig.layer->GetVoiceCount(), 1u);
    ASSERT_EQ(parts.secondLayer->GetVoiceCount(), 1u);
    parts.rig.Block({KeyUp(60), KeyDown(61)});
    ASSERT_TRUE(parts.rig.layer->GetVoices().InOrder().front().voice->IsStolen())
        << "the next key chokes the first in both parts";

    StrikingRender audio(parts.rig);
    audio.WaitForBlocks(4);
    for (int n = 0; n < GetParam().edits; ++n)
    {
        GetParam().edit(parts, n);
        audio.WaitForBlocks(1);
    }
    audio.Stop();
    EXPECT_TRUE(audio.AllFinite());
    // Every key let go: the voices end, and both layers count none.
    parts.rig.Block({KeyUp(60), KeyUp(61), KeyUp(62), KeyUp(63), KeyUp(64), KeyUp(65), KeyUp(66), KeyUp(67)});
    parts.rig.Run(0.5);
    vyr::Layer* second = parts.swappedLayer != nullptr ? parts.swappedLayer : parts.secondLayer;
    // Both still play, and a new key chokes the other part's voice.
    parts.rig.Block({KeyDown(70)});
    parts.rig.Block({KeyUp(70), KeyDown(71)});
    for (vyr::Layer* layer : {parts.rig.layer, second})
    {
        ASSERT_EQ(layer->GetVoiceCount(), 2u);
        EXPECT_TRUE(layer->GetVoices().InOrder().front().voice->IsStolen());
    }
    parts.rig.Block({KeyUp(71)});
    parts.rig.Run(0.5);
    for (vyr::Layer* layer : {parts.rig.layer, second})
    {
        EXPECT_EQ(layer->GetVoiceCount(), 0u);
        EXPECT_EQ(layer->GetCountedVoices(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, ChokeAcrossLayersThreadsTest, ::testing::ValuesIn(kChokeEdits),
                         [](const ::testing::TestParamInfo<ChokeEditCase>& named)
                         { return named.param.name; });
} // namespace
