// Voices per core of the plucked string, the drawbar organ and the VOSIM oscillator, played through a layer and
// keygroup as the plug-in builds them: 48 kHz, 16 voices held, blocks of 32, 128 and 512 frames. Cases:
// Pluck with one "LP1" string, two "Beating" strings, and one string excited by a streamed stereo sample that loops;
// the organ at its defaults and with nine drawbars and percussion; VOSIM in "Formant" mode and in "Phonem"
// mode with five formants. The third argument 1 plays a note-on in every timed block (the layer steals the
// oldest voice), so voice starts are timed and checked for heap allocations too.
// "voice_sample" is the cost of one voice for one sample; compare with AnalogVoices/0 (one saw) and
// FmVoices/0 (four sines) in the same run. The runs fail when a timed block allocates from the heap.
// Run: ./vyr_bench --benchmark_filter='AnalogVoices/0|FmVoices/0|PhysicalVoices'

#include "LayerBenchRig.h"
#include "SampleBenchSupport.h"
#include "TimedBlocks.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/Organ.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/PluckOscillator.h"
#include "Vyr/Oscillators/VosimOscillator.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;

constexpr float kPhysicalSampleRate = 48000.0f;
constexpr std::int32_t kPhysicalVoices = 16;

enum PhysicalCase : std::int64_t
{
    kPluckOneString = 0,
    kPluckBeating = 1,
    kPluckStreamed = 2,
    kOrganDefaults = 3,
    kOrganNineDrawbars = 4,
    kVosimFormant = 5,
    kVosimPhonem = 6,
};

/** A two-second stereo sine looping from 1 s: the excitation the streamed case reads. */
std::string ExcitationFile()
{
    const std::string path = (std::filesystem::temp_directory_path() / "vyr-bench-pluck-excitation.wav").string();
    vyr::bench::WriteLoopedStereoSine(path, 96000, 330.0);
    return path;
}

std::shared_ptr<vyr::Oscillator> MakePhysical(PhysicalCase which)
{
    using State = vyr::PluckOscillatorState;
    if (which <= kPluckStreamed)
    {
        auto pluck = std::make_shared<vyr::PluckOscillator>(vyr::String("Pluck"));
        // Long enough that no held voice dies away while it is timed.
        pluck->SetParameter(vyr::PluckOscillator::GetFloatId(State::kDecay), 1000.0f);
        if (which == kPluckBeating)
        {
            pluck->SetParameter(vyr::PluckOscillator::GetIntId(State::kNumStrings), 2);
            pluck->SetParameter(vyr::PluckOscillator::GetIntId(State::kCouplingMode), 6);
        }
        if (which == kPluckStreamed)
            pluck->LoadSample(vyr::Path(vyr::String(ExcitationFile().c_str())));
        return pluck;
    }
    if (which <= kOrganNineDrawbars)
    {
        auto organ = std::make_shared<vyr::Organ>(vyr::String("Organ"));
        if (which == kOrganNineDrawbars)
        {
            for (std::size_t i = 0; i < vyr::OrganState::kDrawbars; ++i)
            {
                organ->SetParameter(vyr::Organ::GetDrawbarGainId(i), 8.0f - static_cast<float>(i % 3));
                organ->SetParameter(vyr::Organ::GetDrawbarPanId(i), 0.2f * static_cast<float>(i) - 0.8f);
            }
            organ->SetParameter(vyr::Organ::GetPercussionId(), true);
        }
        return organ;
    }
    auto vosim = std::make_shared<vyr::VosimOscillator>(vyr::String("VOSIM"));
    if (which == kVosimPhonem)
    {
        vosim->SetParameter(vyr::VosimOscillator::GetModeId(), 1);
        vosim->SetParameter(vyr::VosimOscillator::GetNumFormantsId(), 5);
    }
    return vosim;
}

struct PhysicalRig : LayerBenchRig
{
    PhysicalRig(PhysicalCase which, std::uint16_t block) : LayerBenchRig(block, kPhysicalSampleRate, 2 * kPhysicalVoices)
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(MakePhysical(which));
        Start(kPhysicalVoices);
    }
};

/** The streamed case's file system, readers and streaming engine. */
struct StreamingSetUp
{
    StreamingSetUp()
    {
        vyr::bench::PrepareSampleBenchmarks();
        vyr::StreamingEngine::Acquire();
    }
    ~StreamingSetUp() { vyr::StreamingEngine::Release(); }
};

void BM_PhysicalVoices(benchmark::State& state)
{
    static StreamingSetUp streaming;
    vyr::ScopedFlushToZero flush;
    const auto which = static_cast<PhysicalCase>(state.range(0));
    const auto block = static_cast<std::uint16_t>(state.range(1));
    const bool noteOns = state.range(2) != 0;
    PhysicalRig rig(which, block);
    std::vector<vyr::Event> start;
    for (std::int32_t k = 0; k < kPhysicalVoices; ++k)
        start.emplace_back(0, 0x90, 0, 0, 48 + k, 100);
    rig.Render(start);
    const std::vector<vyr::Event> none;
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(none);
    if (rig.layer->GetVoiceCount() != static_cast<std::size_t>(kPhysicalVoices))
    {
        state.SkipWithError(("started " + std::to_string(rig.layer->GetVoiceCount()) + " voices").c_str());
        return;
    }
    // Retriggers cycle through the held keys: each note-on takes the place of the oldest voice.
    std::vector<std::vector<vyr::Event>> retriggers;
    for (std::int32_t k = 0; k < kPhysicalVoices; ++k)
        retriggers.push_back({vyr::Event(0, 0x90, 0, 0, 48 + k, 100)});
    for (int warm = 0; warm < 2 * kPhysicalVoices && noteOns; ++warm)
        rig.Render(retriggers[static_cast<std::size_t>(warm % kPhysicalVoices)]);
    std::size_t next = 0;
    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state,
                                                               [&]
                                                               {
                                                                   if (noteOns)
                                                                   {
                                                                       rig.Render(retriggers[next]);
                                                                       next = (next + 1) % retriggers.size();
                                                                   }
                                                                   else
                                                                       rig.Render(none);
                                                                   benchmark::DoNotOptimize(rig.storage[0][block - 1]);
                                                               });
    if (!clean)
        return;
    static const char* const kLabels[] = {"Pluck, 1 string LP1",   "Pluck, 2 strings Beating",
                                          "Pluck, streamed excitation", "Organ, defaults",
                                          "Organ, 9 drawbars + percussion", "VOSIM, Formant",
                                          "VOSIM, Phonem, 5 formants"};
    state.SetLabel(std::string(kLabels[which]) + (noteOns ? ", a note-on per block" : ""));
    vyr::bench::SetVoiceCounters(state, kPhysicalVoices, block, kPhysicalSampleRate);
}

void PhysicalArguments(benchmark::internal::Benchmark* bench)
{
    for (std::int64_t which = kPluckOneString; which <= kVosimPhonem; ++which)
    {
        for (const std::int64_t block : {32, 128, 512})
            bench->Args({which, block, 0});
        bench->Args({which, 128, 1});
    }
}
} // namespace

BENCHMARK(BM_PhysicalVoices)->Name("PhysicalVoices")->Apply(PhysicalArguments)->Unit(benchmark::kMicrosecond);
