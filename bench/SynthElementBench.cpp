// One host block of a multi's synth elements: 16 parts, each with a source, a pass-through insert and two
// sends (one pre-, one post-fader) into the synth's two aux effects, each aux with a pass-through insert;
// with and without meters watching every part, aux effect and the synth, at blocks of 64 and 512 samples.
// Measures what the tree itself costs: children, inserts, aux returns, sends, mixes and monitor copies.

#include "Vyr/DSP/MonitoringHelper.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
constexpr int kParts = 16;
constexpr std::uint16_t kMaxBlock = 512;
constexpr float kSynthSampleRate = 48000.0f;

class Level : public vyr::BasicSynthElement
{
  public:
    explicit Level(const vyr::String& name) : BasicSynthElement("BenchLevel", name)
    {
        BindCommonParameters(vyr::SynthElementParameter::all);
    }
};

/** Writes a slow ramp into its output bus, as a voice would. */
class Source : public vyr::BasicSynthElement
{
  public:
    Source() : BasicSynthElement("BenchSource", "Source") { BindCommonParameters(0); }

    void Render(vyr::RenderContext&, std::uint32_t frames, vyr::ProcessingElementState&) override
    {
        vyr::Bus* bus = GetOutputBus(0);
        if (bus == nullptr)
            return;
        float* const* channels = bus->GetWritePointers();
        for (int k = 0; k < bus->GetNumChannels(); ++k)
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[k][i] = 0.001f * static_cast<float>(i);
    }
};

/** Touches its bus and leaves it as it is: the cost of an insert's turn, not of its DSP. */
class PassThrough : public vyr::ProcessingElement
{
  public:
    PassThrough() : ProcessingElement("BenchPassThrough", vyr::String()) {}

    void Render(vyr::RenderContext&, std::uint32_t, vyr::ProcessingElementState&) override
    {
        vyr::Bus* bus = GetOutputBus(0);
        if (bus != nullptr && !bus->IsSilent())
            benchmark::DoNotOptimize(bus->GetWritePointers());
    }
};

struct PartTree
{
    explicit PartTree(bool meters)
    {
        vyr::BasicSynthElement::RegisterParameters();
        vyr::AuxEffect::RegisterParameters();
        vyr::BusRouter::RegisterParameters();
        for (std::size_t k = 0; k < storage.size(); ++k)
        {
            storage[k].assign(kMaxBlock, 0.0f);
            pointers[k] = storage[k].data();
        }
        main = std::make_unique<vyr::Bus>(vyr::ChannelLayout::Stereo, kMaxBlock, pointers.data(),
                                          vyr::Bus::Naming::MainOut);
        synth = std::make_shared<Level>("vyr");
        for (int a = 0; a < 2; ++a)
        {
            auto* aux = new vyr::AuxEffect();
            aux->AddInsertEffect(new PassThrough());
            synth->AddAuxEffect(aux);
        }
        for (int p = 0; p < kParts; ++p)
        {
            auto part = std::make_shared<Level>(vyr::String("Part %1").Arg(p));
            part->AddChild(std::make_shared<Source>());
            part->AddInsertEffect(new PassThrough());
            for (int s = 0; s < 2; ++s)
            {
                auto* send = new vyr::BusRouter();
                send->SetDestination(vyr::String("../../Aux%1").Arg(s));
                send->SetParameter(vyr::BusRouter::GetGainId(), 0.5f);
                send->SetParameter(vyr::BusRouter::GetPreFaderId(), s == 0);
                part->AddBusRouter(send);
            }
            synth->AddChild(part);
            if (meters)
                monitors.push_back(part->GetMonitoringHelper());
        }
        if (meters)
        {
            for (vyr::Element* aux : synth->GetAuxEffects())
                monitors.push_back(static_cast<vyr::AuxEffect*>(aux)->GetMonitoringHelper());
            monitors.push_back(synth->GetMonitoringHelper());
        }
        context.SetSampleRate(kSynthSampleRate);
        synth->Prepare(kMaxBlock, kSynthSampleRate);
        synth->SetOutputBus(0, main.get());
        for (const auto& monitor : monitors)
            monitor->AcquireBus(0);
    }

    ~PartTree()
    {
        for (const auto& monitor : monitors)
            monitor->ReleaseBus(0);
        synth->SetOutputBus(0, nullptr);
    }

    void Block(std::uint32_t frames)
    {
        context.BeginBlock();
        main->Allocate(nullptr, static_cast<int>(frames));
        synth->Process(context, frames);
        context.EndBlock(frames);
    }

    std::array<std::vector<float>, 2> storage;
    std::array<float*, 2> pointers{};
    std::unique_ptr<vyr::Bus> main;
    vyr::RenderContext context;
    std::shared_ptr<Level> synth;
    std::vector<std::shared_ptr<vyr::MonitoringHelper>> monitors;
};

void BM_SynthElementPartTree(benchmark::State& state)
{
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    PartTree tree(state.range(1) != 0);
    for (int warm = 0; warm < 8; ++warm)
        tree.Block(frames);
    for (auto _ : state)
    {
        tree.Block(frames);
        benchmark::DoNotOptimize(tree.main->GetChannels());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}
BENCHMARK(BM_SynthElementPartTree)->ArgNames({"frames", "meters"})->ArgsProduct({{64, 512}, {0, 1}});
} // namespace
