// Cost of the MIDI player, the micro tuner, the MIDI output and the layer rules in a program's event chain,
// on the arpeggiator's rig: an engine, a synth, a part and its program (no layers, so only the event path is
// timed), blocks of 512 samples at 48 kHz, 120 bpm.
// BM_MidiPlayerLoops: a phrase of 64 entries per 4 beats (notes on 4 channels, controllers, bends), looped;
// compare with BM_ArpeggiatorPlays/10/0. BM_MicroTunerTunes, BM_MidiOutSends and BM_ProgramWithoutProcessor
// (the peer) take 0, 16 or 128 note events per block. BM_LayerRulesRoute: 0 a legato root with three
// children, 1 a 16-node tree (key switch over cycles over random cycles), 64 note events per block; 2 and 3
// the same with the tree reloaded (and post-loaded) between blocks. The run fails when a timed block
// allocates from the heap. block_ns and block_ns_per_event time the rendered blocks alone.
// Run: ./vyr_bench
// --benchmark_filter='MidiPlayer|MicroTuner|MidiOut|LayerRules|ProgramWithoutProcessor|ArpeggiatorPlays'

#include "EventChainBenchRig.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/EventProcessors/EventProcessorElementTypes.h"
#include "Vyr/EventProcessors/MicroTuner.h"
#include "Vyr/EventProcessors/MidiOut.h"
#include "Vyr/EventProcessors/MidiPlayer.h"
#include "Vyr/Utils/Bus.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr std::uint16_t kProcessorBlock = 512;
constexpr float kProcessorRate = 48000.0f;

struct ProcessorBenchRig : vyr::bench::EventChainBenchRig
{
    explicit ProcessorBenchRig(vyr::EventProcessor* processor)
        : EventChainBenchRig(kProcessorBlock, kProcessorRate, processor)
    {
    }
};

void RegisterUnits()
{
    static const bool done = []
    {
        vyr::Engine::RegisterParameters();
        vyr::RegisterSynthElementTypes();
        vyr::RegisterEventProcessorElementTypes();
        return true;
    }();
    (void)done;
}

template <class Processor> Processor* Loaded(const std::string& text)
{
    auto* processor = new Processor();
    tinyxml2::XMLDocument document;
    document.Parse(text.c_str());
    processor->LoadState(document.FirstChildElement(), vyr::ElementLoadContext(),
                         vyr::DocumentFormat::current);
    return processor;
}

/** Blocks alternate between `count` note-ons and their note-offs, spread over the block. */
std::vector<std::vector<vyr::Event>> NoteBlocks(int count)
{
    std::vector<std::vector<vyr::Event>> blocks(2);
    for (int i = 0; i < count; ++i)
    {
        const std::int64_t time = i * (kProcessorBlock / std::max(count, 1));
        blocks[0].emplace_back(time, 0x90, 0, 0, i % 128, 100);
        blocks[1].emplace_back(time, 0x80, 0, 0, i % 128, 0);
    }
    return blocks;
}

/** Renders warm-up blocks, then times one block per iteration with the allocation counter armed; `between`
    runs before each timed block, outside the timing. */
