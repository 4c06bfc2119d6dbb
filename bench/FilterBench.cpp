// The biquad, ladder, state-variable, one-pole, LowPass 24, analog, Rez, LowPass 12 and comb filters, the
// digital filter (12, 48 and 96 dB, and the 96 dB peak gliding), the brickwall (with and without a running
// crossfade), the VYR and FX filters, the harmonic resonators (one and six bands, coupled or not) and the
// circuit models (the VCF-20 at Q 0.8 and its dual, the Sallen-Key's two outputs at Q 1, the Xpander in LP4
// and the five-tap BP4 with each curve and both algorithms, +6 dB drive, the VCF-4023 per voice and as an
// insert at 4x, the tone stack, and the magnetic bass shaper's two curves on a full-scale 40 Hz sine), as the
// plug-in runs them: made by the element factory and played per voice in a real layer's keygroup (1, 16 and
// 128 voices sounding, a state each), mono and stereo, at 48 kHz in blocks of 32 and 512 samples; the ladder
// with each solver at 2x "Simple" and 4x "Precise". "per_sample" is the time per block over the voices'
// samples. Peers in the same run:
//   - "None": the same rig without a filter (the layer's, the keygroup's and the signal's own cost), to
//     subtract from each filter row;
//   - JUCE's juce::dsp::IIR::Filter (a cookbook low-pass, one per voice and channel; and with the tone
//   stack's
//     third-order coefficients, its peer) and
//     juce::dsp::LadderFilter (24 dB low-pass, one per voice), juce::dsp::StateVariableTPTFilter (the SVF's
//     peer, one per voice) and juce::dsp::FirstOrderTPTFilter (the one pole's, one per voice), and
//     juce::dsp::DelayLine<float, Linear> fed back by hand (the comb's, one per voice), alone on the same
//     signals: compare them with a filter row minus its "None" row. The LadderFilter is the peer of the
//     LowPass 24 and analog rows, the IIR filter of the LowPass 12's, the TPT SVF of the Rez's;
//   - juce::dsp::IIR::Filter cascades from FilterDesign's Butterworth method (orders 2, 8, 16: the digital
//     filter's and the brickwall's peers) and six DelayLine<float, Linear> lines per voice, each fed back
//     through a FirstOrderTPTFilter (the resonators').
// BM_FilterNet/Comb/mono/128voices/128 plays the comb's rig and the "None" one in turns of 32 blocks:
// "net_per_sample" is that row less "None", taken over the same stretch of time. BM_FilterNet/Biquad, /OnePole,
// /LowPass12, /SVF, /Rez and /LowPass24 (the rows bounded against the biquad) do the same on every shape.
// BM_FilterMarginal/<choice>/mono/64to256/128 is each choice of the edit page's filter menu counted as
// bench/PluginVoicesBench.cpp counts it (the same node, bench/MenuFilters.h): the filter's and the "None"
// rigs at 64 and at 256 mono voices in turns, blocks of 128, (T256 - T64) / 192 net of "None". Its
// "net_per_sample" is the row each plug-in filter row is set beside (bench/compare-menu-filters.sh): the
// same voice counts load the caches alike, which the 128-voice rows do not (the comb's lines are 2 MB at
// 128 voices and 4 MB at 256).
// LowPass24Gliding and BiquadGliding are inserts whose cutoff moves between blocks: each block designs anew.
// Every timed block is checked for heap allocations (the row fails if any).

#include "ThreadCpuTime.h"
#include "TimedBlocks.h"
#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/DSP/ToneStackDsp.h"
#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Effects/AnalogFilters/ARP4023.h"
#include "Vyr/Effects/AnalogFilters/HighpassFilterRLProcessor.h"
#include "Vyr/Effects/AnalogFilters/MS20.h"
#include "Vyr/Effects/AnalogFilters/MS20Dual.h"
#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/AnalogFilters/SKF.h"
#include "Vyr/Effects/AnalogFilters/ToneStack.h"
#include "Vyr/Effects/AnalogFilters/XpanderFilter.h"
#include "Vyr/Effects/Filters/BiquadFilter.h"
#include "Vyr/Effects/Filters/BrickwallFilter.h"
#include "Vyr/Effects/Filters/CombFilter.h"
#include "Vyr/Effects/Filters/DigitalFilter.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/FxFilter.h"
#include "Vyr/Effects/Filters/HarmonicResonators.h"
#include "Vyr/Effects/Filters/OnePole.h"
#include "Vyr/Effects/Filters/Retro.h"
#include "Vyr/Effects/Filters/Rez.h"
#include "Vyr/Effects/Filters/SVF.h"
#include "Vyr/Effects/Filters/VyrFilter.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <juce_dsp/juce_dsp.h>
#include <tinyxml2.h>

#include "LoopingSignals.h"
#include "MenuFilters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::test::effects::EffectRig;
using vyr::test::effects::Placement;

