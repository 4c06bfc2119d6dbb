// A voice whose gain rides on its envelope: the fused mix draws the gain's lines itself while the envelope
// moves, and must give, sample for sample, what the voice gives when its gain is applied on its own bus
// first (FXPostGain, the unfused way). Whatever else reads the gain (the level meter, the unfused blocks
// of a mute, a route with a silent side) gets the same values.
#include "OscillatorTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/DSP/MonitoringHelper.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using vyr::Keygroup;
using vyr::String;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

struct GainLinesCase
{
    const char* name;
    std::uint32_t frames;
    /** Where the note starts in the first block. */
    std::int64_t noteAt;
    float ratio;
    float pan;
    std::int32_t panLaw;
    /** The keygroup's level meter watches, reading the voice through the same mixer. */
    bool metered;
    /** Muted for two blocks in the envelope's decay, then heard again. */
    bool muted;
    /** Where a second note starts in the third block, slicing the first voice's block there; none if
        negative. */
    std::int64_t secondNoteAt = -1;
    /** A stereo wave (its mix is fused at the centre only). */
    bool stereo = false;
};

/** A keygroup with the wave and its amplitude envelope on the Gain, in a layer of its own. */
struct GainLinesVoice
{
    GainLinesVoice(const GainLinesCase& c, bool gainOnItsOwnBus)
    {
        Keygroup::RegisterParameters();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        if (c.stereo)
            keygroup->AddOscillator(std::make_shared<vyr::test::WavyStereoOscillator>());
        else
            keygroup->AddOscillator(std::make_shared<vyr::test::WavyMonoOscillator>());
        vyr::test::AddAmpEnvelope(*keygroup,
                                  {.attack = 0.004f, .decay = 0.006f, .sustain = 0.4f, .release = 0.003f});
        keygroup->RemoveConnection(Keygroup::GetGainId(), String("AmpEnvMod"), true);
        vyr::ModulationRequest request;
        request.name = "AmpEnvMod";
        request.parameterId = Keygroup::GetGainId();
        request.source = "Amp. Env";
        request.ratio = c.ratio;
        keygroup->AddConnection(request, true);
        keygroup->SetParameter(Keygroup::GetGainId(), 0.8f);
        keygroup->SetParameter(Keygroup::GetPanId(), c.pan);
        keygroup->SetParameter(Keygroup::GetPanLawId(), c.panLaw);
        keygroup->SetFXPostGain(gainOnItsOwnBus);
        if (c.metered)
            keygroup->GetMonitoringHelper()->AcquireBus(0);
        metered = c.metered;
    }
    ~GainLinesVoice()
    {
        if (metered)
            keygroup->GetMonitoringHelper()->ReleaseBus(0);
    }

    std::array<float, 2> Peaks() const
    {
        std::array<float, 2> peaks{};
        keygroup->GetMonitoringHelper()->ReadPeak(peaks, 0);
        return peaks;
    }

