// Every LFO and random source runs on the audio thread without the heap once warm: voice starts, renders
// whole and in sub-blocks, releases, trigger-mode and tempo-sync switches, and voice resets.
#include "SourceTestSupport.h"

#include "Vyr/Modulation/Drunk.h"
#include "Vyr/Modulation/InterpolationRandom.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/MultiLFO.h"
#include "Vyr/Modulation/ParametricLFO.h"
#include "Vyr/Modulation/RandomModulation.h"
#include "Vyr/Modulation/StdRandom.h"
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
};

void RunVoices(SourceRig& rig, const Switches& switches)
{
    for (int pass = 0; pass < 3; ++pass)
    {
        if (switches.modes > 0)
            rig.source->SetParameter(switches.mode, static_cast<std::int32_t>((pass + 1) % switches.modes));
        if (switches.syncs)
            rig.source->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), pass == 1);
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