constexpr float kFilterSampleRate = 48000.0f;
/** Each voice's signal loops over this many samples of noise. */
constexpr std::size_t kFilterSignalLength = 4800;
constexpr float kCutoff = 2000.0f;
constexpr int kVoiceCounts[] = {1, 16, 128};
/** The comb rows: a period of about 3.8 ms, fed back at 0.5. */
constexpr float kCombFreq = 261.63f;
constexpr float kCombFeedback = 0.5f;

struct FilterCase
{
    std::string label;
    std::string type;
    std::function<void(vyr::Element&)> configure;
    /** Set between timed blocks (its cost outside them), the block's count given: a moving parameter. */
    std::function<void(vyr::Element&, int)> everyBlock = {};
    /** Every voice's looping signal in place of its noise (kFilterSignalLength samples). */
    std::vector<float> signal = {};
    /** An insert runs once on the layer's bus: registered for one voice only. */
    Placement placement = Placement::PerVoice;
};

/** The tone stack's circuit and knobs in the bench: the first circuit, the knobs centred. */
vyr::ToneStackDsp BenchToneStack()
{
    vyr::ToneStackDsp design;
    design.sampleRate = kFilterSampleRate;
    design.UpdateCoefficients();
    return design;
}

/** Full scale at 40 Hz: 4 periods in the signal's length, so that it loops without a step. */
std::vector<float> FullScaleBass()
{
    std::vector<float> samples(kFilterSignalLength);
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<float>(
            std::sin(2.0 * 3.141592653589793 * 40.0 * static_cast<double>(n) / kFilterSampleRate));
    return samples;
}

/** The digital filter at a slope; the peak's "Freq" moves every block, so its coefficients glide. */
FilterCase DigitalFilterCase(const char* label, std::int32_t type, std::int32_t slope, bool glide)
{
    FilterCase row{label, "DigitalFilter",
                   [type, slope](vyr::Element& e)
                   {
                       e.SetParameter(vyr::DigitalFilter::GetTypeId(), type);
                       e.SetParameter(vyr::DigitalFilter::GetSlopeId(), slope);
                       e.SetParameter(vyr::DigitalFilter::GetFreqId(), kCutoff);
                       e.SetParameter(vyr::DigitalFilter::GetGainId(), 6.0f);
                       e.SetParameter(vyr::DigitalFilter::GetKeyTrackingId(), 0.5f);
                   }};
    if (glide)
        row.everyBlock = [](vyr::Element& e, int count)
        { e.SetParameter(vyr::DigitalFilter::GetFreqId(), count % 2 == 0 ? kCutoff : 1.3f * kCutoff); };
    return row;
}

/** The resonators with `bands` bands of a fifth apart, coupled or not. */
FilterCase ResonatorsCase(const char* label, std::size_t bands, std::int32_t coupling)
{
    using vyr::HarmonicResonators;
    return {label, "HarmonicResonators",
            [bands, coupling](vyr::Element& e)
            {
                for (std::size_t b = 0; b < HarmonicResonators::kBands; ++b)
                {
                    e.SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Enable),
                                   b < bands);
                    e.SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Coarse),
                                   static_cast<std::int32_t>(7 * b % 24));
                    e.SetParameter(HarmonicResonators::GetBandParameterId(b, HarmonicResonators::Coupling),
                                   0.3f);
                }
                e.SetParameter(HarmonicResonators::GetCouplingModeId(), coupling);
                e.SetParameter(HarmonicResonators::GetKeyTrackingId(), true);
                e.SetParameter(HarmonicResonators::GetDecayId(), 500.0f);
            }};
}