    /** The voice's gain holder state, or null. */
    const vyr::ElementParamEnvelopeState* GainState() const
    {
        const auto voices = rig.Voices();
        const vyr::ElementParamEnvelope* holder = keygroup->GetParameterModulation(Keygroup::GetGainId());
        if (voices.empty() || holder == nullptr)
            return nullptr;
        return static_cast<const vyr::ElementParamEnvelopeState*>(voices.front()->FindElementState(*holder));
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
    bool metered = false;
};

TEST(KeygroupGainLines, TheFusedMixOfAnEnvelopeDrivenGainIsTheUnfusedMixSampleForSample)
{
    const GainLinesCase cases[] = {
        {"whole blocks of 128", 128, 0, 1.0f, 0.0f, 0, false, false},
        {"blocks shorter than 128, ending in most of a slot", 120, 0, 1.0f, 0.0f, 0, false, false},
        {"blocks of odd length, the note inside the first", 37, 20, 1.0f, 0.3f, 1, false, false},
        {"a ratio below 1, the note at a sub-block offset", 128, 70, 0.5f, -0.4f, 0, false, false},
        {"a ratio below 1 in short blocks", 45, 13, 0.3f, 0.0f, 1, false, false},
        {"a second note slices the voice's block", 128, 0, 1.0f, 0.0f, 0, false, false, 77},
        {"a slice at a slot's start", 100, 9, 0.6f, 0.1f, 1, false, false, 64},
        {"the level meter reads the gain too", 96, 13, 1.0f, 0.2f, 0, true, false},
        {"a hard pan leaves one side silent", 128, 5, 0.75f, 1.0f, 0, false, false},
        {"muted and heard again: the unfused blocks read the gain", 64, 0, 1.0f, 0.0f, 0, false, true},
        {"a stereo voice in whole blocks", 128, 0, 1.0f, 0.0f, 0, false, false, -1, true},
        {"a stereo voice in blocks of odd length, a ratio below 1", 37, 20, 0.5f, 0.0f, 0, false, false, -1, true},
        {"a stereo voice sliced at a slot's start", 100, 9, 0.6f, 0.0f, 1, false, false, 64, true},
        {"a stereo voice metered", 96, 13, 1.0f, 0.0f, 0, true, false, -1, true},
        {"a stereo voice muted and heard again", 64, 0, 1.0f, 0.0f, 0, false, true, -1, true},
    };
    // The mix's eight-lane and four-lane kernels, each where the processor runs it.
    struct PathKept
    {
        ~PathKept() { vyr::SetInt16ConversionPath(usual); }
        vyr::Int16ConversionPath usual = vyr::GetInt16ConversionPath();
    } const kept;
    for (const vyr::Int16ConversionPath path :
         {vyr::Int16ConversionPath::Avx2, vyr::Int16ConversionPath::Baseline})
        for (const GainLinesCase& c : cases)
        {
            if (!vyr::SetInt16ConversionPath(path))
                continue;
            SCOPED_TRACE(path == vyr::Int16ConversionPath::Avx2 ? "eight lanes" : "four lanes");
            SCOPED_TRACE(c.name);
            GainLinesVoice fused(c, false);
            GainLinesVoice reference(c, true);
            // Attack, decay, sustain, then the release: about 1400 frames of a moving gain around the
            // sustain.
            constexpr std::uint32_t kFramesPlayed = 2400;
            const std::uint32_t blocks = kFramesPlayed / c.frames;
            bool tookTheLines = false;
            float loudest = 0.0f;
            for (std::uint32_t block = 0; block < blocks; ++block)
            {
                SCOPED_TRACE(block);
                std::vector<vyr::Event> events;
                if (block == 0)
                    events.push_back(NoteOn(c.noteAt, 60, 127));
                if (block == 2 && c.secondNoteAt >= 0)
                    events.push_back(NoteOn(c.secondNoteAt, 64, 90));
                if (block == blocks / 2)
                {
                    events.push_back(NoteOff(0, 60));
                    events.push_back(NoteOff(0, 64));
                }
                if (c.muted && (block == 4 || block == 6))
                {
                    fused.keygroup->SetMute(block == 4);
                    reference.keygroup->SetMute(block == 4);
                }
                for (GainLinesVoice* voice : {&fused, &reference})
                    voice->rig.Render(events, c.frames);
                for (std::size_t channel = 0; channel < 2; ++channel)
                    ASSERT_EQ(std::memcmp(fused.rig.storage[channel].data(),
                                          reference.rig.storage[channel].data(), c.frames * sizeof(float)),
                              0)
                        << "channel " << channel << ", frame 60: " << fused.rig.storage[channel][60]
                        << " against " << reference.rig.storage[channel][60];
                if (c.metered)
                {
                    const std::array<float, 2> peaks = fused.Peaks();
                    const std::array<float, 2> expected = reference.Peaks();
                    ASSERT_EQ(std::memcmp(peaks.data(), expected.data(), sizeof(peaks)), 0);
                }
                for (std::uint32_t n = 0; n < c.frames; ++n)
                    loudest = std::max(
                        {loudest, std::fabs(fused.rig.storage[0][n]), std::fabs(fused.rig.storage[1][n])});
                if (const vyr::ElementParamEnvelopeState* state = fused.GainState())
                    tookTheLines = tookTheLines || state->linesDrawnByReader;
            }
            EXPECT_TRUE(tookTheLines) << "the fused mix drew the gain's lines itself";
            EXPECT_GT(loudest, 0.05f) << "the voice was heard";
        }
}
/** A lean voice whose gain follows a slow envelope while a quick one runs beside it (on the pan, at a ratio
    that keeps it centred); `moved` puts the gain on the quick one from the start. */
struct TwoEnvelopeVoice
{
    TwoEnvelopeVoice(bool moved, bool inverted) : inverted(inverted)
    {
        Keygroup::RegisterParameters();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::test::WavyMonoOscillator>());
        vyr::test::AddAmpEnvelope(*keygroup,
                                  {.attack = 0.004f, .decay = 0.02f, .sustain = 0.5f, .release = 10.0f});
        std::unique_ptr<vyr::DAHDSR> quick = vyr::DAHDSR::CreateDefault(String("Quick Env"));
        quick->SetParameter(vyr::DAHDSR::GetParameterIds().attackTime, 0.0f);
        quick->SetParameter(vyr::DAHDSR::GetParameterIds().releaseTime, 0.001f);
        keygroup->AddControlSignalSource(quick.release());
        vyr::ModulationRequest onPan;
        onPan.name = "QuickPan";
        onPan.parameterId = Keygroup::GetPanId();
        onPan.source = "Quick Env";
        onPan.ratio = 0.0f;
        keygroup->AddConnection(onPan, true);
        if (moved)
            MoveTheGain();
    }

