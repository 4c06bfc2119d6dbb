// A voice starts without the states of the modulation holders nothing modulates: each is made where it is
// first read, from the voice's own memory. Made then, it must be the state the start would have made: a
// holder that gains a connection while the voice sounds starts from the value the voice started with, and a
// value set for every voice (deferred) still reaches the voice in the next block.
#include "OscillatorTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"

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
} // namespace
