// Envelopes run on the audio thread without touching the heap once warm: voice starts (their point lists go
// into the voice's arena), renders through every kind of step, note-offs and voice resets.
#include "EnvelopeTestSupport.h"

#include "Vyr/Modulation/AHD.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int kVoices = 8;

// Restarts the eight voices and renders 40 blocks of each. A test calls it twice: the first run
// lets pools and buffers grow, and the second repeats the same notes, offsets and block sizes, so
// it needs no more memory than the first.
template <typename Envelope> void RunVoices(vyr::test::EnvelopeRig<Envelope>& rig)
{
    for (int v = 0; v < kVoices; ++v)
    {
        vyr::VoiceContext* voice = rig.voices[static_cast<std::size_t>(v)].get();
        voice->Reset();
        // Velocities run from 20 to 111. Voices 2 and 5 get offsets of 2000 and 5000, the others
        // 0.
        rig.Restart(voice, 20 + v * 13, v % 3 == 2 ? 1000 * v : 0);
    }
    for (int block = 0; block < 40; ++block)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            vyr::VoiceContext* voice = rig.voices[static_cast<std::size_t>(v)].get();
            // Voices release one block apart, in blocks 10 to 17, so held and releasing voices
            // render side by side.
            if (block == 10 + v)
                rig.NoteOff(voice);
            // 128 is four whole steps of 32 samples, while 77 leaves a remainder of 13.
            rig.RenderBlock(voice, block % 2 == 0 ? 128 : 77);
        }
    }
}
} // namespace

TEST(EnvelopeAllocationTest, VoicesStartRenderAndReleaseWithoutTheHeap)
{
    auto envelope = vyr::DAHDSR::CreateDefault("Amp. Env");
    const auto& ids = vyr::DAHDSR::GetParameterIds();
    envelope->SetParameter(ids.attackTime, 0.003f);
    envelope->SetParameter(ids.decayTime, 0.01f);
    envelope->SetParameter(ids.sustainLevel, 0.5f);
    envelope->SetParameter(ids.releaseTime, 0.02f);
    envelope->SetParameter(vyr::MultiPointEnvelope::GetParameterIds().velocityAmount, 0.5f);
    vyr::test::EnvelopeRig rig(std::move(envelope), 48000.0f);
    // RunVoices indexes rig.voices directly, so all eight must exist first; creating them
    // allocates, which is why it happens outside the check.
    for (int v = 0; v < kVoices; ++v)
        rig.Start();
    RunVoices(rig);
    {
        vyr::test::ScopedAllocationCheck check;
        RunVoices(rig);
    }
}

TEST(EnvelopeAllocationTest, ASmoothedAHDStaysOffTheHeap)
{
    // At 48 kHz the steps last 96, 144, 192 and 480 samples, so a 128-sample block can cross from
    // one into the next.
    auto envelope = std::make_unique<vyr::test::FreeEnvelope>(std::initializer_list<vyr::EnvelopePoint>{
        {0.002f, 1.0f, 0.4f}, {0.003f, 0.2f, -0.6f}, {0.004f, 0.8f, 0.0f}, {0.01f, 0.0f, 0.9f}});
    envelope->SetLoopStart(0);
    envelope->SetLoopEnd(2);
    envelope->SetReleaseStep(3, true);
    envelope->SetParameter(vyr::MultiPointEnvelope::GetParameterIds().smooth, 0.005f);
    vyr::test::EnvelopeRig rig(std::move(envelope), 48000.0f);
    for (int v = 0; v < kVoices; ++v)
        rig.Start();
    RunVoices(rig);
    {
        vyr::test::ScopedAllocationCheck check;
        RunVoices(rig);
    }
}