    void MoveTheGain()
    {
        keygroup->RemoveConnection(Keygroup::GetGainId(), String("AmpEnvMod"), true);
        vyr::ModulationRequest onGain;
        onGain.name = "QuickGain";
        onGain.parameterId = Keygroup::GetGainId();
        onGain.source = "Quick Env";
        onGain.inverted = inverted;
        keygroup->AddConnection(onGain, true);
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
    bool inverted;
};

TEST(KeygroupGainLines, AVoiceEndsByTheEnvelopeItsGainFollowsAfterAnEdit)
{
    // The voice's end test reads the state of the gain's envelope that its holder kept while the routing
    // stood. The gain moved over to the quick envelope as the note ends, the voice ends in the block a voice
    // on the quick envelope from its start ends in, not by the slow envelope's release.
    for (const bool inverted : {false, true})
    {
        SCOPED_TRACE(inverted ? "an inverted connection" : "a plain connection");
        TwoEnvelopeVoice edited(false, inverted);
        TwoEnvelopeVoice reference(true, inverted);
        for (TwoEnvelopeVoice* voice : {&edited, &reference})
        {
            voice->rig.Render({NoteOn(0, 60, 127)}, 128);
            for (int block = 0; block < 4; ++block)
                voice->rig.Render({}, 128);
        }
        edited.MoveTheGain();
        bool ended = false;
        for (int block = 0; block < 6; ++block)
        {
            SCOPED_TRACE(block);
            for (TwoEnvelopeVoice* voice : {&edited, &reference})
                voice->rig.Render(
                    block == 0 ? std::vector<vyr::Event>{NoteOff(0, 60)} : std::vector<vyr::Event>{}, 128);
            ASSERT_EQ(edited.rig.Voices().size(), reference.rig.Voices().size());
            ended = ended || reference.rig.Voices().empty();
        }
        EXPECT_TRUE(ended) << "the quick envelope's end ends the voice";
    }
}
} // namespace
