// A voice starts without the states of the modulation holders nothing modulates: each is made where it is
// first read, from the voice's own memory. Made then, it must be the state the start would have made: a
// holder that gains a connection while the voice sounds starts from the value the voice started with, and a
// value set for every voice (deferred) still reaches the voice in the next block. A voice whose memory runs
// out before then plays on, and makes the state once there is room again.
#include "OscillatorTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using vyr::Keygroup;
using vyr::String;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOn;

constexpr std::uint32_t kLateHolderFrames = 128;

/** A keygroup whose gain rides on a slow envelope; its pan has no connection until a case gives it one. */
struct LateHolderVoice
{
    LateHolderVoice()
    {
        Keygroup::RegisterParameters();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::test::WavyMonoOscillator>());
        vyr::test::AddAmpEnvelope(*keygroup, {.attack = 0.05f, .decay = 0.1f, .sustain = 0.3f, .release = 1.0f});
        // Deferred, the set moves the keygroup's revision before the voice starts: a state made as a first use
        // makes it, the holder's own revision, would differ from it.
        keygroup->SetParameterDeferred(Keygroup::GetGainId(), 0.8f, true);
    }

    /** The pan on the envelope, swinging it to the left as the envelope rises. */
    void ConnectPan() const { vyr::test::ConnectAmpEnvelope(*keygroup, "PanMod", Keygroup::GetPanId(), -0.7f); }

    /** Both channels of one block, the note struck in block 0; the allocations of every later block counted
        (the first may take the process's one-time set-ups). */
    std::vector<float> Render(int block)
    {
        if (block == 0)
            rig.Render(std::vector<vyr::Event>{NoteOn(0, 60, 127)}, kLateHolderFrames);
        else
        {
            vyr::test::ScopedAllocationCheck check;
            rig.Render(std::vector<vyr::Event>{}, kLateHolderFrames);
        }
        std::vector<float> out(rig.storage[0].begin(), rig.storage[0].begin() + kLateHolderFrames);
        out.insert(out.end(), rig.storage[1].begin(), rig.storage[1].begin() + kLateHolderFrames);
        return out;
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
};

/** Takes the pool to where it cannot give more while operator new is refused (its list of blocks full, the
    last block used up): the next request is refused, as when the system has no memory left. */
void UseUpLateHolderPool(vyr::MemoryPool& pool)
{
    for (int block = 0; block < 1000 && pool.Allocate(pool.GetGrowthUnit()) != nullptr; ++block)
    {
    }
    pool.AllocateInCurrentBlock(pool.GetAvailableInCurrentBlock());
}

/** The voice's own value for its keygroup's parameter, as a per-voice parameter event gives it. */
void SetLateHolderVoiceValue(LateHolderVoice& v, vyr::ParameterId id, float value)
{
    vyr::VoiceContext& voice = *v.rig.layer->GetVoices().InOrder().front().voice;
    vyr::Event set = vyr::Event::Make(vyr::EventType::SetFloatParameter, 0);
    set.data1 = static_cast<std::int32_t>(id);
    set.data2 = vyr::Event::kParameterOfVoice;
    set.parameter.floatValue = value;
    v.rig.context.SetCurrentVoice(&voice);
    v.keygroup->ApplyVoiceParameter(v.rig.context, voice, set);
    v.rig.context.SetCurrentVoice(nullptr);
}

bool SameLateHolderSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

float LateHolderPeak(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(out[i]));
    return peak;
}

TEST(KeygroupHolderStatesLate, AHolderGainingAConnectionWhileTheVoiceSoundsStartsFromTheVoicesOwnValue)
{
    // The pan is set for new voices only (an immediate set keeps a sounding voice's values) before the edit:
    // the holder's state, made at the edit, must start from the pan the voice started with, as the state of
    // a voice that had the connection from its start does.
    struct Case
    {
        const char* name;
        bool panSetBeforeEdit;
    };
    const Case cases[] = {{"the pan as the voice started", false}, {"the pan set for new voices meanwhile", true}};
    constexpr int kSetBlock = 2;
    constexpr int kEditBlock = 4;
    constexpr int kBlocks = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LateHolderVoice edited;
        LateHolderVoice connectedFromTheStart;
        LateHolderVoice untouched;
        connectedFromTheStart.ConnectPan();
        bool panHeard = false;
        for (int block = 0; block < kBlocks; ++block)
        {
            SCOPED_TRACE(block);
            if (block == kSetBlock && c.panSetBeforeEdit)
                for (LateHolderVoice* voice : {&edited, &connectedFromTheStart, &untouched})
                    voice->keygroup->SetParameter(Keygroup::GetPanId(), 0.6f);
            if (block == kEditBlock)
                edited.ConnectPan();
            const std::vector<float> editedOut = edited.Render(block);
            const std::vector<float> referenceOut = connectedFromTheStart.Render(block);
            const std::vector<float> untouchedOut = untouched.Render(block);
            if (block < kEditBlock)
            {
                ASSERT_TRUE(SameLateHolderSamples(editedOut, untouchedOut));
                continue;
            }
            ASSERT_TRUE(SameLateHolderSamples(editedOut, referenceOut))
                << "right channel, frame 60: " << editedOut[kLateHolderFrames + 60] << " against "
                << referenceOut[kLateHolderFrames + 60];
            panHeard = panHeard || !SameLateHolderSamples(editedOut, untouchedOut);
        }
        EXPECT_TRUE(panHeard) << "the connection moves the voice's pan";
    }
}

