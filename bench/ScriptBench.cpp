// Cost of a script on the note stream: an engine, a synth, a part and its program, whose script processor's
// _processEvent transposes each note and posts it; 0, 16 or 128 notes per block of 512 samples at 48 kHz.
// "per_event" is the cost of one note through the script; BM_ProgramWithoutScript is the same tree without
// the script processor, the peer to compare with. BM_ScriptLibraryPlaysNotes is a script written with the
// library: onNote plays each note 12 up for 100 ms while a thread loops on wait(1); its "per_thread" is the
// cost per scheduled thread resumption, counted as one per event, one per note-on's note-off thread and
// 512 / 48 for the waiting loop. It also times the native pass-through on the same notes in the same run:
// "x_native" is how many times its cost per block the library script takes, and "block_share" the part of
// the block's own duration (10.7 ms) that the script's block takes. The run fails when a timed block
// allocates from the heap.
// Run: ./vyr_bench --benchmark_filter=Script

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Utils/Bus.h"
#include "support/AllocationCounter.h"

#include <tinyxml2.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr std::uint16_t kBlock = 512;
constexpr float kRate = 48000.0f;

const char* const kTransposeState = R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
function _processUntil(t) end
function _processEvent(e)
  if e.type == 144 or e.type == 128 then e.note = e.note + 12 end
  __LuaManager:postEvent(e, 0)
end
function _onTransport(p) end
function _onAsync(c) end
]]></script></ScriptProcessor>)";

const char* const kLibraryState = R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
function onNote(e) playNote(e.note + 12, e.velocity, 100) end
function onInit() while true do wait(1) end end
]]></script></ScriptProcessor>)";

struct ScriptBenchRig
{
    /** A null state: no script processor. */
    explicit ScriptBenchRig(const char* scriptState) : storage(2, std::vector<float>(kBlock, 0.0f))
    {
        vyr::Engine::RegisterParameters();
        vyr::RegisterSynthElementTypes();
        engine = std::make_shared<vyr::Engine>();
        auto* synth = new vyr::Synth();
        auto* part = new vyr::Part(0, 0, false);
        synth->AddPart(part);
        auto* program = new vyr::Program();
        part->SetProgram(program);
        if (scriptState != nullptr)
        {
            script = new vyr::ScriptProcessor();
            program->AddEventProcessor(script);
        }
        engine->AddProcessingChild(synth);
        for (auto& channel : storage)
            pointers.push_back(channel.data());
        output = std::make_unique<vyr::Bus>(vyr::ChannelLayout::Stereo, kBlock, pointers.data());
        context.SetSampleRate(kRate);
        engine->Prepare(kBlock, kRate);
        engine->SetOutputBus(0, output.get());
        if (script != nullptr)
        {
            tinyxml2::XMLDocument document;
            document.Parse(scriptState);
            script->LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                       vyr::DocumentFormat::current);
        }
    }
    ~ScriptBenchRig() { engine->SetOutputBus(0, nullptr); }

    void Render(const std::vector<vyr::Event>& events)
    {
        context.BeginBlock();
        output->Allocate(nullptr, kBlock);
        engine->ReceiveEvents(context, events.data(), events.size(), kBlock);
        engine->RenderBlock(context, kBlock);
        context.EndBlock(kBlock);
    }

    vyr::RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<vyr::Bus> output;
    std::shared_ptr<vyr::Engine> engine;
    vyr::ScriptProcessor* script = nullptr;
};

/** Pairs of a note-on and the note-off of its key, spread over the block: every note the script holds is
    released again, so its bookkeeping stays the same size from block to block. */
std::vector<vyr::Event> Notes(int count)
{
    std::vector<vyr::Event> events;
    for (int i = 0; i < count; ++i)
        events.emplace_back(i * kBlock / std::max(count, 1), i % 2 == 0 ? 0x90 : 0x80, 0, 0,
                            40 + (i / 2) % 48, i % 2 == 0 ? 100 : 0);
    return events;
}

/** Seconds per block of the native pass-through script on the events, timed outside the benchmark's loop. */
double NativePassThroughSecondsPerBlock(const std::vector<vyr::Event>& events);

void Run(benchmark::State& state, const char* scriptState)
{
    const bool withScript = scriptState != nullptr;
    ScriptBenchRig rig(scriptState);
    if (withScript && (rig.script->HasError() || rig.script->GetLuaManager() == nullptr))
    {
        state.SkipWithError("the script did not load");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const std::vector<vyr::Event> events = Notes(count);
    // What the element's timer does on the message thread: the pool's spare regions are topped up there.
    const auto messageThread = [&rig]
    {
        if (rig.script != nullptr)
            rig.script->DeliverPendingMessages();
    };
    for (int warm = 0; warm < 64; ++warm)
    {
        rig.Render(events);
        messageThread();
    }
    std::size_t allocations = 0;
    std::chrono::steady_clock::duration rendering{};
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        vyr::test::AllocationCounter::Arm();
        rig.Render(events);
        vyr::test::AllocationCounter::Disarm();
        rendering += std::chrono::steady_clock::now() - start;
        allocations += vyr::test::AllocationCounter::Count();
        state.PauseTiming();
        messageThread();
        state.ResumeTiming();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("timed blocks allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    if (withScript && rig.script->HasError())
    {
        const vyr::LuaManager* manager = rig.script->GetLuaManager();
        state.SkipWithError((std::string("the script failed while timed: ") +
                             (manager != nullptr ? manager->GetLastError() : ""))
                                .c_str());
        return;
    }
    state.counters["per_block"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (count > 0)
        state.counters["per_event"] = benchmark::Counter(
            count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (scriptState == kLibraryState)
    {
        state.counters["per_thread"] =
            benchmark::Counter(count + count / 2 + kBlock / 48.0,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        const double perBlock =
            std::chrono::duration<double>(rendering).count() /
            static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["x_native"] = perBlock / NativePassThroughSecondsPerBlock(events);
        state.counters["block_share"] = perBlock / (kBlock / kRate);
    }
}

double NativePassThroughSecondsPerBlock(const std::vector<vyr::Event>& events)
{
    ScriptBenchRig rig(kTransposeState);
    for (int warm = 0; warm < 64; ++warm)
    {
        rig.Render(events);
        rig.script->DeliverPendingMessages();
    }
    constexpr int kTimedBlocks = 256;
    std::chrono::steady_clock::duration rendering{};
    for (int block = 0; block < kTimedBlocks; ++block)
    {
        const auto start = std::chrono::steady_clock::now();
        rig.Render(events);
        rendering += std::chrono::steady_clock::now() - start;
        rig.script->DeliverPendingMessages();
    }
    return std::chrono::duration<double>(rendering).count() / kTimedBlocks;
}

void BM_ScriptTransposesNotes(benchmark::State& state)
{
    Run(state, kTransposeState);
}

void BM_ScriptLibraryPlaysNotes(benchmark::State& state)
{
    Run(state, kLibraryState);
}

void BM_ProgramWithoutScript(benchmark::State& state)
{
    Run(state, nullptr);
}
} // namespace

BENCHMARK(BM_ScriptTransposesNotes)->Arg(0)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptLibraryPlaysNotes)->Arg(0)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramWithoutScript)->Arg(0)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
