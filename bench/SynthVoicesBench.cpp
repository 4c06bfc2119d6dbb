// Voices per core of the synthesis oscillators, played through a layer and keygroup as the plug-in builds
// them: 48 kHz, 16 voices held, blocks of 32, 128 and 512 frames. Compare "voice_sample" (one voice for one
// sample) with FmVoices/0 in the same run.
//   - Additive: 256 partials (keys 24 to 39, all partials below half the rate) with one and with three unison
//     voices, through each kernel build of the partial bank (portable, SSE, AVX); "partial_sample" is the cost
//     of one partial for one sample.
//   - Drum: the defaults; a saw with Noise pitch modulation. Both with ten-second decays, and a voice that has
//     ended is struck again, as a drum part plays it.
//   - 8o8 Bass Drum: Classic; Classic with its "Pitch" moved by an LFO (up to a cent), read every sub-block:
//     the circuit's matrices are rebuilt every 32 frames at every block size ("rebuilds_per_subblock" counts
//     them).
//   - Bowed String: the cello's lowest string held, "Constant" and "Tremolo"; "mode_sample" is the cost of one
//     mode for one sample, "designs_per_subblock" shows that a held note with unchanged inputs does not
//     rebuild its modes. BowedModePasses times the five per-sample passes of the mode bank alone.
//   - PartialBankKernel/<build> times the partial bank alone (256 partials, each kernel build).
// Denormals are off, as in the plug-in's blocks. The runs fail when a timed block allocates from the heap.
// Run: ./vyr_bench --benchmark_filter='FmVoices/0|SynthVoices'

#include "LayerBenchRig.h"
#include "TimedBlocks.h"
#include "Vyr/DSP/ModalResonatorBank.h"
#include "Vyr/DSP/PartialBank.h"
#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/Additive.h"
#include "Vyr/Oscillators/BassDrumOscillator.h"
#include "Vyr/Oscillators/BowedStringOscillatorModal.h"
#include "Vyr/Oscillators/DrumOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::bench::LayerBenchRig;

constexpr float kSynthRate = 48000.0f;
constexpr std::int32_t kSynthVoices = 16;

enum SynthCase : std::int64_t
{
    kAdditivePortable = 0,
    kAdditiveSse,
    kAdditiveAvx,
    kAdditiveThreePortable,
    kAdditiveThreeSse,
    kAdditiveThreeAvx,
    kDrumDefaults,
    kDrumSawNoise,
    kBassDrumClassic,
    kBassDrumMovingPitch,
    kBowedConstant,
    kBowedTremolo,
    kSynthCaseCount,
};

bool IsAdditive(SynthCase which)
{
    return which <= kAdditiveThreeAvx;
}

std::int32_t UnisonOf(SynthCase which)
{
    return which >= kAdditiveThreePortable && which <= kAdditiveThreeAvx ? 3 : 1;
}

vyr::PartialBankBuild BuildOf(SynthCase which)
{
    static const vyr::PartialBankBuild builds[] = {vyr::PartialBankBuild::Portable, vyr::PartialBankBuild::Sse,
                                                   vyr::PartialBankBuild::Avx};
    return builds[static_cast<std::size_t>(which) % 3];
}

std::shared_ptr<vyr::Oscillator> MakeSynthOscillator(SynthCase which)
{
    if (IsAdditive(which))
    {
        auto additive = std::make_shared<vyr::Additive>();
        additive->SetParameter(vyr::Additive::GetParameterId(vyr::Additive::kNumVoices), UnisonOf(which));
        // Voices are cloned from the prototype: its banks carry the build every voice runs.
        auto* prototype = static_cast<vyr::AdditiveState*>(additive->GetPrototypeState());
        for (vyr::PartialBank& bank : prototype->banks)
            bank = vyr::PartialBank(BuildOf(which));
        return additive;
    }
    if (which == kDrumDefaults || which == kDrumSawNoise)
    {
        using D = vyr::DrumOscillator;
        auto drum = std::make_shared<D>();
        drum->SetParameter(D::GetParameterId(D::kOscDecay), 10.0f);
        drum->SetParameter(D::GetParameterId(D::kNoiseDecay), 10.0f);
        if (which == kDrumSawNoise)
        {
            drum->SetParameter(D::GetParameterId(D::kWaveform), std::int32_t{2});
            drum->SetParameter(D::GetParameterId(D::kPitchModType), std::int32_t{2});
            drum->SetParameter(D::GetParameterId(D::kPitchModAmount), 12.0f);
            drum->SetParameter(D::GetParameterId(D::kPitchModRate), 200.0f);
        }
        return drum;
    }
    if (which == kBowedConstant || which == kBowedTremolo)
    {
        using Bowed = vyr::BowedStringOscillatorModal;
        auto bowed = std::make_shared<Bowed>();
        // The cello's lowest string ("Lowest"), every voice on the same string as a section would play it.
        bowed->SetParameter(Bowed::GetParameterId(Bowed::kStringNumber), std::int32_t{3});
        if (which == kBowedTremolo)
            bowed->SetParameter(Bowed::GetParameterId(Bowed::kPlayingMode), std::int32_t{4});
        return bowed;
    }
    return std::make_shared<vyr::BassDrumOscillator>();
}

