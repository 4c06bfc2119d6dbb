// What a voice costs the user: the built bundle, loaded through its VST3 interfaces as a host loads it,
// renders the first sound (band noise through "Amp. Env") on four parts from a saved state, 48 kHz, blocks
// of 128. Each second N notes are struck, evenly spread over the second and over the four parts' channels,
// each held 0.6 s; with its release a voice lasts about a second, so about N voices sound at once.
//
// The marginal cost of a voice is the difference between N = 256 and N = 64, divided by the 192 voices
// between them: it leaves out what the plug-in costs with no voice at all. "voice_sample" is that cost for
// one voice and one sample, "voices_per_core" how many such voices one core renders in real time (a rate,
// "k/s", counted as voice-seconds rendered per CPU second). Compare with FirstSound, which drives one layer
// directly: bench/compare-fluidsynth.sh measures the same program against FluidSynth.
// The run fails when a timed block allocates from the heap on the rendering thread.
// BM_PluginVoicesMarginalWith/Phasor plays the same state with a "Phasor" (its defaults, Order 3) in every
// keygroup's insert chain, one per voice: its voice_sample less the plain row's is the effect's cost per
// voice and sample, to set beside BM_Effect/Phasor/64voices; /AnalogChorus likewise with an "AnalogChorus",
// beside BM_Effect/AnalogChorus/64voices; /Zedo with a "Zedo" (its defaults), beside BM_Effect/Zedo/64voices;
// /Rotary2 with a "Rotary2" (its defaults), beside BM_Effect/Rotary2/64voices; /Shifter with a "Shifter" a
// fifth up (its 20 ms grains), beside BM_Effect/Shifter/64voices: within 1.2 x of what that row predicts.
// BM_PluginVoicesMarginalWithFilter/<choice> plays it with each choice of the edit page's filter menu as the
// keygroup's filter (bench/MenuFilters.h: Freq 2 kHz, Q 0.5, KeyTracking 0.5): its extra_voice_sample is the
// filter's cost per voice and sample, beside BM_FilterMarginal/<choice>/mono/64to256/128
// (bench/FilterBench.cpp), the same node in a real keygroup timed the same way: mono voices, blocks of 128,
// the difference between 256 and 64 voices over 192, net of "None". Both then carry the same cache load,
// which a row at one count does not: the comb's lines alone are 1 MB at 64 voices and 4 MB at 256.
// bench/compare-menu-filters.sh runs the pairs. The digital filters' and the circuit-model filters' rows
// play in the same place, each beside the FilterBench row its registration names.
// Each row with an insert also plays the plain state, second by second beside its own: "extra_voice_sample"
// is that same difference (the insert's cost per voice and sample) taken over the same seconds, which the
// machine's drift between two rows does not reach; "extra_voice_sample_64" and "_256" are the insert's cost
// per voice at each count alone.
// Run: ./vyr_bench --benchmark_filter=PluginVoices (VYR_BENCH_PLUGIN_BUNDLE=<bundle> loads another build's).

#include "MenuFilters.h"
#include "ThreadCpuTime.h"
#include "Vst3Plugin.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::host::MidiMessage;
using vyr::host::Transport;
using vyr::host::Vst3Instance;
using vyr::host::Vst3Module;

constexpr int kPluginBlock = 128;
constexpr double kPluginSampleRate = 48000.0;
constexpr int kBlocksPerSecond = 375; // 48,000 / 128
constexpr int kHoldBlocks = 225;      // 0.6 s

/** The MIDI of every block of one second when `perSecond` notes are struck each second: the notes of the
    second start evenly spaced, on channels 0 to 3 in turn, at keys 36 to 99, and end 0.6 s later (in the
    next second for the late ones, so the schedule repeats seamlessly). */
std::vector<std::vector<MidiMessage>> MakeSchedule(int perSecond)
{
    std::vector<std::vector<MidiMessage>> blocks(kBlocksPerSecond);
    for (int i = 0; i < perSecond; ++i)
    {
        const int channel = i % 4;
        const auto key = static_cast<std::uint8_t>(36 + (i / 4) % 64);
        const int start = i * kBlocksPerSecond / perSecond;
        const int end = (start + kHoldBlocks) % kBlocksPerSecond;
        blocks[static_cast<std::size_t>(start)].push_back(
            MidiMessage{0, static_cast<std::uint8_t>(0x90 | channel), key, 100});
        blocks[static_cast<std::size_t>(end)].push_back(
            MidiMessage{0, static_cast<std::uint8_t>(0x80 | channel), key, 0});
    }
    return blocks;
}

/** One instance of the bundle playing the schedule of `perSecond` notes. */
class PluginRig
{
  public:
    PluginRig(Vst3Module& module, int perSecond, const std::string& text) : schedule(MakeSchedule(perSecond))
    {
        std::string error;
        instance = Vst3Instance::Create(module, error);
        const std::vector<std::uint8_t> state(text.begin(), text.end());
        ok = instance != nullptr && instance->LoadState(state) &&
             instance->Prepare(kPluginSampleRate, kPluginBlock, false, false, error);
        message = error;
    }