std::vector<FilterCase> Cases()
{
    using vyr::FilterParameters;
    using vyr::MoogLadder;
    std::vector<FilterCase> cases;
    cases.push_back({"Biquad", "BiquadFilter",
                     [](vyr::Element& e)
                     {
                         e.SetParameter(vyr::BiquadFilter::GetModeId(), std::int32_t{1});
                         e.SetParameter(FilterParameters::FreqId(), kCutoff);
                         e.SetParameter(FilterParameters::QId(), 0.5f);
                         e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                     }});
    const char* const solvers[] = {"ExpFeZero", "ExpFeLocal", "LinearImplicit"};
    for (std::int32_t algorithm = 0; algorithm < 3; ++algorithm)
        for (const std::int32_t type : {0, 1})
            cases.push_back(
                {std::string("Ladder") + solvers[algorithm] + (type == 0 ? "2xSimple" : "4xPrecise"),
                 "MoogLadder",
                 [algorithm, type](vyr::Element& e)
                 {
                     e.SetParameter(MoogLadder::GetAlgorithmId(), algorithm);
                     e.SetParameter(MoogLadder::GetOversamplingTypeId(), type);
                     e.SetParameter(MoogLadder::GetOversamplingId(), std::int32_t{type == 0 ? 2 : 4});
                     e.SetParameter(FilterParameters::FreqId(), kCutoff);
                     e.SetParameter(FilterParameters::QId(), 0.5f);
                     e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                     e.SetParameter(MoogLadder::GetVoltageRefId(), 0.5f);
                 }});
    cases.push_back({"SVF", "SVF",
                     [](vyr::Element& e)
                     {
                         e.SetParameter(vyr::SVF::GetFilterModeId(), std::int32_t{0});
                         e.SetParameter(FilterParameters::FreqId(), kCutoff);
                         e.SetParameter(FilterParameters::QId(), 0.5f);
                         e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                     }});
    cases.push_back({"OnePole", "OnePole",
                     [](vyr::Element& e)
                     {
                         e.SetParameter(FilterParameters::FreqId(), kCutoff);
                         e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                     }});
    // The resonant low-passes of the edit page's menu, and its comb.
    const auto resonantLowPass = [](vyr::Element& e)
    {
        e.SetParameter(FilterParameters::FreqId(), kCutoff);
        e.SetParameter(FilterParameters::QId(), 0.5f);
        e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
    };
    cases.push_back({"LowPass24", "MoogFilter", resonantLowPass});
    // As inserts whose cutoff moves every block (running voices keep theirs), so that each block designs
    // anew: the LowPass 24 its steps' responses, beside the biquad doing the same.
    const auto glide = [](vyr::Element& e, int count)
    { e.SetParameter(FilterParameters::FreqId(), count % 2 == 0 ? kCutoff : 1.3f * kCutoff); };
    cases.push_back({"LowPass24Gliding", "MoogFilter", resonantLowPass, glide, {}, Placement::Insert});
    cases.push_back({"BiquadGliding", "BiquadFilter", cases.front().configure, glide, {}, Placement::Insert});
    cases.push_back({"Analog", "Retro", resonantLowPass});
    cases.push_back({"Rez", "Rez", resonantLowPass});
    cases.push_back({"LowPass12", "IIRLFOFilter", resonantLowPass});
    cases.push_back({"Comb", "CombFilter",
                     [](vyr::Element& e)
                     {
                         e.SetParameter(vyr::CombFilter::GetModeId(), std::int32_t{0});
                         e.SetParameter(FilterParameters::FreqId(), kCombFreq);
                         e.SetParameter(FilterParameters::QId(), kCombFeedback);
                         e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                     }});
    // The digital filters.
    cases.push_back(DigitalFilterCase("DigitalLowPass12", vyr::DigitalFilter::LowPass, 1, false));
    cases.push_back(DigitalFilterCase("DigitalLowPass24", vyr::DigitalFilter::LowPass, 3, false));
    cases.push_back(DigitalFilterCase("DigitalLowPass48", vyr::DigitalFilter::LowPass, 5, false));
    cases.push_back(DigitalFilterCase("DigitalLowPass96", vyr::DigitalFilter::LowPass, 7, false));
    cases.push_back(DigitalFilterCase("DigitalPeak96Glide", vyr::DigitalFilter::Peak, 7, true));
    const auto brickwall = [](vyr::Element& e)
    {
        e.SetParameter(vyr::BrickwallFilter::GetSlopeId(), std::int32_t{2});
        e.SetParameter(FilterParameters::FreqId(), kCutoff);
    };
    cases.push_back({"Brickwall96", "BrickwallFilter", brickwall});
    // The soft bypass switched every block: the crossfade always runs.
    cases.push_back({"Brickwall96Fading", "BrickwallFilter", brickwall, [](vyr::Element& e, int count) {
                         e.SetParameter(vyr::BrickwallFilter::GetSoftBypassId(), count % 2 == 0);
                     }});
    cases.push_back({"VyrFilter", "VyrFilter",
                     [](vyr::Element& e)
                     {
                         e.SetParameter(vyr::VyrFilter::GetCutoffId(), -0.3f);
                         e.SetParameter(vyr::VyrFilter::GetQId(), 0.5f);
                     }});
    cases.push_back({"FxFilter", "FxFilter",
                     [](vyr::Element& e)
                     {
                         e.SetParameter(vyr::FxFilter::GetLowFreqId(), -0.3f);
                         e.SetParameter(vyr::FxFilter::GetHighFreqId(), 0.2f);
                         e.SetParameter(vyr::FxFilter::GetLowQId(), 0.5f);
                         e.SetParameter(vyr::FxFilter::GetHighQId(), 0.5f);
                     }});
    cases.push_back(ResonatorsCase("Resonators1Band", 1, 0));
    cases.push_back(ResonatorsCase("Resonators6Bands", 6, 0));
    cases.push_back(ResonatorsCase("Resonators6BandsRotCirc", 6, 2));
    // The circuit-model filters.
    cases.push_back({"VCF20Q0.8", "MS20",
                     [](vyr::Element& e)
                     {
                         e.SetParameter(FilterParameters::FreqId(), kCutoff);
                         e.SetParameter(FilterParameters::QId(), 0.8f);
                         e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                     }});
    cases.push_back({"VCF20Dual", "MS20Dual",
                     [](vyr::Element& e)
                     {
                         e.SetParameter(FilterParameters::FreqId(), kCutoff);
                         e.SetParameter(FilterParameters::QId(), 0.8f);
                         e.SetParameter(vyr::MS20Dual::GetFreqHPId(), 200.0f);
                         e.SetParameter(vyr::MS20Dual::GetQHPId(), 0.5f);
                         e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                     }});
    for (const std::int32_t output : {0, 1})
        cases.push_back({output == 0 ? "SallenKeySoftQ1" : "SallenKeyHardQ1", "SKF",
                         [output](vyr::Element& e)
                         {
                             e.SetParameter(vyr::SKF::GetOutputId(), output);
                             e.SetParameter(FilterParameters::FreqId(), kCutoff);
                             e.SetParameter(FilterParameters::QId(), 1.0f);
                             e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                         }});
    const char* const curves[] = {"SoftSat", "HardClip", "Linear"};
    for (const std::int32_t mode : {3, 9})
        for (std::int32_t curve = 0; curve < 3; ++curve)
            for (const std::int32_t algorithm : {0, 1})
                cases.push_back({std::string("Xpander") + (mode == 3 ? "LP4" : "BP4") + curves[curve] +
                                     (algorithm == 0 ? "I" : "II"),
                                 "XpanderFilter",
                                 [mode, curve, algorithm](vyr::Element& e)
                                 {
                                     e.SetParameter(vyr::XpanderFilter::GetModeId(), mode);
                                     e.SetParameter(vyr::XpanderFilter::GetDistortionTypeId(), curve);
                                     e.SetParameter(vyr::XpanderFilter::GetAlgorithmId(), algorithm);
                                     e.SetParameter(vyr::XpanderFilter::GetDriveId(), 6.0f);
                                     e.SetParameter(FilterParameters::FreqId(), kCutoff);
                                     e.SetParameter(FilterParameters::QId(), 0.5f);
                                     e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                                 }});
    // The 4023-type filter: per voice it runs at the rate whatever its setting; as an insert at 4x.
    for (const std::int32_t oversampling : {1, 4})
        cases.push_back({oversampling == 1 ? "VCF4023x1" : "VCF4023Insert4x",
                         "ARP4023",
                         [oversampling](vyr::Element& e)
                         {
                             e.SetParameter(vyr::ARP4023::GetOversamplingId(), oversampling);
                             e.SetParameter(FilterParameters::FreqId(), kCutoff);
                             e.SetParameter(FilterParameters::QId(), 0.5f);
                             e.SetParameter(FilterParameters::KeyTrackingId(), 0.5f);
                         },
                         {},
                         {},
                         oversampling == 1 ? Placement::PerVoice : Placement::Insert});
    cases.push_back({"ToneStack", "ToneStack",
                     [](vyr::Element& e) { e.SetParameter(vyr::ToneStack::GetModelId(), std::int32_t{0}); }});
    for (const std::int32_t curve : {1, 2})
        cases.push_back({curve == 1 ? "MagneticBassShaperModelC40Hz" : "MagneticBassShaperModelI40Hz",
                         "HighpassFilterRL",
                         [curve](vyr::Element& e)
                         {
                             e.SetParameter(vyr::HighpassFilterRLProcessor::GetModelId(), curve);
                             e.SetParameter(vyr::HighpassFilterRLProcessor::GetHighPassId(), 30.0f);
                         },
                         {},
                         FullScaleBass()});
    return cases;
}

