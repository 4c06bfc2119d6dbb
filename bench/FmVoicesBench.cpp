// Voices per core of the FM oscillator, played through the objects the plug-in builds: an engine with a
// synth, a part, a program, a layer and a keygroup holding the oscillator, at 48 kHz in blocks of 128 frames
// (the oscillator renders sub-blocks of 32), 16 voices held. Cases: topology 0 (a four-operator stack) and
// topology 10 (four summed operators), both with operator D's feedback on, which takes the sample-by-sample
// path. The peer in the same run is the "Analog" oscillator (one mono sine copy) through the same objects.
// "voice_sample" is the cost of one voice for one sample, "voices_per_core" how many such voices one core
// keeps up with in real time. The run fails when a timed block allocates from the heap.
// Run: ./vyr_bench --benchmark_filter=FmVoices

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/FmOscillator.h"
#include "Vyr/Oscillators/MinBlepGenerator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/Event.h"
#include "TimedBlocks.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::FmOscillator;
using vyr::String;

constexpr std::uint16_t kFmBlock = 128;
constexpr float kFmRate = 48000.0f;
constexpr std::int32_t kFmVoices = 16;

enum FmBenchCase : std::int64_t
{
    kFmTopologyZero = 0,
    kFmTopologyTen = 1,
    kAnalogSinePeer = 2,
};

/** engine / synth / part / program / layer / keygroup with one oscillator, rendering into a stereo bus. */
struct FmInstrumentRig
{
    explicit FmInstrumentRig(std::shared_ptr<vyr::Oscillator> oscillator)
    {
        vyr::Engine::RegisterParameters();
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        vyr::RegisterSynthElementTypes();
        vyr::VoiceContextPool::Instance().Reserve(512);
        engine = std::make_shared<vyr::Engine>();
        synth = std::make_shared<vyr::Synth>();
        part = std::make_shared<vyr::Part>(0, 0, true);
        synth->AddPart(part.get());
        engine->AddProcessingChild(synth.get());
        program = std::make_shared<vyr::Program>();
        layer = new vyr::Layer();
        program->AddLayer(layer);
        auto* keygroup = new vyr::Keygroup(String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::move(oscillator));
        layer->SetVoiceLimit(kFmVoices);
        part->SetProgram(program.get());
        engine->Prepare(kFmBlock, kFmRate);
        context.SetSampleRate(kFmRate);
        for (auto& channel : storage)
            channel.assign(kFmBlock, 0.0f);
        pointers = {storage[0].data(), storage[1].data()};
        bus = std::make_unique<vyr::Bus>(vyr::ChannelLayout::Stereo, kFmBlock, pointers.data());
        engine->SetOutputBus(0, bus.get());
    }
    ~FmInstrumentRig() { engine->SetOutputBus(0, nullptr); }
    FmInstrumentRig(const FmInstrumentRig&) = delete;
    FmInstrumentRig& operator=(const FmInstrumentRig&) = delete;

    void Render(const std::vector<vyr::Event>& events)
    {
        context.BeginBlock();
        bus->Allocate(nullptr, kFmBlock);
        engine->ReceiveEvents(context, events.data(), events.size(), kFmBlock);
        engine->RenderBlock(context, kFmBlock);
        context.EndBlock(kFmBlock);
    }

    std::shared_ptr<vyr::Engine> engine;
    std::shared_ptr<vyr::Synth> synth;
    std::shared_ptr<vyr::Part> part;
    std::shared_ptr<vyr::Program> program;
    vyr::Layer* layer = nullptr;
    vyr::RenderContext context;
    std::array<std::vector<float>, 2> storage;
    std::array<float*, 2> pointers{};
    std::unique_ptr<vyr::Bus> bus;
};

std::shared_ptr<vyr::Oscillator> MakeBenchOscillator(FmBenchCase which)
{
    vyr::RegisterOscillatorElementTypes();
    if (which == kAnalogSinePeer)
        return std::make_shared<vyr::MinBlepGenerator>(String("Analog"));
    auto fm = std::make_shared<FmOscillator>(String("FM"));
    const auto& ids = FmOscillator::GetParameterIds();
    fm->SetParameter(ids.topology, which == kFmTopologyZero ? std::int32_t{0} : std::int32_t{10});
    fm->SetParameter(ids.feedback, 0.5f);
    fm->SetParameter(ids.ratio[1], 2.0f);
    fm->SetParameter(ids.ratio[2], 3.0f);
    fm->SetParameter(ids.ratioFine[3], 5.0f);
    return fm;
}

void BM_FmVoices(benchmark::State& state)
{
    const auto which = static_cast<FmBenchCase>(state.range(0));
    FmInstrumentRig rig(MakeBenchOscillator(which));
    std::vector<vyr::Event> start;
    for (std::int32_t k = 0; k < kFmVoices; ++k)
        start.emplace_back(0, 0x90, 0, 0, 48 + k, 100);
    rig.Render(start);
    const std::vector<vyr::Event> none;
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(none);
    if (rig.layer->GetVoiceCount() != static_cast<std::size_t>(kFmVoices))
    {
        state.SkipWithError(("started " + std::to_string(rig.layer->GetVoiceCount()) + " voices").c_str());
        return;
    }

    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state, [&]
    {
        rig.Render(none);
        benchmark::DoNotOptimize(rig.storage[0][kFmBlock - 1]);
    });
    if (!clean)
        return;

    static const char* const kLabels[] = {"FM topology 0, feedback 0.5", "FM topology 10, feedback 0.5",
                                          "peer: Analog, one sine copy"};
    state.SetLabel(kLabels[which]);
    vyr::bench::SetVoiceCounters(state, kFmVoices, kFmBlock, kFmRate);
}

/** The operator kernel alone: one sub-block of one operator with modulation, without and with feedback. */
void BM_FmOperatorKernel(benchmark::State& state)
{
    vyr::FmOperator op;
    op.increment = 440.0 / kFmRate;
    op.feedback = state.range(0) != 0 ? 0.5 : 0.0;
    std::array<float, 32> modulation{};
    std::array<float, 32> out{};
    for (std::size_t k = 0; k < modulation.size(); ++k)
        modulation[k] = 0.01f * static_cast<float>(k);
    for (auto _ : state)
    {
        op.Render(out.data(), modulation.data(), 32);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) != 0 ? "feedback" : "no feedback");
    state.counters["sample"] =
        benchmark::Counter(32.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_FmVoices)
    ->Name("FmVoices")
    ->Arg(kFmTopologyZero)
    ->Arg(kFmTopologyTen)
    ->Arg(kAnalogSinePeer)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FmOperatorKernel)->Name("FmVoices/OperatorKernel")->Arg(0)->Arg(1);
