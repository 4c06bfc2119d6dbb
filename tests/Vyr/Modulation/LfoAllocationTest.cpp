// Every LFO, random source and envelope of its own kind runs on the audio thread without the heap once
// warm: voice starts, renders whole and in sub-blocks, releases, trigger-mode and tempo-sync switches, level
// changes and voice resets, per voice and shared.
#include "SourceTestSupport.h"

#include "Vyr/Modulation/AnalogADSR.h"
#include "Vyr/Modulation/AttackDecayEnv.h"

#include "Vyr/Modulation/Drunk.h"
#include "Vyr/Modulation/InterpolationRandom.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/Modulation/MultiLFO.h"
#include "Vyr/Modulation/ParametricLFO.h"
#include "Vyr/Modulation/RandomModulation.h"
#include "Vyr/Modulation/StdRandom.h"
#include "Vyr/Modulation/StepEnvelope.h"
#include "Vyr/Modulation/StepSequencerEnvelope.h"
#include "Vyr/Modulation/VoiceModulator.h"
#include "Vyr/Modulation/VoiceParameterEnvelope.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using vyr::test::SourceRig;

constexpr int kLfoVoices = 8;

struct Switches
{
    vyr::ParameterId mode = 0;
    std::int32_t modes = 0;
    bool syncs = false;
    /** A level change made at the start of each pass. */
    std::function<void(vyr::ControlSignalSource&, int)> change;
};

void RunVoices(SourceRig& rig, const Switches& switches)
{
    for (int pass = 0; pass < 3; ++pass)
    {
        if (switches.modes > 0)
            rig.source->SetParameter(switches.mode, static_cast<std::int32_t>((pass + 1) % switches.modes));
        if (switches.syncs)
            rig.source->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), pass == 1);
        if (switches.change)
            switches.change(*rig.source, pass);
        rig.context.songPosition = 4.0 * pass;
        for (int v = 0; v < kLfoVoices; ++v)
        {
            vyr::VoiceContext* voice = rig.voices[static_cast<std::size_t>(v)].get();
            voice->Reset();
            rig.Restart(voice, 40 + v * 5, 30 + v * 10, v);
        }
        for (int block = 0; block < 12; ++block)
            for (int v = 0; v < kLfoVoices; ++v)
            {
                vyr::VoiceContext* voice = rig.voices[static_cast<std::size_t>(v)].get();
                if (block == 4 + v)
                    rig.NoteOff(voice, 40 + v * 5, 64);
                rig.RenderBlock(voice, block % 2 == 0 ? 128 : 77, block % 3 == 0);
            }
        rig.RenderBlock(nullptr, 128);
    }
}

template <class Source> std::unique_ptr<vyr::ControlSignalSource> Make()
{
    vyr::RegisterModulationElementTypes();
    return std::make_unique<Source>(vyr::String("Source 1"));
}
} // namespace

