// The optical levelling amplifier's circuit model, per channel-sample at 48 kHz on a 1 kHz sine of peak 0.5
// with the default controls and the peak reduction at 60 %:
//   BM_LA2AFloor: the work the model counts, as a plain Eigen loop (five side-chain passes of a 4×13 product
//     with the emitter's 28-term sum, one 7×13 state update; ten output-stage passes of two triode
//     evaluations, a closed-form 4×4 inverse and a 4×10 product, then one 4×10 update): the floor;
//   BM_LA2AModel/steady: LA2AModel::ProcessSample, which costs at most 1.25x the floor;
//   BM_LA2AModel/compression_modulated: the same with the peak reduction changed every 32 samples (a
//     reduction of the side chain each time), which adds at most 10 %.
// The element itself, stereo as an insert and per voice, is in BM_Effect/LA2A (EffectBench.cpp); its
// "cpu_per_audio_s" gives the voices per core (1 / value).

#include "Vyr/Effects/Dynamics/LA2AModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::LA2AMatrix;
using vyr::LA2AModel;
using vyr::LA2ATriode;
using vyr::LA2AVector;

constexpr int kLa2aBenchBlock = 32;

std::vector<float> La2aBenchSine()
{
    std::vector<float> out(48000);
    for (std::size_t n = 0; n < out.size(); ++n)
        out[n] = 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 48000.0));
    return out;
}

void SetLa2aCounters(benchmark::State& state)
{
    const auto perTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_channel_sample"] = benchmark::Counter(kLa2aBenchBlock, perTime);
    state.counters["cpu_per_audio_s"] = benchmark::Counter(kLa2aBenchBlock / 48000.0, perTime);
}

void BM_LA2AFloor(benchmark::State& state)
{
    LA2AModel model;
    model.Prepare(48000.0f);
    const LA2AMatrix<4, 13> p = model.GetP();
    const LA2AMatrix<7, 13> u = model.GetU();
    const LA2AMatrix<4, 10> stageP = model.GetOutputStage().p;
    const LA2AMatrix<4, 10> stageU = model.GetOutputStage().u;
    const vyr::LA2ACellParameters& cell = LA2AModel::CellSets()[4];
    const std::vector<float> signal = La2aBenchSine();
    LA2AVector<13> z = LA2AVector<13>::Zero();
    LA2AVector<7> x = LA2AVector<7>::Zero();
    LA2AVector<4> v(5.0, 0.0, -0.8, 83.5);
    LA2AVector<10> stageZ = LA2AVector<10>::Zero();
    LA2AVector<4> stageV(-0.8, 84.9, -1.13, 111.7);
    LA2AVector<4> charges = LA2AVector<4>::Zero();
    LA2AMatrix<4, 4> newton = LA2AMatrix<4, 4>::Identity();
    LA2ATriode first;
    LA2ATriode second;
    std::size_t position = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < kLa2aBenchBlock; ++k)
        {
            const double s = signal[position];
            position = position + 1 == signal.size() ? 0 : position + 1;
            z(7) = 61.5 * std::tanh(0.1 * s);
            for (int pass = 0; pass < 5; ++pass)
            {
                // The emitter's sum as above its threshold: the expensive case.
                z(10) = -cell.Emitter(4.0 + std::abs(v(0)));
                first.EvaluateLimitedCurrents(v(2), v(3));
                z(11) = first.ig;
                z(12) = first.ip;
                v -= newton * (0.1 * (v - p * z));
            }
            x += u * z;
            z.head<7>() = x;
            stageZ(4) = s;
            for (int pass = 0; pass < 10; ++pass)
            {
                first.EvaluateJacobian(stageV(0), stageV(1));
                second.EvaluateJacobian(stageV(2), stageV(3));
                LA2AMatrix<4, 4> j = LA2AMatrix<4, 4>::Zero();
                j(0, 0) = first.dIgdVgk;
                j(1, 0) = first.dIpdVgk;
                j(1, 1) = first.dIpdVpk;
                j(2, 2) = second.dIgdVgk;
                j(3, 2) = second.dIpdVgk;
                j(3, 3) = second.dIpdVpk;
                const LA2AMatrix<4, 4> inverse =
                    LA2AMatrix<4, 4>(LA2AMatrix<4, 4>::Identity() - stageP.block<4, 4>(0, 6) * j).inverse();
                first.EvaluateCurrents(stageV(0), stageV(1));
                second.EvaluateCurrents(stageV(2), stageV(3));
                stageZ.tail<4>() << first.ig, first.ip, second.ig, second.ip;
                stageV -= 0.1 * (inverse * (stageV - stageP * stageZ));
            }
            charges += stageU * stageZ;
        }
        benchmark::DoNotOptimize(v.data());
        benchmark::DoNotOptimize(stageV.data());
        benchmark::DoNotOptimize(charges.data());
    }
    SetLa2aCounters(state);
}
BENCHMARK(BM_LA2AFloor);

void RunLa2aModel(benchmark::State& state, bool modulated)
{
    LA2AModel model;
    model.SetPeakReduction(0.3);
    model.Prepare(48000.0f);
    const std::vector<float> signal = La2aBenchSine();
    std::size_t position = 0;
    bool high = false;
    for (auto _ : state)
    {
        if (modulated)
        {
            high = !high;
            model.SetPeakReduction(high ? 0.31 : 0.3);
        }
        for (int k = 0; k < kLa2aBenchBlock; ++k)
        {
            float y = signal[position];
            position = position + 1 == signal.size() ? 0 : position + 1;
            benchmark::DoNotOptimize(model.ProcessSample(y, y));
            benchmark::DoNotOptimize(y);
        }
    }
    SetLa2aCounters(state);
}

void BM_LA2AModel_Steady(benchmark::State& state)
{
    RunLa2aModel(state, false);
}
void BM_LA2AModel_CompressionModulated(benchmark::State& state)
{
    RunLa2aModel(state, true);
}
BENCHMARK(BM_LA2AModel_Steady)->Name("BM_LA2AModel/steady");
BENCHMARK(BM_LA2AModel_CompressionModulated)->Name("BM_LA2AModel/compression_modulated");
} // namespace