struct SynthRig : LayerBenchRig
{
    SynthRig(SynthCase which, std::uint16_t block) : LayerBenchRig(block, kSynthRate, kSynthVoices)
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
        layer->AddKeygroup(keygroup);
        oscillator = MakeSynthOscillator(which);
        keygroup->AddOscillator(oscillator);
        if (which == kBassDrumMovingPitch)
        {
            // A sine LFO moves the pitch by up to a cent, read every sub-block: the circuit's matrices are
            // rebuilt every 32 frames whatever the block. Connected once the oscillator is in the keygroup,
            // where the source's path is found.
            auto* lfo = new vyr::LFO(vyr::String("LFO 1"));
            lfo->SetParameter(vyr::LFO::GetParameterIds().freq, 5.0f);
            keygroup->AddControlSignalSource(lfo);
            vyr::ModulationRequest request;
            request.parameterId = vyr::Oscillator::GetPitchId();
            request.source = "../LFO 1";
            request.ratio = 0.01f;
            oscillator->AddConnection(request, true);
        }
        Start(kSynthVoices);
        // Keys 24 to 39: the highest fundamental, 77.8 Hz, still keeps all 256 partials below 24 kHz. The
        // bowed cello string plays keys 36 to 51 from its own open C.
        const std::int32_t first = which == kBowedConstant || which == kBowedTremolo ? 36 : 24;
        for (std::int32_t k = 0; k < kSynthVoices; ++k)
        {
            strikes.emplace_back(0, 0x90, 0, 0, first + k, 100);
            releases.emplace_back(0, 0x80, 0, 0, first + k, 0);
        }
    }

    /** One block; voices that ended by themselves are struck again, as a drum part plays them. */
    void Block()
    {
        if (layer->GetVoiceCount() < static_cast<std::size_t>(kSynthVoices))
        {
            Render(releases);
            Render(strikes);
            return;
        }
        Render(none);
    }

    /** The first voice's state of the oscillator, or null. */
    vyr::ElementState* FirstVoiceState() const
    {
        for (const auto& node : layer->GetVoices().InOrder())
            if (vyr::ElementState* state = node.voice->FindElementState(*oscillator))
                return state;
        return nullptr;
    }

    vyr::Keygroup* keygroup = nullptr;
    std::shared_ptr<vyr::Oscillator> oscillator;
    std::vector<vyr::Event> strikes;
    std::vector<vyr::Event> releases;
    const std::vector<vyr::Event> none;
};