void ReportPerSample(benchmark::State& state, std::uint32_t block, int voices)
{
    const double samples = static_cast<double>(block) * voices;
    state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

/** A rig playing `voices` voices of the row's signals through `filter` (null: the "None" row's rig),
    started and warmed: null, with the reason in `error`, when not every voice started. */
struct StartedRig
{
    std::unique_ptr<EffectRig> rig;
    std::shared_ptr<vyr::Element> effect;
};

/** Which key voice v plays: v itself for the per-voice rows; keys 36 to 99 in turn for the marginal rows, as
    the plug-in bench strikes them (so a key sounds several times at once). */
struct KeySpread
{
    int first = 0;
    int count = 128;
    int Of(int voice) const { return first + voice % count; }
};
constexpr KeySpread kPluginKeys{36, 64};

StartedRig StartRig(const FilterCase* filter, vyr::ChannelLayout layout, int voices, std::uint32_t block,
                    std::string& error, KeySpread keys = {})
{
    StartedRig started;
    started.rig = std::make_unique<EffectRig>(filter != nullptr ? filter->placement : Placement::PerVoice,
                                              kFilterSampleRate, 120.0f, layout);
    EffectRig& rig = *started.rig;
    rig.GetLayer().SetVoiceLimit(voices);
    rig.SetLooping(true);
    if (filter != nullptr)
    {
        vyr::test::effects::KitOptions options;
        options.configure = filter->configure;
        started.effect = vyr::test::effects::MakeEffect(filter->type, options);
        rig.Insert(started.effect);
    }
    std::vector<vyr::Event> start;
    for (int v = 0; v < voices; ++v)
    {
        const int key = keys.Of(v);
        if (v < keys.count)
            rig.SetSignal(key, filter != nullptr && !filter->signal.empty()
                                   ? filter->signal
                                   : vyr::test::effects::Noise(kFilterSignalLength,
                                                               static_cast<std::uint32_t>(key + 1), 0.5f));
        start.push_back(vyr::test::effects::NoteOnAt(0, key).event);
    }
    rig.RenderBlock(block, start);
    for (int warm = 0; warm < 64; ++warm)
        rig.RenderBlock(block, {});
    if (rig.GetNumVoices() != static_cast<std::size_t>(voices))
    {
        error = "started " + std::to_string(rig.GetNumVoices()) + " voices";
        started.rig.reset();
    }
    return started;
}

void RunFilter(benchmark::State& state, const FilterCase* filter, vyr::ChannelLayout layout, int voices)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    std::string error;
    StartedRig started = StartRig(filter, layout, voices, block, error);
    if (started.rig == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    int count = 0;
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        if (filter != nullptr && filter->everyBlock)
            filter->everyBlock(*started.effect, ++count);
        vyr::test::AllocationCounter::Arm();
        started.rig->RenderBlock(block, {});
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    ReportPerSample(state, block, voices);
}

/** The filters whose figures the issue bounds against the biquad, and the biquad itself. */
bool IsBoundAgainstTheBiquad(const std::string& label)
{
    for (const char* bounded : {"Biquad", "OnePole", "LowPass12", "SVF", "Rez", "LowPass24"})
        if (label == bounded)
            return true;
    return false;
}

/** The filter's rig and the "None" row's, 32 blocks each in turn, each turn's thread time taken apart:
    "net_per_sample" is the filter row less the "None" row over the same stretch of time, which the machine's
    drift between two rows does not reach. */
void RunFilterNet(benchmark::State& state, const FilterCase* filter, vyr::ChannelLayout layout, int voices)
{
    constexpr int kTurn = 32;
    const auto block = static_cast<std::uint32_t>(state.range(0));
    std::string error;
    StartedRig none = StartRig(nullptr, layout, voices, block, error);
    StartedRig with = StartRig(filter, layout, voices, block, error);
    if (none.rig == nullptr || with.rig == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    double netSeconds = 0.0;
    const auto turns = [&]
    {
        const double start = vyr::bench::ThreadCpuSeconds();
        for (int b = 0; b < kTurn; ++b)
            none.rig->RenderBlock(block, {});
        const double middle = vyr::bench::ThreadCpuSeconds();
        for (int b = 0; b < kTurn; ++b)
            with.rig->RenderBlock(block, {});
        netSeconds += vyr::bench::ThreadCpuSeconds() - 2.0 * middle + start;
    };
    if (!vyr::bench::TimeBlocksWithoutAllocation(state, turns))
        return;
    const double samples = static_cast<double>(state.iterations()) * kTurn * block * voices;
    state.counters["net_per_sample"] = benchmark::Counter(1e9 * netSeconds / samples); // ns
}

/** The marginal rows: the filter's rig and the "None" one, each at 64 and at 256 mono voices (keys as the
    plug-in bench strikes them), a second of blocks each in turn as the plug-in bench plays its rigs, each
    turn's thread time taken apart. "net_per_sample" is the filter's rigs less the "None" ones, 256 voices
    less 64 over the 192 between them, per voice and sample: the plug-in's rows count a filter so, and at
    those counts its state loads the caches as it does there. "net_per_sample_64" and "net_per_sample_256" are
    the filter's cost per voice at each count alone. */
void RunFilterMarginal(benchmark::State& state, const FilterCase* filter)
{
    constexpr int kFew = 64;
    constexpr int kMany = 256;
    const auto block = static_cast<std::uint32_t>(state.range(0));
    const int turn = static_cast<int>(kFilterSampleRate) / static_cast<int>(block);
    const vyr::ChannelLayout mono = vyr::ChannelLayout::Mono;
    std::string error;
    // The plug-in bench's order: the filter's few and many, then the plain few and many.
    StartedRig rigs[] = {StartRig(filter, mono, kFew, block, error, kPluginKeys),
                         StartRig(filter, mono, kMany, block, error, kPluginKeys),
                         StartRig(nullptr, mono, kFew, block, error, kPluginKeys),
                         StartRig(nullptr, mono, kMany, block, error, kPluginKeys)};
    for (const StartedRig& started : rigs)
        if (started.rig == nullptr)
        {
            state.SkipWithError(error.c_str());
            return;
        }
    double seconds[std::size(rigs)] = {};
    const auto playTurns = [&](bool timed)
    {
        for (std::size_t r = 0; r < std::size(rigs); ++r)
        {
            const double start = vyr::bench::ThreadCpuSeconds();
            for (int b = 0; b < turn; ++b)
                rigs[r].rig->RenderBlock(block, {});
            if (timed)
                seconds[r] += vyr::bench::ThreadCpuSeconds() - start;
        }
    };
    // Two turns each before timing, as the plug-in bench warms its rigs.
    playTurns(false);
    playTurns(false);
    if (!vyr::bench::TimeBlocksWithoutAllocation(state, [&] { playTurns(true); }))
        return;
    // A key struck again must not have ended the voices already on it.
    for (std::size_t r = 0; r < std::size(rigs); ++r)
        if (rigs[r].rig->GetNumVoices() != static_cast<std::size_t>(r % 2 == 0 ? kFew : kMany))
        {
            state.SkipWithError(
                ("voices ended: " + std::to_string(rigs[r].rig->GetNumVoices()) + " left").c_str());
            return;
        }
    const double voiceSamples = static_cast<double>(state.iterations()) * turn * block; // per voice
    const double few = seconds[0] - seconds[2];
    const double many = seconds[1] - seconds[3];
    state.counters["net_per_sample"] =
        benchmark::Counter(1e9 * (many - few) / ((kMany - kFew) * voiceSamples));
    state.counters["net_per_sample_64"] = benchmark::Counter(1e9 * few / (kFew * voiceSamples));
    state.counters["net_per_sample_256"] = benchmark::Counter(1e9 * many / (kMany * voiceSamples));
}

/** Each choice of the edit page's filter menu, its element loaded from the node the plug-in bench plays. */
std::vector<FilterCase> MenuCases()
{
    std::vector<FilterCase> cases;
    for (const vyr::bench::MenuFilter& choice : vyr::bench::kMenuFilters)
        cases.push_back({choice.label, choice.type,
                         [node = vyr::bench::MenuFilterNode(choice)](vyr::Element& e)
                         {
                             tinyxml2::XMLDocument document;
                             document.Parse(node.c_str());
                             e.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                                  vyr::DocumentFormat::current);
                         }});
    return cases;
}

/** Each voice's channels of noise, copied into place before every block as the rig's signal is. */
struct PeerSignals : vyr::bench::LoopingSignals<float>
{
    PeerSignals(int voices, int channels, std::uint32_t block)
        : LoopingSignals(vyr::test::effects::Noise(kFilterSignalLength, 7, 0.5f),
                         static_cast<std::size_t>(voices * channels), block)
    {
    }
};

template <class Body> void TimePeer(benchmark::State& state, std::uint32_t block, int voices, Body&& body)
{
    juce::ScopedNoDenormals denormalsOff;
    for (int warm = 0; warm < 64; ++warm)
        body();
    if (vyr::bench::TimeBlocksWithoutAllocation(state, body))
        ReportPerSample(state, block, voices);
}

/** One IIR filter of these coefficients per voice and channel. */
void RunJuceIirOf(benchmark::State& state, int channels, int voices,
                  const juce::dsp::IIR::Coefficients<float>::Ptr& coefficients)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    PeerSignals signals(voices, channels, block);
    std::vector<juce::dsp::IIR::Filter<float>> filters(signals.work.size());
    for (auto& filter : filters)
    {
        filter.coefficients = coefficients;
        filter.prepare({kFilterSampleRate, block, 1});
    }
    TimePeer(state, block, voices,
             [&]
             {
                 signals.Refill(block);
                 for (std::size_t f = 0; f < filters.size(); ++f)
                 {
                     juce::dsp::AudioBlock<float> audio(&signals.pointers[f], 1, block);
                     filters[f].process(juce::dsp::ProcessContextReplacing<float>(audio));
                 }
             });
}

