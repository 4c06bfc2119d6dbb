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
// BM_ElementApi: 100 element-API calls per 128-sample block over a program of 4 layers of 4 keygroups (the
// first with a sample player of a quarter-second sample), with a bare lua_register function and getTempo as
// peers; "per_call_ns" is one call. BM_ElementApiOnKnobs: parameter calls on the script processor itself,
// given knobs up to 10 or 100 parameters, by id and by the name found last.
// BM_ScriptCommandStart: a command started from a handler per note-on, against a bare Post through a channel in
// the same run; BM_ScriptCommandDelivery: 64 completions handed to "_onAsync" in one block;
// BM_ScriptCommandRoundTrip: blocks from a start to its arrival at real-time pace. BM_MidiSequenceFindAt and
// BM_MidiSequenceInsertEvent: a script's searches and insertions on a track of 1,000 and of 100,000 events.
// Run: ./vyr_bench --benchmark_filter='Script|ElementApi'

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Utils/AsyncCommandManager.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Utils/Bus.h"
#include "support/AllocationCounter.h"
#include "support/WavBytes.h"

#include <tinyxml2.h>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::uint16_t kScriptBlock = 512;
constexpr float kScriptRate = 48000.0f;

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
    explicit ScriptBenchRig(const char* scriptState, std::uint16_t blockSize = kScriptBlock, bool layered = false)
        : block(blockSize), storage(2, std::vector<float>(blockSize, 0.0f))
    {
        vyr::Engine::RegisterParameters();
        vyr::RegisterSynthElementTypes();
        engine = std::make_shared<vyr::Engine>();
        auto* synth = new vyr::Synth();
        auto* part = new vyr::Part(0, 0, false);
        synth->AddPart(part);
        auto* program = new vyr::Program();
        part->SetProgram(program);
        // The element API's tree: 4 layers of 4 keygroups.
        for (int l = 0; layered && l < 4; ++l)
        {
            auto* layer = new vyr::Layer(vyr::String(("Layer " + std::to_string(l + 1)).c_str()));
            program->AddLayer(layer);
            for (int k = 0; k < 4; ++k)
                layer->AddKeygroup(new vyr::Keygroup(vyr::String(("Keygroup " + std::to_string(k + 1)).c_str())));
        }
        if (layered)
            AddSamplePlayer(*dynamic_cast<vyr::Keygroup*>(
                dynamic_cast<vyr::Layer*>(program->GetLayers().front())->GetKeygroups().front()));
        if (scriptState != nullptr)
        {
            script = new vyr::ScriptProcessor();
            program->AddEventProcessor(script);
        }
        engine->AddProcessingChild(synth);
        for (auto& channel : storage)
            pointers.push_back(channel.data());
        output = std::make_unique<vyr::Bus>(vyr::ChannelLayout::Stereo, block, pointers.data());
        context.SetSampleRate(kScriptRate);
        engine->Prepare(block, kScriptRate);
        engine->SetOutputBus(0, output.get());
        if (script != nullptr)
        {
            tinyxml2::XMLDocument document;
            document.Parse(scriptState);
            script->LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                       vyr::DocumentFormat::current);
        }
    }
    ~ScriptBenchRig()
    {
        engine->SetOutputBus(0, nullptr);
        if (sampleFile.existsAsFile())
            sampleFile.deleteFile();
    }

    /** A sample player with a loaded quarter-second sample, for sampleInfo. */
    void AddSamplePlayer(vyr::Keygroup& keygroup)
    {
        vyr::RegisterOscillatorElementTypes();
        vyr::VFSHolder::GetInstance()->MountNativeVolumes();
        vyr::InstallVolumeSampleReaders();
        sampleFile = juce::File::createTempFile(".wav");
        const std::string bytes =
            vyr::test::Pcm16WavBytes(48000, 1, vyr::test::Pcm16Frames(12000, [](int) { return 1000.0; }));
        sampleFile.replaceWithData(bytes.data(), bytes.size());
        auto player = std::make_shared<vyr::SamplePlayer>(vyr::String("Sample"));
        keygroup.AddOscillator(player);
        player->LoadSample(vyr::Path(vyr::String(sampleFile.getFullPathName().toRawUTF8())));
    }

    void Render(const std::vector<vyr::Event>& events)
    {
        context.BeginBlock();
        output->Allocate(nullptr, block);
        engine->ReceiveEvents(context, events.data(), events.size(), block);
        engine->RenderBlock(context, block);
        context.EndBlock(block);
    }

    std::uint16_t block;
    vyr::RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<vyr::Bus> output;
    std::shared_ptr<vyr::Engine> engine;
    vyr::ScriptProcessor* script = nullptr;
    juce::File sampleFile;
};