void TimeBlocks(benchmark::State& state, ProcessorBenchRig& rig,
                const std::vector<std::vector<vyr::Event>>& blocks, std::size_t eventsPerBlock,
                const std::function<void()>& between = {})
{
    std::size_t block = 0;
    for (int warm = 0; warm < 64; ++warm)
        rig.Render(blocks[block++ % blocks.size()]);
    std::size_t allocations = 0;
    // The blocks alone, on the steady clock: the timer's pauses around `between` cost about a microsecond
    // per iteration, which per_block and per_event include.
    std::chrono::steady_clock::duration blockTime{};
    for (auto _ : state)
    {
        if (between)
        {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
        const auto& events = blocks[block++ % blocks.size()];
        vyr::test::AllocationCounter::Arm();
        const auto start = std::chrono::steady_clock::now();
        rig.Render(events);
        blockTime += std::chrono::steady_clock::now() - start;
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    state.counters["per_block"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double blockNs = std::chrono::duration<double, std::nano>(blockTime).count() /
                           static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["block_ns"] = blockNs;
    if (eventsPerBlock > 0)
    {
        state.counters["per_event"] =
            benchmark::Counter(static_cast<double>(eventsPerBlock),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["block_ns_per_event"] = blockNs / static_cast<double>(eventsPerBlock);
    }
}

void BM_MidiPlayerLoops(benchmark::State& state)
{
    RegisterUnits();
    std::string entries;
    for (int i = 0; i < 64; ++i)
    {
        const std::string time = std::to_string(i / 16.0);
        const std::string channel = std::to_string(i % 4);
        if (i % 4 == 3)
            entries += "<Event Time=\"" + time + "\" Channel=\"" + channel + "\" Type=\"" +
                       (i % 8 == 3 ? "1" : "2") + "\" CC=\"1\" Value=\"" +
                       std::to_string(i % 8 == 3 ? 64 : 8192 + i * 10) + "\"/>";
        else
            entries += "<Event Time=\"" + time + "\" Channel=\"" + channel + "\" Type=\"0\" Note=\"" +
                       std::to_string(48 + i % 24) + "\" Velocity=\"100\" Length=\"0.1\"/>";
    }
    auto* player =
        Loaded<vyr::MidiPlayer>("<MidiPlayer><Sequence Length=\"4\">" + entries + "</Sequence></MidiPlayer>");
    player->SetLoop(true);
    ProcessorBenchRig rig(player);
    rig.Render({vyr::Event(0, 0x90, 0, 0, 60, 100)});
    // 64 entries and their note-offs per 4 beats (96,000 samples): about 0.5 emitted events per block.
    TimeBlocks(state, rig, {{}}, 0);
}

void BM_MicroTunerTunes(benchmark::State& state)
{
    RegisterUnits();
    std::string tuning;
    for (int key = 0; key < 128; ++key)
        tuning += (key == 0 ? "" : " ") + std::to_string(100 * key + 13);
    auto* tuner = Loaded<vyr::MicroTuner>("<MicroTuner Tuning=\"" + tuning + "\"/>");
    ProcessorBenchRig rig(tuner);
    const int count = static_cast<int>(state.range(0));
    // Reloading the tuning between blocks, as an editor would, under the program's lock.
    tinyxml2::XMLDocument document;
    document.Parse(("<MicroTuner Tuning=\"" + tuning + "\"/>").c_str());
    TimeBlocks(state, rig, NoteBlocks(count), static_cast<std::size_t>(count),
               [&]
               {
                   vyr::ScopedRecursiveLock guard(rig.program->GetLock());
                   tuner->LoadState(document.FirstChildElement(), vyr::ElementLoadContext(),
                                    vyr::DocumentFormat::current);
               });
}

void BM_MidiOutSends(benchmark::State& state)
{
    RegisterUnits();
    auto* out = new vyr::MidiOut();
    out->SetMidiChannel(16);
    ProcessorBenchRig rig(out);
    const int count = static_cast<int>(state.range(0));
    TimeBlocks(state, rig, NoteBlocks(count), static_cast<std::size_t>(count));
}

void BM_ProgramWithoutProcessor(benchmark::State& state)
{
    RegisterUnits();
    ProcessorBenchRig rig(nullptr);
    const int count = static_cast<int>(state.range(0));
    TimeBlocks(state, rig, NoteBlocks(count), static_cast<std::size_t>(count));
}

std::string TreeText(bool legato)
{
    if (legato)
        return "<Dimension><DimensionNode Type=\"9\"><Children><DimensionNode Level=\"0\"/><DimensionNode "
               "Level=\"2\"/><DimensionNode Level=\"-200\"/></Children></DimensionNode></Dimension>";
    // Key switch (2 keys) over cycles (2 children each) over random cycles (2 leaves each): 1 + 2 + 4 + 8
    // + 1.
    std::string text = "<Dimension><DimensionNode Type=\"2\"><Children>";
    for (int key = 0; key < 2; ++key)
    {
        text += "<DimensionNode Key=\"" + std::to_string(24 + key) + "\" Type=\"7\"><Children>";
        for (int cycle = 0; cycle < 2; ++cycle)
            text += "<DimensionNode "
                    "Type=\"10\"><Children><DimensionNode/><DimensionNode/></Children></DimensionNode>";
        text += "</Children></DimensionNode>";
    }
    return text + "<DimensionNode Key=\"26\"/></Children></DimensionNode></Dimension>";
}

void BM_LayerRulesRoute(benchmark::State& state)
{
    RegisterUnits();
    const bool legato = state.range(0) % 2 == 0;
    const bool reload = state.range(0) >= 2;
    auto* rule = Loaded<vyr::Dimension>(TreeText(legato));
    ProcessorBenchRig rig(rule);
    rule->PostLoad();
    std::vector<std::vector<vyr::Event>> blocks(2);
    for (int i = 0; i < 32; ++i)
    {
        // Overlapping notes a tone apart: every note-on a legato transition, every one a cycle step.
        blocks[0].emplace_back(i * 16, 0x90, 0, 0, 60 + (i % 2) * 2, 100);
        blocks[0].emplace_back(i * 16 + 8, 0x80, 0, 0, 60 + ((i + 1) % 2) * 2, 0);
    }
    blocks[1] = blocks[0];
    blocks[1].front() = vyr::Event(0, 0x90, 0, 0, 25, 100);
    tinyxml2::XMLDocument document;
    document.Parse(TreeText(legato).c_str());
    const auto reloadTree = [&]
    {
        vyr::ScopedRecursiveLock guard(rig.program->GetLock());
        rule->LoadState(document.FirstChildElement(), vyr::ElementLoadContext(),
                        vyr::DocumentFormat::current);
        // As every load path ends: the new tree takes its initial selection.
        rule->PostLoad();
    };
    TimeBlocks(state, rig, blocks, blocks[0].size(), reload ? std::function<void()>(reloadTree) : nullptr);
}
} // namespace

BENCHMARK(BM_MidiPlayerLoops)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MicroTunerTunes)->Arg(0)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MidiOutSends)->Arg(0)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramWithoutProcessor)->Arg(0)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerRulesRoute)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