void RunJuceIir(benchmark::State& state, int channels, int voices)
{
    // The biquad row's low-pass: resonance 0.5 is a cookbook quality of 3.5.
    RunJuceIirOf(state, channels, voices,
                 juce::dsp::IIR::Coefficients<float>::makeLowPass(kFilterSampleRate, kCutoff, 3.5f));
}

/** The tone stack's peer: its third-order design as JUCE's IIR filter. */
void RunJuceIir3(benchmark::State& state, int channels, int voices)
{
    const vyr::ToneStackDsp design = BenchToneStack();
    const auto f = [](double value) { return static_cast<float>(value); };
    RunJuceIirOf(state, channels, voices,
                 new juce::dsp::IIR::Coefficients<float>(f(design.b0), f(design.b1), f(design.b2),
                                                         f(design.b3), 1.0f, f(design.a1), f(design.a2),
                                                         f(design.a3)));
}

/** One JUCE processor per voice over its channels, set up by `setUp`. */
template <class Filter, class SetUp>
void RunJucePerVoice(benchmark::State& state, int channels, int voices, SetUp setUp)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    PeerSignals signals(voices, channels, block);
    std::vector<std::unique_ptr<Filter>> filters;
    for (int v = 0; v < voices; ++v)
    {
        auto filter = std::make_unique<Filter>();
        filter->prepare({kFilterSampleRate, block, static_cast<juce::uint32>(channels)});
        setUp(*filter);
        filters.push_back(std::move(filter));
    }
    TimePeer(state, block, voices,
             [&]
             {
                 signals.Refill(block);
                 for (int v = 0; v < voices; ++v)
                 {
                     juce::dsp::AudioBlock<float> audio(
                         &signals.pointers[static_cast<std::size_t>(v * channels)],
                         static_cast<std::size_t>(channels), block);
                     filters[static_cast<std::size_t>(v)]->process(
                         juce::dsp::ProcessContextReplacing<float>(audio));
                 }
             });
}