/** Pairs of a note-on and the note-off of its key, spread over the block: every note the script holds is
    released again, so its bookkeeping stays the same size from block to block. */
std::vector<vyr::Event> Notes(int count)
{
    std::vector<vyr::Event> events;
    for (int i = 0; i < count; ++i)
        events.emplace_back(i * kScriptBlock / std::max(count, 1), i % 2 == 0 ? 0x90 : 0x80, 0, 0,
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
            benchmark::Counter(count + count / 2 + kScriptBlock / 48.0,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        const double perBlock =
            std::chrono::duration<double>(rendering).count() /
            static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["x_native"] = perBlock / NativePassThroughSecondsPerBlock(events);
        state.counters["block_share"] = perBlock / (kScriptBlock / kScriptRate);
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

// ---- The music-theory modules, once per 128-sample block
// --------------------------------------------------- A script whose _processUntil (called once in a block
// without events) runs one piece of library work; the same script with an empty _processUntil, rendered in
// the same run, is subtracted. "work" is the work's time per call, "block_share" its part of the 128-sample
// block (2.67 ms at 48 kHz).

constexpr std::uint16_t kLibraryBlock = 128;

/** `setup` runs in the main chunk, after the library's own. */
std::string LibraryWorkState(const std::string& work, const std::string& setup = "")
{
    return std::string(R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
require "vyr.ChordRec"
require "vyr.Fretboard"
require "scales"
board = Fretboard({40, 45, 50, 55, 59, 64}, 12)
full = Fretboard({40, 45, 50, 55, 59, 64}, 12)
for s = 1, 6 do full:findFreeStringForNote({note = 40 + 5 * s}) end
steal = {{note = 64}, {note = 65}}
turn = 1
)") + setup + R"(
function _processUntil(t) )" +
           work + R"( end
function _processEvent(e) end
function _onTransport(p) end
function _onAsync(c) end
]]></script></ScriptProcessor>)";
}

double LibraryBlockSeconds(const std::string& scriptState, int blocks, bool layered = false)
{
    ScriptBenchRig rig(scriptState.c_str(), kLibraryBlock, layered);
    if (layered)
        lua_register(rig.script->GetLuaManager()->GetState(), "bare", [](lua_State*) -> int { return 0; });
    for (int warm = 0; warm < 64; ++warm)
    {
        rig.Render({});
        rig.script->DeliverPendingMessages();
    }
    std::chrono::steady_clock::duration rendering{};
    for (int block = 0; block < blocks; ++block)
    {
        const auto start = std::chrono::steady_clock::now();
        rig.Render({});
        rendering += std::chrono::steady_clock::now() - start;
        rig.script->DeliverPendingMessages();
    }
    return std::chrono::duration<double>(rendering).count() / blocks;
}

/** `calls` > 0: the work is that many calls into the element API over the layered program (and the bare
    native function "bare", the peer); "per_call_ns" is the time of one. */
void RunLibraryWork(benchmark::State& state, const std::string& work, int calls = 0, const std::string& setup = "")
{
    const std::string scriptState = LibraryWorkState(work, setup);
    const bool layered = calls > 0;
    ScriptBenchRig rig(scriptState.c_str(), kLibraryBlock, layered);
    if (layered && rig.script->GetLuaManager() != nullptr)
        lua_register(rig.script->GetLuaManager()->GetState(), "bare", [](lua_State*) -> int { return 0; });
    if (rig.script->HasError() || rig.script->GetLuaManager() == nullptr)
    {
        state.SkipWithError("the script did not load");
        return;
    }
    for (int warm = 0; warm < 64; ++warm)
    {
        rig.Render({});
        rig.script->DeliverPendingMessages();
    }
    std::size_t allocations = 0;
    std::chrono::steady_clock::duration rendering{};
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        vyr::test::AllocationCounter::Arm();
        rig.Render({});
        vyr::test::AllocationCounter::Disarm();
        rendering += std::chrono::steady_clock::now() - start;
        allocations += vyr::test::AllocationCounter::Count();
        state.PauseTiming();
        rig.script->DeliverPendingMessages();
        state.ResumeTiming();
    }
    if (allocations != 0 || rig.script->HasError())
    {
        state.SkipWithError(allocations != 0 ? "timed blocks allocated from the heap" : "the script failed");
        return;
    }
    const double perBlock = std::chrono::duration<double>(rendering).count() /
                            static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double work_seconds = perBlock - LibraryBlockSeconds(LibraryWorkState(""), 2048, layered);
    state.counters["work_us"] = work_seconds * 1e6;
    state.counters["block_share"] = work_seconds / (kLibraryBlock / kScriptRate);
    if (layered)
        state.counters["per_call_ns"] = work_seconds * 1e9 / calls;
}