TEST(KeygroupHolderStatesLate, APassOverEveryHolderWritesTheValuesTheVoiceStartedWithOrWasGiven)
{
    // What makes the next block's pass go over every holder, the pan's among them, whose state the voice
    // has not made: the pass writes each value the voice has into its state, and only those.
    struct Case
    {
        const char* name;
        void (*edit)(LateHolderVoice&);
        bool hardLeft;
    };
    const Case cases[] = {
        {"a deferred set, for every voice",
         [](LateHolderVoice& v) { v.keygroup->SetParameterDeferred(Keygroup::GetPanId(), -1.0f, true); }, true},
        {"an immediate set, for new voices, then a value of the voice's own for its gain",
         [](LateHolderVoice& v)
         {
             v.keygroup->SetParameter(Keygroup::GetPanId(), -1.0f);
             vyr::VoiceContext& voice = *v.rig.layer->GetVoices().InOrder().front().voice;
             vyr::Event gain = vyr::Event::Make(vyr::EventType::SetFloatParameter, 0);
             gain.data1 = static_cast<std::int32_t>(Keygroup::GetGainId());
             gain.data2 = vyr::Event::kParameterOfVoice;
             gain.parameter.floatValue = 0.5f;
             v.rig.context.SetCurrentVoice(&voice);
             v.keygroup->ApplyVoiceParameter(v.rig.context, voice, gain);
             v.rig.context.SetCurrentVoice(nullptr);
         },
         false},
    };
    constexpr int kSetBlock = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LateHolderVoice voice;
        for (int block = 0; block < kSetBlock; ++block)
        {
            SCOPED_TRACE(block);
            const std::vector<float> out = voice.Render(block);
            if (block > 0)
                ASSERT_GT(LateHolderPeak(out, kLateHolderFrames, 2 * kLateHolderFrames), 0.01f)
                    << "centred, the voice sounds on the right";
        }
        c.edit(voice);
        for (int block = kSetBlock; block < kSetBlock + 3; ++block)
        {
            SCOPED_TRACE(block);
            const std::vector<float> out = voice.Render(block);
            const float left = LateHolderPeak(out, 0, kLateHolderFrames);
            const float right = LateHolderPeak(out, kLateHolderFrames, 2 * kLateHolderFrames);
            ASSERT_GT(left, 0.01f);
            // The mix may glide to a new pan within the block that takes it; the next ones are where it went.
            if (block == kSetBlock)
                continue;
            if (c.hardLeft)
                EXPECT_LT(right, 1e-4f * left);
            else
                EXPECT_GT(right, 0.5f * left) << "the voice keeps the pan it started with";
        }
    }
}

/** The case below: a voice's memory used up when a pass would make the pan's state, then room again. */
void RefusedLateHolderVoice()
{
    LateHolderVoice v;
    for (int block = 0; block < 3; ++block)
        v.Render(block);
    vyr::VoiceContext& voice = *v.rig.layer->GetVoices().InOrder().front().voice;
    vyr::ElementParamEnvelope* pan = v.keygroup->GetParameterModulation(Keygroup::GetPanId());
    ASSERT_NE(pan, nullptr);
    ASSERT_EQ(voice.FindElementState(*pan), nullptr) << "the pan's state is left for later";

    v.keygroup->SetParameterDeferred(Keygroup::GetPanId(), -1.0f, true);
    {
        // Nothing in here may allocate for itself: every operator new throws.
        vyr::test::ScopedAllocationRefusal noMemory;
        UseUpLateHolderPool(voice.GetArena());
        UseUpLateHolderPool(voice.GetSideArena());
        v.rig.Render(std::vector<vyr::Event>{}, kLateHolderFrames);
    }
    ASSERT_EQ(voice.FindElementState(*pan), nullptr) << "the memory was refused";
    std::vector<float> out(v.rig.storage[0].begin(), v.rig.storage[0].begin() + kLateHolderFrames);
    out.insert(out.end(), v.rig.storage[1].begin(), v.rig.storage[1].begin() + kLateHolderFrames);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
    EXPECT_GT(LateHolderPeak(out, 0, 2 * kLateHolderFrames), 0.01f) << "the voice plays on";

    SetLateHolderVoiceValue(v, Keygroup::GetPanId(), 1.0f);
    EXPECT_NE(voice.FindElementState(*pan), nullptr) << "made at the voice's value, with room again";
    for (int block = 4; block < 7; ++block)
    {
        SCOPED_TRACE(block);
        out = v.Render(block);
        const float left = LateHolderPeak(out, 0, kLateHolderFrames);
        const float right = LateHolderPeak(out, kLateHolderFrames, 2 * kLateHolderFrames);
        ASSERT_GT(left, 0.01f);
        // The mix may glide to the new pan within the block that takes it.
        if (block > 4)
            EXPECT_GT(right, 0.9f * left) << "hard left moved by the voice's own +1: the centre";
    }
}

TEST(KeygroupHolderStatesLate, AStateTheVoicesMemoryRefusedIsMadeOnceThereIsRoomAgain)
{
    // A pass over every holder (a deferred pan, hard left, for every voice) finds the voice's memory used up
    // and makes no state for the pan: the voice plays on, the pass reading the holder's shared state instead.
    // The state is still owed: a value of the voice's own for its pan, given once there is room, makes it
    // where the start would have, and the voice takes the value, on top of the pan for every voice.
    RefusedLateHolderVoice();
    // The voice's context keeps the blocks its memory was used up with: deleted, a later run (a repeat)
    // starts from a context of the usual size.
    vyr::VoiceContextPool::Instance().Trim();
}
} // namespace
