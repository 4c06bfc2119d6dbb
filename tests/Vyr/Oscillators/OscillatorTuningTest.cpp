// A playing voice follows every tuning above its oscillator: an edit between blocks reaches the pitch of the
// very next block, whichever element of the instrument it is made on, as does a change of the voice's
// "Pitch".
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::BasicSynthElement;
using vyr::Oscillator;

/** The sine, remembering the pitch (note + "Pitch" + offset, semitones) of its last pitch update. */
class PitchRecordingSine : public SineOscillator
{
  public:
    void UpdatePitch(vyr::OscillatorState& state, vyr::RenderContext& context, float notePitch,
                     float pitchOffset) override
    {
        SineOscillator::UpdatePitch(state, context, notePitch, pitchOffset);
        lastPitch = notePitch + pitchOffset;
    }

    float lastPitch = 0.0f;
};

PitchRecordingSine& AddRecordingSine(vyr::Keygroup& keygroup)
{
    auto sine = std::make_shared<PitchRecordingSine>();
    keygroup.AddOscillator(sine);
    return *sine;
}

/** "Pitch" of the rig's one voice, handed over as the layer hands a voice its per-voice parameter events. */
void SetVoicePitch(Instrument& rig, float semitones)
{
    ASSERT_EQ(rig.layer->GetVoiceCount(), 1u);
    vyr::VoiceContext& voice = *rig.layer->GetVoices().InOrder().front().voice;
    vyr::Event event = vyr::Event::Make(vyr::EventType::SetFloatParameter, 0);
    event.data1 = static_cast<std::int32_t>(Oscillator::GetPitchId());
    event.data2 = vyr::Event::kParameterOfVoice;
    event.parameter.floatValue = semitones;
    rig.context.SetCurrentVoice(&voice);
    rig.keygroup->ApplyVoiceParameter(rig.context, voice, event);
    rig.context.SetCurrentVoice(nullptr);
}

struct TuningEdit
{
    const char* what;
    std::function<void(Instrument&, PitchRecordingSine&)> apply;
    /** Semitones the edit adds to the note. */
    float shift;
};

TEST(OscillatorTuning, AnEditBetweenBlocksMovesThePlayingVoiceInTheNextBlock)
{
    const std::vector<TuningEdit> edits = {
        {"keygroup coarse tune", [](Instrument& rig, PitchRecordingSine&) { rig.keygroup->SetCoarseTune(2); },
         2.0f},
        {"keygroup fine tune", [](Instrument& rig, PitchRecordingSine&) { rig.keygroup->SetFineTune(-50); },
         -0.5f},
        {"program coarse tune", [](Instrument& rig, PitchRecordingSine&) { rig.program->SetCoarseTune(-3); },
         -3.0f},
        {"part fine tune",
         [](Instrument& rig, PitchRecordingSine&)
         { rig.part->SetParameter(BasicSynthElement::GetFineTuneId(), std::int32_t{25}); },
         0.25f},
        {"oscillator coarse tune",
         [](Instrument&, PitchRecordingSine& sine)
         { sine.SetParameter(Oscillator::GetCoarseTuneId(), std::int32_t{5}); },
         5.0f},
        {"oscillator fine tune",
         [](Instrument&, PitchRecordingSine& sine)
         { sine.SetParameter(Oscillator::GetFineTuneId(), std::int32_t{10}); },
         0.1f},
        {"the voice's pitch", [](Instrument& rig, PitchRecordingSine&) { SetVoicePitch(rig, 1.5f); }, 1.5f},
    };
    for (const TuningEdit& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        Instrument rig;
        PitchRecordingSine& sine = AddRecordingSine(*rig.keygroup);
        rig.Block({KeyDown(57)});
        rig.Block();
        ASSERT_FLOAT_EQ(sine.lastPitch, 57.0f);

        edit.apply(rig, sine);
        rig.Block();
        EXPECT_FLOAT_EQ(sine.lastPitch, 57.0f + edit.shift);
        // And it stays there: the edit is not lost to a later block's reading.
        rig.Block();
        EXPECT_FLOAT_EQ(sine.lastPitch, 57.0f + edit.shift);
        const std::size_t from = rig.Rendered();
        rig.Run(0.1);
        const std::optional<double> hertz = MeasureFrequency(rig.out, from, rig.Rendered() - from);
        ASSERT_TRUE(hertz.has_value());
        EXPECT_NEAR(*hertz, KeyHertz(57) * std::exp2(edit.shift / 12.0), 1.0);
    }
}

} // namespace