// ---- The element API, 100 calls per 128-sample block from _processUntil -----------------------------------
// Peers in the same run: a bare native function registered with lua_register, and the runtime's getTempo.

void BM_ElementApi(benchmark::State& state, const char* call)
{
    RunLibraryWork(state,
                   std::string("local p, k = Program, Program.layers[1].keygroups[1] local o = k.oscillators[1] "
                               "for i = 1, 100 do ") +
                       call +
                       " end",
                   100);
}

/** The same on the script processor itself, given knobs until it has `parameters` parameters: "k" holds the
    last knob's name and "id" its id (the slowest name to find). */
void BM_ElementApiOnKnobs(benchmark::State& state, int parameters, const char* call)
{
    const std::string setup = "knobs = 0\n"
                              "while this.numParams < " + std::to_string(parameters) +
                              " do knobs = knobs + 1; _FloatKnob('k' .. knobs, 0, 0, 1) end\n"
                              "name = 'k' .. knobs\n"
                              "for _, d in pairs(this.parameterDefinitions) do if d.name == name then id = d.id end end\n";
    RunLibraryWork(state, std::string("local e = this for i = 1, 100 do ") + call + " end", 100, setup);
}

void BM_ChordRecognition(benchmark::State& state, const char* notes)
{
    RunLibraryWork(state, std::string("ChordRec.chordKind({") + notes + "})");
}

void BM_FretboardPlacement(benchmark::State& state, bool full)
{
    RunLibraryWork(state, full ? "turn = 3 - turn full:findFreeStringForNote(steal[turn])"
                               : "board:findFreeStringForNote(steal[1]) board:releaseAllNotes()");
}

void BM_RequireModule(benchmark::State& state, const char* name, bool first)
{
    const std::string quoted = std::string("\"") + name + "\"";
    RunLibraryWork(state, first ? "package.loaded[" + quoted + "] = nil require(" + quoted + ")"
                                : "require(" + quoted + ")");
}

// ---- Commands started and delivered -----------------------------------------------------------------------

/** A script that starts one command per note-on when `start` holds it (else only counts), and counts what
    reaches "_onAsync". */
std::string CommandState(const char* start)
{
    return std::string(R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
starting, seen, delivered = true, 0, 0
function _processUntil(t) end
function _processEvent(e)
  if e.type == 144 then
    seen = seen + 1
    if starting then )") +
           start + R"( end
  end
end
function _onTransport(p) end
function _onAsync(c) delivered = delivered + 1 end
]]></script></ScriptProcessor>)";
}

constexpr std::uint16_t kCommandBlock = 128;

/** The script's Lua state, or null (the benchmark skipped) when it did not load. */
lua_State* CommandScriptState(benchmark::State& state, const ScriptBenchRig& rig)
{
    if (rig.script->HasError() || rig.script->GetLuaManager() == nullptr)
    {
        state.SkipWithError("the script did not load");
        return nullptr;
    }
    return rig.script->GetLuaManager()->GetState();
}

/** 64 note-ons spread over a command block. */
std::vector<vyr::Event> CommandNoteOns()
{
    std::vector<vyr::Event> events;
    for (int i = 0; i < 64; ++i)
        events.emplace_back(i * 2, 0x90, 0, 0, 40 + i % 48, 100);
    return events;
}

struct PooledEmpty : vyr::AsyncCommandManager::Command
{
    static void* operator new(std::size_t size) noexcept { return vyr::AsyncCommandManager::Allocate(size); }
    static void operator delete(void* memory) noexcept { vyr::AsyncCommandManager::Deallocate(memory); }
    void Execute() override {}
};

