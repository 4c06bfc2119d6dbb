// Modulation of a synthetic tree: N effects of M modulatable parameters, each parameter driven by K
// connections, rendered in V voices at 48 kHz. Times one block (all voices) with constant and with moving
// sources, for blocks of 64 and 512. Run: ./vyr_bench --benchmark_filter=Modulated
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Utils/Bus.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kMaxParameters = 16;
constexpr float kModulationSampleRate = 48000.0f;

const std::array<vyr::ParameterId, kMaxParameters>& BenchParameterIds()
{
    static const std::array<vyr::ParameterId, kMaxParameters> ids = [] {
        vyr::Engine::RegisterParameters();
        std::array<vyr::ParameterId, kMaxParameters> made{};
        for (int p = 0; p < kMaxParameters; ++p)
        {
            vyr::ParameterDescription<float> description(vyr::String("BenchP%1").Arg(p),
                                                         vyr::ParameterRange{0.0f, 1.0f}, vyr::ParameterUnit::Generic,
                                                         nullptr, 0.5f);
            made[static_cast<std::size_t>(p)] = vyr::ParameterRegistry::Instance().Register(description);
        }
        return made;
    }();
    return ids;
}

/** A sine at a low rate, one value per slot; or a constant. */
class BenchSource : public vyr::ControlSignalSource
{
  public:
    BenchSource(const vyr::String& name, bool movingSource, float rateHz)
        : ControlSignalSource("BenchSource", name, kBipolar), moving(movingSource),
          step(2.0f * 3.14159265f * rateHz * 32.0f / kModulationSampleRate)
    {
    }

    void RenderControl(vyr::RenderContext& context, vyr::ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override
    {
        state.BeginOutput();
        if (!moving)
        {
            state.SetOutput(0.25f);
            return;
        }
        float* out = state.GetOutputBlock(context);
        const std::uint32_t slots = wholeRange ? (frames + 31) / 32 : 1;
        for (std::uint32_t k = 0; k <= slots; ++k)
            out[k] = std::sin(phase + step * static_cast<float>(k));
        phase = std::fmod(phase + step * static_cast<float>(slots), 6.2831853f);
        state.SetOutputConstant(false);
    }

  private:
    bool moving;
    float step;
    float phase = 0.0f;
};

struct BenchState : vyr::ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    vyr::ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }
    std::array<float, kMaxParameters> values{};
};

/** Scales its bus by the mean of its parameters. */
class BenchEffect : public vyr::BasicProcessingElement
{
  public:
    BenchEffect(const vyr::String& name, int parameters) : BasicProcessingElement("BenchEffect", name), count(parameters)
    {
        SetStates(new BenchState(this), new BenchState(this));
        std::vector<std::unique_ptr<vyr::ParameterInfoBase>> infos;
        for (int p = 0; p < count; ++p)
            infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
                BenchParameterIds()[static_cast<std::size_t>(p)], this, &BenchEffect::Get, &BenchEffect::Set, p));
        AddParameterInfos(std::move(infos));
    }

    using BasicProcessingElement::Process;
    void Process(vyr::RenderContext&, vyr::ProcessingElementState& stateBase, std::uint32_t frames,
                 float* const* channels, bool& silent) override
    {
        const auto& state = static_cast<BenchState&>(stateBase);
        float gain = 0.0f;
        for (int p = 0; p < count; ++p)
            gain += state.values[static_cast<std::size_t>(p)];
        gain /= static_cast<float>(count);
        for (std::uint32_t c = 0; c < GetChannelCount(); ++c)
            for (std::uint32_t n = 0; n < frames; ++n)
                channels[c][n] *= gain;
        silent = false;
    }

  private:
    float Get(BenchState* state, int index) const { return state->values[static_cast<std::size_t>(index)]; }
    void Set(BenchState* state, int index, float value) { state->values[static_cast<std::size_t>(index)] = value; }

    int count;
};