void BM_SynthVoices(benchmark::State& state)
{
    // As the plug-in renders its blocks: decaying modes and filters must not run on denormals.
    const vyr::ScopedFlushToZero noDenormals;
    const auto which = static_cast<SynthCase>(state.range(0));
    const auto block = static_cast<std::uint16_t>(state.range(1));
    if (IsAdditive(which) && BuildOf(which) == vyr::PartialBankBuild::Avx &&
        vyr::PartialBank::BestBuild() != vyr::PartialBankBuild::Avx)
    {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    SynthRig rig(which, block);
    rig.Render(rig.strikes);
    for (int warm = 0; warm < 64; ++warm)
        rig.Block();
    if (rig.layer->GetVoiceCount() != static_cast<std::size_t>(kSynthVoices))
    {
        state.SkipWithError(("started " + std::to_string(rig.layer->GetVoiceCount()) + " voices").c_str());
        return;
    }
    // What the timed blocks rebuild: the bass drum's matrices, the bowed string's modes.
    const auto rebuilds = [&]() -> double
    {
        vyr::ElementState* voice = rig.FirstVoiceState();
        if (voice == nullptr)
            return 0.0;
        if (which == kBassDrumClassic || which == kBassDrumMovingPitch)
            return static_cast<vyr::BassDrumOscillatorState*>(voice)->circuit.rebuilds;
        if (which == kBowedConstant || which == kBowedTremolo)
            return static_cast<vyr::BowedStringOscillatorModalState*>(voice)->bank.designs;
        return 0.0;
    };
    const double rebuiltBefore = rebuilds();
    const bool clean = vyr::bench::TimeBlocksWithoutAllocation(state,
                                                               [&]
                                                               {
                                                                   rig.Block();
                                                                   benchmark::DoNotOptimize(rig.storage[0][block - 1]);
                                                               });
    if (!clean)
        return;
    static const char* const kLabels[] = {
        "Additive 256 partials, 1 voice, portable", "Additive 256 partials, 1 voice, SSE",
        "Additive 256 partials, 1 voice, AVX",      "Additive 256 partials, 3 voices, portable",
        "Additive 256 partials, 3 voices, SSE",     "Additive 256 partials, 3 voices, AVX",
        "Drum defaults",                            "Drum saw, Noise pitch modulation",
        "8o8 Bass Drum Classic",                    "8o8 Bass Drum Classic, pitch moved every sub-block",
        "Bowed String, cello lowest string, Constant", "Bowed String, cello lowest string, Tremolo"};
    state.SetLabel(kLabels[which]);
    vyr::bench::SetVoiceCounters(state, kSynthVoices, block, kSynthRate);
    const double subBlocks = static_cast<double>(state.iterations()) * (block / 32.0);
    if (which == kBassDrumClassic || which == kBassDrumMovingPitch)
        state.counters["rebuilds_per_subblock"] = (rebuilds() - rebuiltBefore) / subBlocks;
    if (which == kBowedConstant || which == kBowedTremolo)
    {
        state.counters["designs_per_subblock"] = (rebuilds() - rebuiltBefore) / subBlocks;
        if (const vyr::ElementState* voice = rig.FirstVoiceState())
        {
            const double modes = static_cast<const vyr::BowedStringOscillatorModalState*>(voice)->bank.modeCount;
            state.counters["modes"] = modes;
            state.counters["mode_sample"] = benchmark::Counter(
                static_cast<double>(kSynthVoices) * block * modes,
                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        }
    }
    if (IsAdditive(which))
    {
        const double partialSamples = static_cast<double>(kSynthVoices) * block * 256.0 * UnisonOf(which);
        state.counters["partial_sample"] = benchmark::Counter(
            partialSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

void SynthVoicesArguments(benchmark::internal::Benchmark* benchmark)
{
    for (std::int64_t which = 0; which < kSynthCaseCount; ++which)
        for (const std::int64_t block : {32, 128, 512})
            benchmark->Args({which, block});
}
} // namespace

/** The five per-sample passes of the bowed cello's lowest string at 65.4 Hz, 48 kHz (free step, free bow
    velocity, force, bow velocity and bridge force), in the one pass the voice runs, without the friction
    solve. */
void BM_BowedModePasses(benchmark::State& state)
{
    const vyr::ScopedFlushToZero noDenormals;
    auto bank = std::make_unique<vyr::ModalResonatorBank>();
    const vyr::BowedStringData& row = vyr::BowedStringTable::Row(2, 3);
    bank->density = row.density;
    bank->tension = row.tension;
    bank->diameter = 2.0 * row.radius;
    bank->youngsModulus = row.youngsModulus;
    bank->frequency = 65.406;
    bank->diameterScale = 0.0;
    bank->Prepare(kSynthRate);
    bank->ComputeModes();
    bank->pendingForce = static_cast<float>(0.01 / bank->density);
    bank->pendingStep = true;
    float sink = 0.0f;
    for (auto _ : state)
    {
        float bridge = 0.0f;
        sink += bank->StepWithPendingForce(bridge) + bridge;
        benchmark::DoNotOptimize(sink);
    }
    state.counters["modes"] = bank->modeCount;
    state.counters["mode_sample"] = benchmark::Counter(static_cast<double>(bank->modeCount),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

/** The partial bank alone, 256 held partials below half the rate (the Additive voice's fundamental of 77.8 Hz
    at 48 kHz), 32 samples a call as a voice's sub-block, through each kernel build: "partial_sample" is one
    partial's recursion and sum for one sample. */
void BM_PartialBankKernel(benchmark::State& state)
{
    const vyr::ScopedFlushToZero noDenormals;
    const auto build = BuildOf(static_cast<SynthCase>(state.range(0)));
    if (build == vyr::PartialBankBuild::Avx && vyr::PartialBank::BestBuild() != vyr::PartialBankBuild::Avx)
    {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    auto bank = std::make_unique<vyr::PartialBank>(build);
    bank->SetCount(vyr::PartialBank::kMaxPartials);
    for (std::uint32_t i = 0; i < vyr::PartialBank::kMaxPartials; ++i)
        bank->SetPartial(i, 77.8f / kSynthRate * static_cast<float>(i + 1), 1.0f / static_cast<float>(i + 1), 0.0f);
    float out[32];
    for (auto _ : state)
    {
        bank->Process(out, 32);
        benchmark::DoNotOptimize(out[31]);
    }
    static const char* const kBuilds[] = {"portable", "SSE", "AVX"};
    state.SetLabel(kBuilds[state.range(0)]);
    state.counters["partial_sample"] =
        benchmark::Counter(32.0 * vyr::PartialBank::kMaxPartials,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BowedModePasses)->Name("SynthVoices/BowedModePasses");
BENCHMARK(BM_PartialBankKernel)->Name("SynthVoices/PartialBankKernel")->DenseRange(0, 2);
BENCHMARK(BM_SynthVoices)->Name("SynthVoices")->Apply(SynthVoicesArguments)->Unit(benchmark::kMicrosecond);