/** Seconds of one bare Post of an empty command through an existing channel (the peer). */
double BarePostSeconds()
{
    auto channel = vyr::AsyncCommandManager::Channel::Create();
    constexpr int kPosts = 256;
    double best = 1e9;
    for (int round = 0; round < 8; ++round)
    {
        std::vector<vyr::AsyncCommandManager::CommandPtr> commands;
        for (int i = 0; i < kPosts; ++i)
            commands.emplace_back(new PooledEmpty());
        const auto start = std::chrono::steady_clock::now();
        for (auto& command : commands)
            benchmark::DoNotOptimize(channel->Post(command.get()));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kPosts);
        vyr::AsyncCommandManager::Instance().WaitUntilIdle();
        while (channel->Pop() != nullptr)
        {
        }
    }
    return best;
}

/** 64 note-ons per 128-sample block, each starting the command; "start_ns" is one start from a handler (the
    block with starts less the block without, per note), "x_bare_post" its share of a bare Post in the same
    run. Between blocks (untimed) the worker finishes and the script's garbage is collected. */
void BM_ScriptCommandStart(benchmark::State& state, const char* start)
{
    ScriptBenchRig rig(CommandState(start).c_str(), kCommandBlock);
    lua_State* lua = CommandScriptState(state, rig);
    if (lua == nullptr)
        return;
    const std::vector<vyr::Event> events = CommandNoteOns();
    const auto settle = [&]
    {
        vyr::AsyncCommandManager::Instance().WaitUntilIdle();
        rig.Render({});
        lua_gc(lua, LUA_GCCOLLECT, 0);
        vyr::AsyncCommandManager::Instance().WaitUntilIdle();
        rig.script->DeliverPendingMessages();
    };
    const auto setStarting = [&](bool on)
    {
        lua_pushboolean(lua, on ? 1 : 0);
        lua_setglobal(lua, "starting");
    };
    for (int warm = 0; warm < 16; ++warm)
    {
        rig.Render(events);
        settle();
    }
    std::chrono::steady_clock::duration with{}, without{};
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        setStarting(true);
        auto begin = std::chrono::steady_clock::now();
        vyr::test::AllocationCounter::Arm();
        rig.Render(events);
        vyr::test::AllocationCounter::Disarm();
        with += std::chrono::steady_clock::now() - begin;
        allocations += vyr::test::AllocationCounter::Count();
        state.PauseTiming();
        settle();
        setStarting(false);
        begin = std::chrono::steady_clock::now();
        rig.Render(events);
        without += std::chrono::steady_clock::now() - begin;
        settle();
        state.ResumeTiming();
    }
    if (allocations != 0 || rig.script->HasError())
    {
        state.SkipWithError(allocations != 0 ? "timed blocks allocated" : "the script failed");
        return;
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double startSeconds =
        std::chrono::duration<double>(with - without).count() / iterations / static_cast<double>(events.size());
    const double bare = BarePostSeconds();
    state.counters["start_ns"] = startSeconds * 1e9;
    state.counters["bare_post_ns"] = bare * 1e9;
    state.counters["x_bare_post"] = startSeconds / bare;
}

/** 64 completed commands handed to "_onAsync" in one 128-sample block; "per_command_ns" is one delivery (the
    block less an empty block). */
void BM_ScriptCommandDelivery(benchmark::State& state)
{
    ScriptBenchRig rig(CommandState("_createMidiFile(1, 16)").c_str(), kCommandBlock);
    lua_State* lua = CommandScriptState(state, rig);
    if (lua == nullptr)
        return;
    const std::vector<vyr::Event> events = CommandNoteOns();
    std::chrono::steady_clock::duration delivering{}, empty{};
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.Render(events);
        vyr::AsyncCommandManager::Instance().WaitUntilIdle();
        state.ResumeTiming();
        auto begin = std::chrono::steady_clock::now();
        rig.Render({});
        delivering += std::chrono::steady_clock::now() - begin;
        state.PauseTiming();
        begin = std::chrono::steady_clock::now();
        rig.Render({});
        empty += std::chrono::steady_clock::now() - begin;
        lua_gc(lua, LUA_GCCOLLECT, 0);
        vyr::AsyncCommandManager::Instance().WaitUntilIdle();
        rig.script->DeliverPendingMessages();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_command_ns"] =
        std::chrono::duration<double>(delivering - empty).count() / iterations / 64.0 * 1e9;
}

/** Blocks from a command's start to its arrival in "_onAsync", 128-sample blocks rendered at the pace of a
    real-time host (each block waits for its time slot) with the worker idle in between: "max_blocks" over
    256 commands, and "within_two" the share that arrived within the next two blocks. */
