// Two playing parts, a new key every block, while an editor on another thread kills one keygroup's voices (as
// an oscillator's end does) or replaces its oscillator under the program's lock, as the loop editor does.
#include "InstrumentTestSupport.h"
#include "StrikingRender.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/TextureOscillator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::instrument::StrikingRender;

/** The rig's part and a second one, each playing noise on every key. */
struct TwoParts
{
    TwoParts()
    {
        second = std::make_shared<vyr::Part>(0, 0, true);
        rig.synth->AddPart(second.get());
        secondProgram = Instrument::MakeProgram(&secondLayer, &secondKeygroup);
        second->SetProgram(secondProgram.get());
        rig.engine->Prepare(vyr::test::instrument::kBlockSize, vyr::test::instrument::kSampleRate);
        for (vyr::Keygroup* keygroup : {rig.keygroup, secondKeygroup})
        {
            auto noise = std::make_shared<vyr::NoiseOscillator>();
            keygroup->AddOscillator(noise);
            noises.push_back(noise.get());
        }
    }

    Instrument rig;
    std::shared_ptr<vyr::Part> second;
    std::shared_ptr<vyr::Program> secondProgram;
    vyr::Layer* secondLayer = nullptr;
    vyr::Keygroup* secondKeygroup = nullptr;
    std::vector<vyr::NoiseOscillator*> noises;
};

struct EditCase
{
    const char* name;
    /** One edit on the editing thread: the n-th. */
    std::function<void(TwoParts&, int n)> edit;
};

/** The keygroup plays a new oscillator of that kind instead of its own, which is destroyed; as the loop
    editor does it, under the program's lock, which keeps the program's render out. */
template <class Made> void ReplaceOscillator(vyr::Keygroup& keygroup)
{
    std::shared_ptr<Made> made = vyr::MakeElement<Made>();
    const vyr::ScopedRecursiveLock hold(keygroup.GetParent()->GetLock());
    keygroup.SetOscillator(made);
}

const EditCase kEdits[] = {
    // What every oscillator's end and sample load does: the keygroup's voices go at once.
    {"AKeygroupsVoicesKilledAsItsOscillatorGoes",
     [](TwoParts& parts, int) { static_cast<vyr::OscillatorKeygroupInterface*>(parts.secondKeygroup)->KillVoices(); }},
    {"AKeygroupsOscillatorReplacedUnderTheProgramsLock",
     [](TwoParts& parts, int n)
     {
         // Noise plays between them (the others play nothing without a sample) and dies in turn.
         if (n % 2 == 1)
             ReplaceOscillator<vyr::NoiseOscillator>(*parts.secondKeygroup);
         else if (n % 4 == 0)
             ReplaceOscillator<vyr::TextureOscillator>(*parts.secondKeygroup);
         else
             ReplaceOscillator<vyr::LupexOscillator>(*parts.secondKeygroup);
     }},
};

class VoiceKillThreadsTest : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(VoiceKillThreadsTest, VoicesComeAndGoInBothLayersWhileAnEditorKillsSome)
{
    TwoParts parts;
    parts.rig.Block({KeyDown(60)});
    ASSERT_EQ(parts.rig.layer->GetVoiceCount(), 1u);
    ASSERT_EQ(parts.secondLayer->GetVoiceCount(), 1u);
    parts.rig.Block({KeyUp(60)});
    parts.rig.Run(0.05);

    StrikingRender audio(parts.rig);
    audio.WaitForBlocks(4);
    for (int n = 0; n < 200; ++n)
    {
        GetParam().edit(parts, n);
        audio.WaitForBlocks(1);
    }
    audio.Stop();
    EXPECT_TRUE(audio.AllFinite());
    // Every key let go: the voices end, and both layers count none.
    parts.rig.Block({KeyUp(60), KeyUp(61), KeyUp(62), KeyUp(63), KeyUp(64), KeyUp(65), KeyUp(66), KeyUp(67)});
    parts.rig.Run(0.5);
    for (vyr::Layer* layer : {parts.rig.layer, parts.secondLayer})
    {
        EXPECT_EQ(layer->GetVoiceCount(), 0u);
        EXPECT_EQ(layer->GetCountedVoices(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, VoiceKillThreadsTest, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& named) { return named.param.name; });
} // namespace
