// Noise voices rendered as a keygroup renders them: 1 to 512 voices of one noise oscillator, each voice from
// a voice pool rendered into the keygroup's bus and summed, at 48 kHz in blocks of 128. "per_voice_sample" is
// the cost of one sample of one voice. Run: ./vyr_bench --benchmark_filter=NoiseVoices
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/Event.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Times one noise oscillator shared by many pooled voices, without a real layer or engine around
// it. The constructor wires oscillator, keygroup stub and bus, then starts the voices. Each timed
// block renders them one after another through the same mono bus and adds them into one mix
// buffer. Both constants feed the set-up and the render loop, and the block size also scales the
// reported cost.
constexpr float kOscillatorSampleRate = 48000.0f;
constexpr std::uint32_t kOscillatorBlock = 128;

// Stands in for the keygroup the oscillator expects: no tuning offset, no lock, and nothing to do
// when asked to kill voices or refresh the bus.
class BenchKeygroup : public vyr::ProcessingElement, public vyr::OscillatorKeygroupInterface
{
  public:
    // The comma expression registers the element types before the base constructor runs; a call in
    // the body would come after it.
    BenchKeygroup() : ProcessingElement((vyr::RegisterOscillatorElementTypes(), "BenchKeygroup"), "Keygroup")
    {
    }

    float GetTotalTuning() const noexcept override { return 0.0f; }
    void KillVoices() override {}
    void RefreshOutputBus() override {}
    vyr::RecursiveLock* GetLayerLock() noexcept override { return nullptr; }
};

struct NoiseVoices
{
    NoiseVoices(int count, vyr::NoiseType type) : bus(vyr::ChannelLayout::Mono, kOscillatorBlock), mix(kOscillatorBlock, 0.0f)
    {
        context.SetSampleRate(kOscillatorSampleRate);
        noise = new vyr::NoiseOscillator();
        noise->SetParameter(vyr::NoiseOscillator::GetNoiseTypeId(), static_cast<std::int32_t>(type));
        noise->SetParameter(vyr::NoiseOscillator::GetValueId(), 0.5f);
        keygroup.AdoptChild(noise);
        noise->SetKeygroup(&keygroup);
        noise->Prepare(kOscillatorBlock, kOscillatorSampleRate);
        noise->SetOutputBus(0, &bus);
        for (int v = 0; v < count; ++v)
        {
            vyr::VoiceContextRef voice = pool.Acquire();
            // Status 144 is a MIDI note-on. Keys run from 36 to 107 and then repeat, so voice 72
            // plays key 36 again.
            const vyr::Event event(0, 144, 0, 0, 36 + v % 72, 100);
            voice->Init(context, event, nullptr);
            voice->Start(context);
            // The oscillator is handed only the context, so the voice being started must be made
            // current first.
            context.SetCurrentVoice(voice.get());
            noise->StartVoice(context, event);
            voices.push_back(voice);
        }
        context.SetCurrentVoice(nullptr);
    }

    ~NoiseVoices()
    {
        // Voice references go first, while the oscillator still has its keygroup and bus; then its
        // pointers to both are cleared before those members are destroyed.
        voices.clear();
        noise->SetKeygroup(nullptr);
        noise->SetOutputBus(0, nullptr);
    }

    void RenderBlock()
    {
        context.BeginBlock();
        bus.Allocate(&context.GetScratchPool(), static_cast<int>(kOscillatorBlock));
        for (const vyr::VoiceContextRef& voice : voices)
        {
            // One bus serves the voices in turn, so it is marked silent again before each; the sum
            // below expects this voice alone.
            bus.SetSilent(true);
            context.GetArena().Rewind();
            context.SetCurrentVoice(voice.get());
            noise->Process(context, kOscillatorBlock);
            const float* out = bus.GetChannel(0);
            for (std::uint32_t n = 0; n < kOscillatorBlock; ++n)
                mix[n] += out[n];
        }
        context.SetCurrentVoice(nullptr);
        context.EndBlock(kOscillatorBlock);
    }

    vyr::RenderContext context;
    vyr::Bus bus;
    BenchKeygroup keygroup;
    vyr::VoiceContextPool pool;
    vyr::NoiseOscillator* noise = nullptr;
    std::vector<vyr::VoiceContextRef> voices;
    std::vector<float> mix;
};

void NoiseVoicesBench(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    NoiseVoices voices(count, static_cast<vyr::NoiseType>(state.range(1)));
    // Warm-up: voice states, holder states and pools reach their working size.
    for (int block = 0; block < 4; ++block)
        voices.RenderBlock();
    for (auto _ : state)
    {
        voices.RenderBlock();
        benchmark::DoNotOptimize(voices.mix.data());
    }
    // Inverted rate, so time per sample: 8 voices make 1024 samples a block, and a block of 10.24
    // µs reads as 10 ns.
    state.counters["per_voice_sample"] =
        benchmark::Counter(static_cast<double>(count) * kOscillatorBlock,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void NoiseVoicesArguments(benchmark::internal::Benchmark* bench)
{
    for (const vyr::NoiseType type : {vyr::NoiseType::Band, vyr::NoiseType::White, vyr::NoiseType::Lorenz})
        for (const int count : {1, 8, 64, 512})
            bench->Args({count, static_cast<std::int64_t>(type)});
    bench->ArgNames({"voices", "type"});
}
} // namespace

BENCHMARK(NoiseVoicesBench)->Name("NoiseVoices")->Apply(NoiseVoicesArguments)->Unit(benchmark::kMicrosecond);