void BM_ScriptCommandRoundTrip(benchmark::State& state)
{
    ScriptBenchRig rig(CommandState("_createMidiFile(1, 16)").c_str(), kCommandBlock);
    lua_State* lua = CommandScriptState(state, rig);
    if (lua == nullptr)
        return;
    const std::vector<vyr::Event> one{vyr::Event(0, 0x90, 0, 0, 60, 100)};
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kCommandBlock / kScriptRate));
    const auto delivered = [lua]
    {
        lua_getglobal(lua, "delivered");
        const auto count = static_cast<long>(lua_tonumber(lua, -1));
        lua_pop(lua, 1);
        return count;
    };
    long worst = 0;
    long withinTwo = 0;
    long trials = 0;
    for (auto _ : state)
    {
        for (int trial = 0; trial < 256; ++trial)
        {
            const long before = delivered();
            auto slot = std::chrono::steady_clock::now();
            rig.Render(one);
            long blocks = 0;
            while (delivered() == before && blocks < 64)
            {
                slot += period;
                std::this_thread::sleep_until(slot);
                rig.Render({});
                ++blocks;
            }
            worst = std::max(worst, blocks);
            withinTwo += blocks <= 2 ? 1 : 0;
            ++trials;
            lua_gc(lua, LUA_GCCOLLECT, 0);
            vyr::AsyncCommandManager::Instance().WaitUntilIdle();
            rig.script->DeliverPendingMessages();
        }
    }
    state.counters["max_blocks"] = static_cast<double>(worst);
    state.counters["within_two"] = static_cast<double>(withinTwo) / static_cast<double>(std::max(trials, 1L));
}

// ---- MIDI sequences searched and filled from a script -----------------------------------------------------

/** A script whose "_processUntil" runs the global function "work" when there is one; the sequence a
    "_createMidiFile" command brings becomes the global "seq". */
const char* const kSequenceState = R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
seq, work, probe = nil, nil, 12345
function _processUntil(t) if work then work() end end
function _processEvent(e) end
function _onTransport(p) end
function _onAsync(c) if c.midi then seq = c.midi end end
function random(limit) probe = (probe * 16807) % 2147483647 return probe % limit end
]]></script></ScriptProcessor>)";

bool RunChunk(lua_State* lua, const std::string& chunk)
{
    if (luaL_dostring(lua, chunk.c_str()) == 0)
        return true;
    lua_pop(lua, 1);
    return false;
}

/** One track of `events` events ten ticks apart, with room for `room` more, as the global "seq". */
bool MakeSequence(ScriptBenchRig& rig, lua_State* lua, long events, long room)
{
    lua_pushnil(lua);
    lua_setglobal(lua, "seq");
    lua_gc(lua, LUA_GCCOLLECT, 0);
    if (!RunChunk(lua, "_createMidiFile(1, " + std::to_string(events + room) + ")"))
        return false;
    vyr::AsyncCommandManager::Instance().WaitUntilIdle();
    rig.Render({});
    rig.script->DeliverPendingMessages();
    return RunChunk(lua, "assert(seq) for i = 0, " + std::to_string(events - 1) +
                             " do seq:insertEvent(1, vyr.MidiEvent(i * 10, 0, 144, 60, 100)) end");
}

/** The block's time with `work` running in it, less the block without, per call of `calls`. */
void RunSequenceWork(benchmark::State& state, const std::string& work, long room, int calls)
{
    ScriptBenchRig rig(kSequenceState, kCommandBlock);
    lua_State* lua = CommandScriptState(state, rig);
    const long events = static_cast<long>(state.range(0));
    if (lua == nullptr || !MakeSequence(rig, lua, events, room) ||
        !RunChunk(lua, "n = " + std::to_string(events) + "\nfunction timed() " + work + " end"))
    {
        state.SkipWithError("the sequence was not made");
        return;
    }
    const auto setWork = [lua](const char* name)
    {
        lua_getglobal(lua, name);
        lua_setglobal(lua, "work");
    };
    std::chrono::steady_clock::duration with{}, without{};
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        setWork("timed");
        auto begin = std::chrono::steady_clock::now();
        vyr::test::AllocationCounter::Arm();
        rig.Render({});
        vyr::test::AllocationCounter::Disarm();
        with += std::chrono::steady_clock::now() - begin;
        allocations += vyr::test::AllocationCounter::Count();
        state.PauseTiming();
        setWork("nothing");
        begin = std::chrono::steady_clock::now();
        rig.Render({});
        without += std::chrono::steady_clock::now() - begin;
        if (room > 0 && !MakeSequence(rig, lua, events, room))
            state.SkipWithError("the sequence was not made");
        state.ResumeTiming();
    }
    if (allocations != 0 || rig.script->HasError())
    {
        state.SkipWithError(allocations != 0 ? "timed blocks allocated" : "the script failed");
        return;
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["per_call_ns"] = std::chrono::duration<double>(with - without).count() / iterations / calls * 1e9;
}