class Host : public vyr::ProcessingElement
{
  public:
    Host() : ProcessingElement("Host", "Host") {}
};

struct BenchTree
{
    BenchTree(int effects, int parameters, int connections, int voiceCount, bool moving, std::uint32_t maxFrames)
        : left(maxFrames), right(maxFrames), pointers{left.data(), right.data()},
          bus(vyr::ChannelLayout::Stereo, static_cast<int>(maxFrames), pointers.data())
    {
        context.SetSampleRate(kModulationSampleRate);
        for (int k = 0; k < connections; ++k)
            host.AddControlSignalSource(new BenchSource(vyr::String("S%1").Arg(k), moving, 0.5f + static_cast<float>(k)));
        for (int e = 0; e < effects; ++e)
        {
            auto* effect = new BenchEffect(vyr::String("E%1").Arg(e), parameters);
            host.AdoptChild(effect);
            for (int p = 0; p < parameters; ++p)
                for (int k = 0; k < connections; ++k)
                {
                    vyr::ModulationRequest request;
                    request.parameterId = BenchParameterIds()[static_cast<std::size_t>(p)];
                    request.source = vyr::String("../S%1").Arg(k);
                    request.ratio = 0.2f;
                    effect->AddConnection(request, false);
                }
            list.push_back(effect);
        }
        host.Prepare(static_cast<std::uint16_t>(maxFrames), kModulationSampleRate);
        for (BenchEffect* effect : list)
            effect->SetOutputBus(0, &bus);
        for (int v = 0; v < voiceCount; ++v)
        {
            voices.push_back(std::make_unique<vyr::VoiceContext>());
            context.SetCurrentVoice(voices.back().get());
            vyr::Event note(0, 144, 0, 0, 48 + v, 100);
            for (BenchEffect* effect : list)
                effect->StartVoice(context, note);
        }
        context.SetCurrentVoice(nullptr);
    }

    ~BenchTree()
    {
        for (auto& voice : voices)
            voice->Reset();
        for (BenchEffect* effect : list)
            effect->SetOutputBus(0, nullptr);
    }

    void Render(std::uint32_t frames)
    {
        context.BeginBlock();
        host.Process(context, frames);
        for (auto& voice : voices)
        {
            context.GetArena().Rewind();
            context.SetCurrentVoice(voice.get());
            for (BenchEffect* effect : list)
            {
                bus.SetNumFrames(static_cast<int>(frames));
                bus.SetSilent(false);
                effect->Process(context, frames);
            }
        }
        context.SetCurrentVoice(nullptr);
        context.EndBlock(frames);
    }

    std::vector<float> left;
    std::vector<float> right;
    std::array<float*, 2> pointers;
    vyr::Bus bus;
    vyr::RenderContext context;
    Host host;
    std::vector<BenchEffect*> list;
    std::vector<std::unique_ptr<vyr::VoiceContext>> voices;
};

// Arguments: effects, parameters, connections per parameter, voices, block size, moving (0 or 1).
void BM_ModulatedTree(benchmark::State& state)
{
    BenchParameterIds(); // registers the engine's parameters too, before any element is made
    const auto frames = static_cast<std::uint32_t>(state.range(4));
    BenchTree tree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                   static_cast<int>(state.range(2)), static_cast<int>(state.range(3)), state.range(5) != 0, frames);
    for (int warm = 0; warm < 8; ++warm)
        tree.Render(frames);
    for (auto _ : state)
    {
        tree.Render(frames);
        benchmark::DoNotOptimize(tree.left.data());
    }
    state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Shapes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"N", "M", "K", "V", "frames", "moving"});
    for (const int moving : {0, 1})
        for (const int frames : {64, 512})
        {
            bench->Args({8, 4, 2, 1, frames, moving});
            bench->Args({8, 4, 2, 16, frames, moving});
            bench->Args({32, 8, 4, 16, frames, moving});
        }
}
} // namespace

BENCHMARK(BM_ModulatedTree)->Apply(Shapes);