void RunJuceLadder(benchmark::State& state, int channels, int voices)
{
    RunJucePerVoice<juce::dsp::LadderFilter<float>>(state, channels, voices,
                                                    [](juce::dsp::LadderFilter<float>& ladder)
                                                    {
                                                        ladder.setMode(juce::dsp::LadderFilterMode::LPF24);
                                                        ladder.setCutoffFrequencyHz(kCutoff);
                                                        ladder.setResonance(0.5f);
                                                        ladder.setDrive(1.2f);
                                                    });
}

void RunJuceSvf(benchmark::State& state, int channels, int voices)
{
    RunJucePerVoice<juce::dsp::StateVariableTPTFilter<float>>(
        state, channels, voices,
        [](auto& filter)
        {
            filter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
            filter.setCutoffFrequency(kCutoff);
            filter.setResonance(1.0f); // damping 0.5, as the SVF row's Q 0.5
        });
}

void RunJuceFirstOrder(benchmark::State& state, int channels, int voices)
{
    RunJucePerVoice<juce::dsp::FirstOrderTPTFilter<float>>(
        state, channels, voices,
        [](auto& filter)
        {
            filter.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
            filter.setCutoffFrequency(kCutoff);
        });
}

/** The comb's peer: a linearly interpolated delay line per voice over its channels, fed back by hand. */
void RunJuceComb(benchmark::State& state, int channels, int voices)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    PeerSignals signals(voices, channels, block);
    std::vector<std::unique_ptr<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>>>
        lines;
    for (int v = 0; v < voices; ++v)
    {
        auto line =
            std::make_unique<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>>(
                4096);
        line->prepare({kFilterSampleRate, block, static_cast<juce::uint32>(channels)});
        // Read before the new sample is pushed: one sample less than the period.
        line->setDelay(kFilterSampleRate / kCombFreq - 1.0f);
        lines.push_back(std::move(line));
    }
    TimePeer(state, block, voices,
             [&]
             {
                 signals.Refill(block);
                 for (int v = 0; v < voices; ++v)
                 {
                     auto& line = *lines[static_cast<std::size_t>(v)];
                     for (int c = 0; c < channels; ++c)
                     {
                         float* x = signals.pointers[static_cast<std::size_t>(v * channels + c)];
                         for (std::uint32_t n = 0; n < block; ++n)
                         {
                             const float y = x[n] + kCombFeedback * line.popSample(c);
                             line.pushSample(c, y);
                             x[n] = y;
                         }
                     }
                 }
             });
}