/** 256 searches at random times per block; "per_call_ns" on 100,000 events stays within twice 1,000. */
void BM_MidiSequenceFindAt(benchmark::State& state)
{
    RunSequenceWork(state, "for i = 1, 256 do seq:findAt(1, random(n * 10)) end", 0, 256);
}

/** 64 insertions at random times per block into the track's reserved room (a fresh track each block): the
    events after each insertion move up within the room, nothing is allocated. */
void BM_MidiSequenceInsertEvent(benchmark::State& state)
{
    RunSequenceWork(state, "for i = 1, 64 do seq:insertEvent(1, vyr.MidiEvent(random(n * 10), 0, 144, 62, 90)) end",
                    64, 64);
}
} // namespace

BENCHMARK_CAPTURE(BM_ScriptCommandStart, LoadDataOfAMissingFile, "_loadData('/nothing/here')")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScriptCommandStart, CreateMidiFile, "_createMidiFile(1, 16)")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptCommandDelivery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptCommandRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MidiSequenceFindAt)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MidiSequenceInsertEvent)->Arg(1000)->Arg(100000)->Iterations(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptTransposesNotes)->Arg(0)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptLibraryPlaysNotes)->Arg(0)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramWithoutScript)->Arg(0)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_ChordRecognition, Three_Early, "60, 64, 67")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChordRecognition, Three_None, "60, 61, 62")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChordRecognition, Six_Early, "60, 64, 67, 72, 76, 79")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChordRecognition, Six_None, "60, 61, 62, 63, 64, 65")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChordRecognition, Twelve_Early, "60, 64, 67, 72, 76, 79, 84, 88, 91, 48, 52, 55")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChordRecognition, Twelve_None, "60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FretboardPlacement, Empty, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, BareNativePeer, "bare()")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, GetTempoPeer, "__LuaManager:getTempo()")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, GetParameterById, "k:getParameter(vyr.Keygroup.Gain)")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, GetParameterByName, "k:getParameter('Gain')")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, SetParameterById, "k:setParameter(vyr.Keygroup.Gain, 0.5)")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, SetParameterByName, "k:setParameter('Gain', 0.5)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, LayerCount, "local n = #p.layers")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, KeygroupWalk, "for _, g in ipairs(p.layers[1].keygroups) do end")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, SixteenKeygroupWalk,
                  "for _, l in ipairs(p.layers) do for _, g in ipairs(l.keygroups) do end end")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApi, SampleInfo, "local s = o.sampleInfo")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApiOnKnobs, GetParameterById10, 10, "e:getParameter(id)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApiOnKnobs, GetParameterByName10, 10, "e:getParameter(name)")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApiOnKnobs, SetParameterById10, 10, "e:setParameter(id, 0.5)")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApiOnKnobs, SetParameterByName10, 10, "e:setParameter(name, 0.5)")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApiOnKnobs, GetParameterById100, 100, "e:getParameter(id)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApiOnKnobs, GetParameterByName100, 100, "e:getParameter(name)")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApiOnKnobs, SetParameterById100, 100, "e:setParameter(id, 0.5)")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElementApiOnKnobs, SetParameterByName100, 100, "e:setParameter(name, 0.5)")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FretboardPlacement, Full, true)->Unit(benchmark::kMicrosecond);

// A require of each optional module, the first time (compiling and running its text) and again (a lookup).
// "strict" is left out: once it has run, every later first require would be of a script in strict mode.
const bool kRequireBenchmarks = []
{
    for (const char* name :
         {"RandomCycle", "scales", "intervals", "chords", "vyr.RandomCycle", "vyr.class_compat",
          "vyr.AsyncUpdater", "vyr.ChordRec", "vyr.Fretboard", "vyr.GuitarChords"})
        for (const bool first : {true, false})
            benchmark::RegisterBenchmark(
                (std::string("BM_RequireModule/") + name + (first ? "/first" : "/again")).c_str(),
                [name, first](benchmark::State& state) { BM_RequireModule(state, name, first); })
                ->Unit(benchmark::kMicrosecond);
    return true;
}();