    /** Renders one second; its CPU time on this thread, and the heap allocations counted meanwhile. */
    double RenderSecond(std::size_t& allocations)
    {
        const Transport transport;
        const double start = vyr::bench::ThreadCpuSeconds();
        vyr::test::AllocationCounter::Arm();
        for (const std::vector<MidiMessage>& midi : schedule)
            instance->Process(kPluginBlock, midi, transport);
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
        return vyr::bench::ThreadCpuSeconds() - start;
    }

    bool ok = false;
    std::string message;

  private:
    std::vector<std::vector<MidiMessage>> schedule;
    std::unique_ptr<Vst3Instance> instance;
};

/** The saved first sound with `insert` (an element node, or nothing) as every keygroup's insert chain. */
std::string FirstSoundState(const std::string& insert)
{
    std::ifstream file(VYR_BENCH_FIRST_SOUND_STATE, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (insert.empty())
        return text;
    const std::string end = "</Oscillators>";
    const std::string chain = "<Inserts>" + insert + "</Inserts>";
    for (std::size_t at = text.find(end); at != std::string::npos;
         at = text.find(end, at + end.size() + chain.size()))
        text.insert(at + end.size(), chain);
    return text;
}

void BM_PluginVoicesMarginalWith(benchmark::State& state, const std::string& insert)
{
    std::string error;
    // Another build's bundle may stand in, to time two builds turn by turn with the same bench.
    const char* other = std::getenv("VYR_BENCH_PLUGIN_BUNDLE");
    const std::unique_ptr<Vst3Module> module =
        Vst3Module::Load(other != nullptr ? other : VYR_PLUGIN_BUNDLE, error);
    if (module == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    constexpr int kFew = 64;
    constexpr int kMany = 256;
    const std::string saved = FirstSoundState(insert);
    PluginRig few(*module, kFew, saved);
    PluginRig many(*module, kMany, saved);
    // With an insert, the plain state plays too, second by second beside it: their difference, taken over
    // the same stretch of time, leaves out how the machine's speed drifts between one row and another.
    std::vector<std::unique_ptr<PluginRig>> plain;
    if (!insert.empty())
    {
        const std::string plainState = FirstSoundState(std::string());
        plain.push_back(std::make_unique<PluginRig>(*module, kFew, plainState));
        plain.push_back(std::make_unique<PluginRig>(*module, kMany, plainState));
    }
    bool ok = few.ok && many.ok;
    std::string message = few.message + many.message;
    for (const auto& rig : plain)
    {
        ok = ok && rig->ok;
        message += rig->message;
    }
    if (!ok)
    {
        state.SkipWithError(("the bundle did not take the state: " + message).c_str());
        return;
    }
    // Two seconds each before timing: every voice slot, arena and table reaches its working size.
    std::size_t warmUp = 0;
    for (int second = 0; second < 2; ++second)
    {
        few.RenderSecond(warmUp);
        many.RenderSecond(warmUp);
        for (const auto& rig : plain)
            rig->RenderSecond(warmUp);
    }

    double fewSeconds = 0.0;
    double manySeconds = 0.0;
    double plainFew = 0.0;
    double plainMany = 0.0;
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        const double f = few.RenderSecond(allocations);
        const double m = many.RenderSecond(allocations);
        fewSeconds += f;
        manySeconds += m;
        state.SetIterationTime(m - f);
        if (!plain.empty())
        {
            plainFew += plain[0]->RenderSecond(allocations);
            plainMany += plain[1]->RenderSecond(allocations);
        }
    }
    if (allocations != 0)
        state.SkipWithError("a timed block allocated from the heap");

    const auto seconds = static_cast<double>(state.iterations());
    const double marginal = (manySeconds - fewSeconds) / seconds; // CPU seconds for 192 voices over 1 s
    const double voiceSample = marginal / ((kMany - kFew) * kPluginSampleRate);
    state.counters["voice_sample"] = benchmark::Counter(voiceSample * 1e9); // ns
    state.counters["voices_per_core"] = benchmark::Counter(1.0 / (voiceSample * kPluginSampleRate));
    state.counters["block_us_64"] = benchmark::Counter(1e6 * fewSeconds / seconds / kBlocksPerSecond);
    state.counters["block_us_256"] = benchmark::Counter(1e6 * manySeconds / seconds / kBlocksPerSecond);
    if (!plain.empty())
    {
        const double plainMarginal = (plainMany - plainFew) / seconds;
        state.counters["extra_voice_sample"] =
            benchmark::Counter(1e9 * (marginal - plainMarginal) / ((kMany - kFew) * kPluginSampleRate)); // ns
        // The insert's cost per voice at each count alone: how it grows with the voices' load on the caches.
        state.counters["extra_voice_sample_64"] =
            benchmark::Counter(1e9 * (fewSeconds - plainFew) / (seconds * kFew * kPluginSampleRate));
        state.counters["extra_voice_sample_256"] =
            benchmark::Counter(1e9 * (manySeconds - plainMany) / (seconds * kMany * kPluginSampleRate));
    }
}
void BM_PluginVoicesMarginal(benchmark::State& state)
{
    BM_PluginVoicesMarginalWith(state, std::string());
}
BENCHMARK(BM_PluginVoicesMarginal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_PluginVoicesMarginalWith, Phasor, std::string("<Phasor Name=\"Phasor\"/>"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_PluginVoicesMarginalWith, AnalogChorus, std::string("<AnalogChorus Name=\"Chorus\"/>"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_PluginVoicesMarginalWith, Zedo, std::string("<Zedo Name=\"Tape\"/>"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

/** BM_PluginVoicesMarginalWithFilter/<label>: the plain state with `insert` in every keygroup. */
void RegisterFilterRow(const char* label, std::string insert)
{
    benchmark::RegisterBenchmark((std::string("BM_PluginVoicesMarginalWithFilter/") + label).c_str(),
                                 [insert = std::move(insert)](benchmark::State& state)
                                 { BM_PluginVoicesMarginalWith(state, insert); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
}

const bool menuFiltersRegistered = []
{
    for (const vyr::bench::MenuFilter& filter : vyr::bench::kMenuFilters)
        RegisterFilterRow(filter.label, vyr::bench::MenuFilterNode(filter));
    return true;
}();
/** The resonators' six bands as bench/FilterBench.cpp's "Resonators6Bands" row sets them. */
std::string SixResonatorBands()
{
    std::string xml = "<HarmonicResonators Name=\"Filter\" CouplingMode=\"0\" KeyTracking=\"1\" Decay=\"500\"";
    for (int b = 0; b < 6; ++b)
        xml += " BandEnable" + std::to_string(b + 1) + "=\"1\" BandCoarse" + std::to_string(b + 1) + "=\"" +
               std::to_string(7 * b % 24) + "\" BandCoupling" + std::to_string(b + 1) + "=\"0.3\"";
    return xml + "/>";
}

/** The digital filters as bench/FilterBench.cpp's rows set them, in the keygroup's insert chain, beside
    BM_Filter/<row>/stereo/16voices (the first sound is mono: half the stereo row). */
const bool digitalFiltersRegistered = []
{
    const std::pair<const char*, std::string> rows[] = {
        {"DigitalLowPass24", "<DigitalFilter Name=\"Filter\" Slope=\"3\" Freq=\"2000\" Gain=\"6\" KeyTracking=\"0.5\"/>"},
        {"DigitalLowPass48", "<DigitalFilter Name=\"Filter\" Slope=\"5\" Freq=\"2000\" Gain=\"6\" KeyTracking=\"0.5\"/>"},
        {"Brickwall96", "<BrickwallFilter Name=\"Filter\" Slope=\"2\" Freq=\"2000\"/>"},
        {"VyrFilter", "<VyrFilter Name=\"Filter\" Cutoff=\"-0.3\" Q=\"0.5\"/>"},
        {"Resonators6Bands", SixResonatorBands()}};
    for (const auto& [label, insert] : rows)
        RegisterFilterRow(label, insert);
    return true;
}();
/** The circuit-model filters as bench/FilterBench.cpp's rows set them, in the keygroup's insert chain, beside
    BM_Filter/<row>/mono/16voices. */
const bool circuitFiltersRegistered = []
{
    const std::pair<const char*, const char*> rows[] = {
        {"VCF20Q0.8", "<MS20 Name=\"Filter\" Freq=\"2000\" Q=\"0.8\" KeyTracking=\"0.5\"/>"},
        {"VCF20Dual", "<MS20Dual Name=\"Filter\" Freq=\"2000\" Q=\"0.8\" FreqHP=\"200\" Q_HP=\"0.5\" "
                      "KeyTracking=\"0.5\"/>"},
        {"SallenKeySoftQ1", "<SKF Name=\"Filter\" Freq=\"2000\" Q=\"1\" KeyTracking=\"0.5\" Output=\"0\"/>"},
        {"XpanderLP4SoftSatI", "<XpanderFilter Name=\"Filter\" Mode=\"3\" DistortionType=\"0\" Algorithm=\"0\" "
                               "Drive=\"6\" Freq=\"2000\" Q=\"0.5\" KeyTracking=\"0.5\"/>"},
        {"VCF4023x1", "<ARP4023 Name=\"Filter\" Freq=\"2000\" Q=\"0.5\" KeyTracking=\"0.5\"/>"}};
    for (const auto& [label, insert] : rows)
        RegisterFilterRow(label, insert);
    return true;
}();
BENCHMARK_CAPTURE(BM_PluginVoicesMarginalWith, Rotary2, std::string("<Rotary2 Name=\"Rotary\"/>"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_PluginVoicesMarginalWith, Shifter, std::string("<Shifter Name=\"Shifter\" Detune=\"7\"/>"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
} // namespace
