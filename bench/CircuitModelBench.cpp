// The three circuit models solved sample by sample (diode clipper, tube amp, TS overdrive) at their highest
// drive on full-scale noise, mono, 48 kHz, blocks of 128, through the element's own Process with its live
// state: what one voice of each costs. "newton_passes" is the solver's mean passes per sample,
// "voices_per_core" the mono voices one core renders in real time. Full-scale noise is the worst case: the
// circuit jumps between operating regions at every sample, where music mostly moves within one.

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Distortion/DiodeClipper.h"
#include "Vyr/Effects/Distortion/JCMAmp.h"
#include "Vyr/Effects/Distortion/TSDrive.h"
#include "Vyr/Effects/EffectElementTypes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using vyr::test::effects::EffectHarness;

constexpr std::uint32_t kCircuitBlock = 128;
constexpr std::size_t kSignalLength = 48000;

template <class Element, class State> void RunModel(benchmark::State& state, std::shared_ptr<Element> model)
{
    EffectHarness harness(model, vyr::ChannelLayout::Mono);
    auto& live = harness.LiveState<State>();
    const std::vector<float> noise = vyr::test::effects::Noise(kSignalLength, 5, 1.0f);
    std::vector<float> block(kCircuitBlock);
    float* channels[] = {block.data()};
    std::size_t position = 0;
    const auto solve = [&]
    {
        for (std::uint32_t n = 0; n < kCircuitBlock; ++n)
            block[n] = noise[(position + n) % kSignalLength];
        position = (position + kCircuitBlock) % kSignalLength;
        bool silent = false;
        harness.Effect().Process(harness.Context(), live, kCircuitBlock, channels, silent);
        benchmark::DoNotOptimize(block.data());
    };
    for (int warm = 0; warm < 64; ++warm)
        solve();
    const std::uint64_t passesBefore = live.newtonPasses;
    const std::uint64_t samplesBefore = live.solvedSamples;
    for (auto _ : state)
        solve();
    const auto perTime = benchmark::Counter::kIsIterationInvariantRate;
    state.counters["voices_per_core"] = benchmark::Counter(kCircuitBlock / 48000.0, perTime);
    state.counters["newton_passes"] = static_cast<double>(live.newtonPasses - passesBefore) /
                                      static_cast<double>(live.solvedSamples - samplesBefore);
}

void BM_CircuitModel_DiodeClipper(benchmark::State& state)
{
    vyr::RegisterEffectElementTypes();
    auto clipper = std::make_shared<vyr::DiodeClipper>();
    clipper->SetParameter(vyr::DiodeClipper::GetDriveId(), 30.0f);
    clipper->SetParameter(vyr::DiodeClipper::GetAsymmetryId(), 1.0f);
    RunModel<vyr::DiodeClipper, vyr::DiodeClipperState>(state, clipper);
}

void BM_CircuitModel_TubeAmp(benchmark::State& state)
{
    vyr::RegisterEffectElementTypes();
    auto amp = std::make_shared<vyr::JCMAmp>();
    amp->SetParameter(vyr::JCMAmp::GetInputVoltageId(), 2.0f);
    amp->SetParameter(vyr::JCMAmp::GetDriveId(), 1.0f);
    RunModel<vyr::JCMAmp, vyr::JCMAmpState>(state, amp);
}

void BM_CircuitModel_TSOverdrive(benchmark::State& state)
{
    vyr::RegisterEffectElementTypes();
    auto drive = std::make_shared<vyr::TSDrive>();
    drive->SetParameter(vyr::TSDrive::GetDriveId(), 1.0f);
    drive->SetParameter(vyr::TSDrive::GetInputVoltageId(), 2.0f);
    RunModel<vyr::TSDrive, vyr::TSDriveState>(state, drive);
}
} // namespace

BENCHMARK(BM_CircuitModel_DiodeClipper);
BENCHMARK(BM_CircuitModel_TubeAmp);
BENCHMARK(BM_CircuitModel_TSOverdrive);