TEST(LfoAllocationTest, EverySourceStaysOffTheHeapOnceWarm)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<vyr::ControlSignalSource>()> make;
        Switches switches;
    };
    vyr::RegisterModulationElementTypes();
    std::vector<Case> cases;
    for (std::int32_t waveform = 0; waveform < 10; ++waveform)
        cases.push_back({"LFO",
                         [waveform]
                         {
                             auto made = Make<vyr::LFO>();
                             made->SetParameter(vyr::LFO::GetParameterIds().waveForm, waveform);
                             made->SetParameter(vyr::LFO::GetParameterIds().smooth, 0.01f);
                             made->SetParameter(vyr::LFO::GetParameterIds().riseTime, 0.01f);
                             return made;
                         },
                         {vyr::LFO::GetParameterIds().retrigger, 4, true}});
    cases.push_back({"MultiLFO",
                     [] { return Make<vyr::MultiLFO>(); },
                     {vyr::MultiLFO::GetParameterIds().retrigger, 4, true}});
    cases.push_back({"ParametricLFO",
                     [] { return Make<vyr::ParametricLFO>(); },
                     {vyr::ParametricLFO::GetParameterIds().retrigger, 4, true}});
    cases.push_back(
        {"Drunk", [] { return Make<vyr::Drunk>(); }, {vyr::Drunk::GetParameterIds().triggerMode, 3}});
    cases.push_back({"InterpolationRandom",
                     [] { return Make<vyr::InterpolationRandom>(); },
                     {vyr::InterpolationRandom::GetParameterIds().triggerMode, 3}});
    cases.push_back({"StdRandom",
                     [] { return Make<vyr::StdRandom>(); },
                     {vyr::StdRandom::GetParameterIds().triggerMode, 3}});
    cases.push_back({"VoiceModulator",
                     [] { return Make<vyr::VoiceModulator>(); },
                     {vyr::VoiceModulator::GetParameterIds().numSteps, 16}});
    const auto& analog = vyr::AnalogADSR::GetParameterIds();
    for (bool attackDecay : {false, true})
        cases.push_back({"AnalogADSR",
                         [attackDecay]
                         {
                             auto made = Make<vyr::AnalogADSR>();
                             made->SetParameter(vyr::AnalogADSR::GetParameterIds().punch, 0.5f);
                             made->SetParameter(vyr::AnalogADSR::GetParameterIds().dynamicRange, 20.0f);
                             made->SetParameter(vyr::AnalogADSR::GetParameterIds().attackDecayMode, attackDecay);
                             return made;
                         },
                         {analog.triggerMode, 2, false,
                          [](vyr::ControlSignalSource& source, int pass)
                          { source.SetParameter(vyr::AnalogADSR::GetParameterIds().sustainLevel, 0.3f * pass); }}});
    cases.push_back({"AttackDecayEnv",
                     [] { return Make<vyr::AttackDecayEnv>(); },
                     {0, 0, false,
                      [](vyr::ControlSignalSource& source, int pass)
                      { source.SetParameter(vyr::AttackDecayEnv::GetParameterIds().attack, 0.1f + 0.2f * pass); }}});
    for (std::int32_t interpolation : {0, 1})
        cases.push_back({"StepEnvelope",
                         [interpolation]
                         {
                             auto made = Make<vyr::StepEnvelope>();
                             made->SetParameter(vyr::StepEnvelope::GetParameterIds().interpolationMode,
                                                interpolation);
                             made->SetParameter(vyr::StepEnvelope::GetParameterIds().smooth, 0.01f * interpolation);
                             return made;
                         },
                         {vyr::StepEnvelope::GetParameterIds().retrigger, 3, true,
                          [](vyr::ControlSignalSource& source, int pass)
                          {
                              auto& steps = static_cast<vyr::StepEnvelope&>(source);
                              steps.SetLevel(static_cast<std::uint32_t>(pass), 0.5f);
                              steps.SetNumSteps(8 + pass);
                          }}});
    cases.push_back({"MultiEnvelope",
                     []
                     {
                         auto made = Make<vyr::MultiEnvelope>();
                         made->SetParameter(vyr::MultiPointEnvelope::GetParameterIds().smooth, 0.005f);
                         return made;
                     },
                     {vyr::MultiPointEnvelope::GetParameterIds().retrigger, 3, true,
                      [](vyr::ControlSignalSource& source, int pass)
                      {
                          source.SetParameter(vyr::MultiPointEnvelope::GetParameterIds().stepLevel[1],
                                              0.5f + 0.2f * pass);
                      }}});
    cases.push_back({"StepSequencerEnvelope",
                     [] { return Make<vyr::stepseq::StepSequencerEnvelope>(); },
                     {}});
    cases.push_back({"@Random", [] { return std::make_unique<vyr::RandomModulation>(true); }, {}});
    cases.push_back({"@VoiceParam",
                     []
                     {
                         return std::unique_ptr<vyr::ControlSignalSource>(
                             vyr::VoiceParameterEnvelope::CreateFromName("@VoiceParam KeyFollow"));
                     },
                     {}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SourceRig rig(c.make(), 48000.0f);
        for (int v = 0; v < kLfoVoices; ++v)
            rig.Start();
        RunVoices(rig, c.switches);
        vyr::test::ScopedAllocationCheck check;
        RunVoices(rig, c.switches);
    }
}