/** The digital filter's and the brickwall's peer: a Butterworth low-pass cascade of `order` per channel. */
void RunJuceButterworth(benchmark::State& state, int channels, int voices, int order)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    PeerSignals signals(voices, channels, block);
    const auto design = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod(
        kCutoff, kFilterSampleRate, order);
    std::vector<std::vector<juce::dsp::IIR::Filter<float>>> cascades(signals.work.size());
    for (auto& cascade : cascades)
        for (const auto& coefficients : design)
        {
            cascade.emplace_back(coefficients);
            cascade.back().prepare({kFilterSampleRate, block, 1});
        }
    TimePeer(state, block, voices,
             [&]
             {
                 signals.Refill(block);
                 for (std::size_t f = 0; f < cascades.size(); ++f)
                 {
                     juce::dsp::AudioBlock<float> audio(&signals.pointers[f], 1, block);
                     for (auto& section : cascades[f])
                         section.process(juce::dsp::ProcessContextReplacing<float>(audio));
                 }
             });
}

/** The resonators' peer: six linearly interpolated lines per voice, each fed back through a first-order
    low-pass. */
void RunJuceResonators(benchmark::State& state, int channels, int voices)
{
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    constexpr int kLines = 6;
    const auto block = static_cast<std::uint32_t>(state.range(0));
    PeerSignals signals(voices, channels, block);
    std::vector<std::unique_ptr<Line>> lines;
    std::vector<std::unique_ptr<juce::dsp::FirstOrderTPTFilter<float>>> tones;
    for (int i = 0; i < voices * kLines; ++i)
    {
        auto line = std::make_unique<Line>(4096);
        line->prepare({kFilterSampleRate, block, static_cast<juce::uint32>(channels)});
        line->setDelay(kFilterSampleRate / (kCombFreq * static_cast<float>(1 + i % kLines)) - 1.0f);
        lines.push_back(std::move(line));
        auto tone = std::make_unique<juce::dsp::FirstOrderTPTFilter<float>>();
        tone->prepare({kFilterSampleRate, block, static_cast<juce::uint32>(channels)});
        tone->setCutoffFrequency(8000.0f);
        tones.push_back(std::move(tone));
    }
    TimePeer(state, block, voices,
             [&]
             {
                 signals.Refill(block);
                 for (int v = 0; v < voices; ++v)
                     for (int c = 0; c < channels; ++c)
                     {
                         float* x = signals.pointers[static_cast<std::size_t>(v * channels + c)];
                         for (std::uint32_t n = 0; n < block; ++n)
                         {
                             float sum = 0.0f;
                             for (int l = 0; l < kLines; ++l)
                             {
                                 const auto index = static_cast<std::size_t>(v * kLines + l);
                                 const float y = tones[index]->processSample(
                                     c, x[n] + kCombFeedback * lines[index]->popSample(c));
                                 lines[index]->pushSample(c, y);
                                 sum += y;
                             }
                             x[n] = sum;
                         }
                     }
             });
}

const bool filterBenchmarksRegistered = []
{
    static const std::vector<FilterCase> cases = Cases();
    for (const vyr::ChannelLayout layout : {vyr::ChannelLayout::Mono, vyr::ChannelLayout::Stereo})
    {
        const int channels = layout == vyr::ChannelLayout::Mono ? 1 : 2;
        const std::string where = layout == vyr::ChannelLayout::Mono ? "/mono/" : "/stereo/";
        for (const int voices : kVoiceCounts)
        {
            const std::string suffix = where + std::to_string(voices) + "voices";
            // The plug-in's own shape (mono voices in the hundreds, blocks of 128) also gets rows, the like
            // of bench/PluginVoicesBench.cpp's per-filter rows.
            const bool pluginShape = layout == vyr::ChannelLayout::Mono && voices == 128;
            const auto blocks = [pluginShape](benchmark::internal::Benchmark* row)
            {
                row->Arg(32)->Arg(512);
                if (pluginShape)
                    row->Arg(128);
            };
            blocks(benchmark::RegisterBenchmark(("BM_Filter/None" + suffix).c_str(), RunFilter, nullptr,
                                                layout, voices));
            for (const FilterCase& filter : cases)
            {
                if (filter.placement == Placement::PerVoice || voices == 1)
                    blocks(benchmark::RegisterBenchmark(("BM_Filter/" + filter.label + suffix).c_str(),
                                                        RunFilter, &filter, layout, voices));
                // The rows bounded against the biquad, and the biquad's, less "None" taken in turns: their
                // figures against the biquad without the machine's drift between a row and "None".
                if (IsBoundAgainstTheBiquad(filter.label))
                    blocks(benchmark::RegisterBenchmark(("BM_FilterNet/" + filter.label + suffix).c_str(),
                                                        RunFilterNet, &filter, layout, voices));
                // The comb's per-voice row less "None", also taken in turns.
                if (pluginShape && filter.label == "Comb")
                    benchmark::RegisterBenchmark(("BM_FilterNet/Comb" + suffix).c_str(), RunFilterNet, &filter,
                                                 layout, voices)
                        ->Arg(128);
            }
            benchmark::RegisterBenchmark(("BM_FilterPeer/JuceIIR" + suffix).c_str(), RunJuceIir, channels,
                                         voices)
                ->Arg(32)
                ->Arg(512);
            benchmark::RegisterBenchmark(("BM_FilterPeer/JuceIIR3" + suffix).c_str(), RunJuceIir3, channels,
                                         voices)
                ->Arg(32)
                ->Arg(512);
            benchmark::RegisterBenchmark(("BM_FilterPeer/JuceLadder" + suffix).c_str(), RunJuceLadder,
                                         channels, voices)
                ->Arg(32)
                ->Arg(512);
            benchmark::RegisterBenchmark(("BM_FilterPeer/JuceSVF" + suffix).c_str(), RunJuceSvf, channels,
                                         voices)
                ->Arg(32)
                ->Arg(512);
            benchmark::RegisterBenchmark(("BM_FilterPeer/JuceFirstOrder" + suffix).c_str(), RunJuceFirstOrder,
                                         channels, voices)
                ->Arg(32)
                ->Arg(512);
            benchmark::RegisterBenchmark(("BM_FilterPeer/JuceComb" + suffix).c_str(), RunJuceComb, channels,
                                         voices)
                ->Arg(32)
                ->Arg(512);
            for (const int order : {2, 8, 16})
                benchmark::RegisterBenchmark(
                    ("BM_FilterPeer/JuceButterworth" + std::to_string(order) + suffix).c_str(),
                    RunJuceButterworth, channels, voices, order)
                    ->Arg(32)
                    ->Arg(512);
            benchmark::RegisterBenchmark(("BM_FilterPeer/JuceResonators" + suffix).c_str(), RunJuceResonators,
                                         channels, voices)
                ->Arg(32)
                ->Arg(512);
        }
    }
    static const std::vector<FilterCase> menu = MenuCases();
    for (const FilterCase& filter : menu)
        benchmark::RegisterBenchmark(("BM_FilterMarginal/" + filter.label + "/mono/64to256").c_str(),
                                     RunFilterMarginal, &filter)
            ->Arg(128)
            ->Iterations(5);
    return true;
}();
} // namespace
