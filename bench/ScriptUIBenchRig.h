#pragma once

// A loaded script processor in a program of an engine, whose widget manager the benchmark fills, the
// content component that shows the script's interface (Show, after the widgets are made), and a block of the
// engine rendered as the plug-in renders it (RenderBlock). The benchmark's own thread is the message thread;
// blocks run on a thread of the rig standing in for the plug-in's audio thread (OnAudioThread), so that their
// notifications are posted as the audio thread posts them, not emitted at once to the view's slots.

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/ElementThreads.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/Bus.h"
#include "support/AllocationCounter.h"

#include <tinyxml2.h>

#include <pthread.h>
#include <sched.h>

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vyr::bench
{
inline const char* const kScriptUIBenchState = R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
function _processUntil(t) end
function _processEvent(e) __LuaManager:postEvent(e, 0) end
function _onTransport(p) end
function _onAsync(c) end
]]></script></ScriptProcessor>)";

/** A script whose block calls the global C function `_benchChanges` when a benchmark registered one, so
    that the benchmark makes its changes inside the block, on the script's thread. */
inline const char* const kScriptUIBenchCallbackState =
    R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
function _processUntil(t) if _benchChanges then _benchChanges() end end
function _processEvent(e) __LuaManager:postEvent(e, 0) end
function _onTransport(p) end
function _onAsync(c) end
]]></script></ScriptProcessor>)";

/** A thread that runs one task at a time for a caller that sleeps until it is done: the audio thread's
    stand-in. With the process pinned to one core both threads share it (the block finds the caches the
    message thread's drain left, as the single-threaded rows did); pinned to two or more, the caller keeps the
    first and this thread takes the last, as the plug-in's message and audio threads run apart. */
class AudioThreadStandIn
{
  public:
    AudioThreadStandIn() : worker([this] { Serve(); }) { PinApart(); }
    ~AudioThreadStandIn()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }
    AudioThreadStandIn(const AudioThreadStandIn&) = delete;
    AudioThreadStandIn& operator=(const AudioThreadStandIn&) = delete;

    /** Runs task on the thread and returns when it is done. */
    template <typename Task> void Run(Task&& task)
    {
        std::unique_lock<std::mutex> lock(mutex);
        context = &task;
        call = [](void* t) { (*static_cast<std::remove_reference_t<Task>*>(t))(); };
        wake.notify_all();
        done.wait(lock, [&] { return call == nullptr; });
    }

  private:
    void PinApart()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
            return;
        int first = -1, last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
            {
                first = first < 0 ? cpu : first;
                last = cpu;
            }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        CPU_ZERO(&one);
        CPU_SET(last, &one);
        pthread_setaffinity_np(worker.native_handle(), sizeof one, &one);
    }

    void Serve()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            wake.wait(lock, [&] { return stopping || call != nullptr; });
            if (call == nullptr)
                return;
            call(context);
            call = nullptr;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    void (*call)(void*) = nullptr;
    void* context = nullptr;
    bool stopping = false;
    std::thread worker;
};

struct ScriptUIBenchRig
{
    static constexpr std::uint16_t kBlock = 512;
    static constexpr float kRate = 48000.0f;

    explicit ScriptUIBenchRig(const char* state = kScriptUIBenchState) : storage(2, std::vector<float>(kBlock, 0.0f))
    {
        Engine::RegisterParameters();
        RegisterSynthElementTypes();
        engine = std::make_shared<Engine>();
        auto* synth = new Synth();
        auto* part = new Part(0, 0, false);
        synth->AddPart(part);
        auto* program = new Program();
        part->SetProgram(program);
        script = new ScriptProcessor();
        program->AddEventProcessor(script);
        engine->AddProcessingChild(synth);
        for (auto& channel : storage)
            pointers.push_back(channel.data());
        output = std::make_unique<Bus>(ChannelLayout::Stereo, kBlock, pointers.data());
        context.SetSampleRate(kRate);
        engine->Prepare(kBlock, kRate);
        engine->SetOutputBus(0, output.get());
        // As the notification channel's ticks do in the plug-in: the audio thread then tells the message
        // thread from itself with one atomic read.
        PublishMessageThreadRole();
        tinyxml2::XMLDocument document;
        document.Parse(state);
        script->LoadStateAndFinish(document.FirstChildElement(), ElementLoadContext(), DocumentFormat::current);
    }
    ~ScriptUIBenchRig()
    {
        content.reset();
        proxy.reset();
        engine->SetOutputBus(0, nullptr);
    }

    /** One block without events. */
    void RenderBlock()
    {
        context.BeginBlock();
        output->Allocate(nullptr, kBlock);
        engine->ReceiveEvents(context, nullptr, 0, kBlock);
        engine->RenderBlock(context, kBlock);
        context.EndBlock(kBlock);
    }

    ScriptUI::WidgetManager* Widgets() const { return script->GetWidgetManager(); }
    /** Made by the widget manager and added to the main panel; null without a manager. */
    template <typename W, typename... Args> W* Add(Args&&... args)
    {
        if (Widgets() == nullptr)
            return nullptr;
        W* widget = Widgets()->CreateWidget<W>(std::forward<Args>(args)...);
        Widgets()->GetMainPanel()->AddChild(widget);
        return widget;
    }
    void Show()
    {
        if (Widgets() == nullptr)
            return;
        proxy = std::make_unique<EngineProxy>(nullptr, engine.get(), false);
        content = std::make_unique<ScriptUI::ScriptUIContent>(*proxy, script->GetPath(), false);
    }
    bool Ready() const { return content != nullptr && content->GetComponentCount() > 0; }
    /** Runs task on the audio thread's stand-in. */
    template <typename Task> void OnAudioThread(Task&& task) { audio.Run(std::forward<Task>(task)); }
    /** What the message thread does between blocks: the view drains the widget updates and the channel
        delivers the notifications that were posted (its timer would). */
    void DeliverToView()
    {
        content->ProcessWidgetUpdates();
        AsyncParameterChannel::DeliverPending();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<Bus> output;
    std::shared_ptr<Engine> engine;
    ScriptProcessor* script = nullptr;
    std::unique_ptr<EngineProxy> proxy;
    std::unique_ptr<ScriptUI::ScriptUIContent> content;
    AudioThreadStandIn audio;
};
/** Times `change` on the audio thread's stand-in in every iteration, with the heap allocation counter armed
    there, and has the message thread deliver to the view after it, untimed; the benchmark reports that
    thread's time (register it with UseManualTime). False, with the benchmark failed, when a change
    allocated. */
template <typename Change> bool TimeScriptSideChanges(benchmark::State& state, ScriptUIBenchRig& rig, Change&& change)
{
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        double seconds = 0.0;
        rig.OnAudioThread(
            [&]
            {
                test::AllocationCounter::Arm();
                const auto start = std::chrono::steady_clock::now();
                change();
                const auto end = std::chrono::steady_clock::now();
                test::AllocationCounter::Disarm();
                allocations += test::AllocationCounter::Count();
                seconds = std::chrono::duration<double>(end - start).count();
            });
        state.SetIterationTime(seconds);
        rig.DeliverToView();
    }
    if (allocations == 0)
        return true;
    state.SkipWithError(("script-side changes allocated " + std::to_string(allocations) + " times").c_str());
    return false;
}
} // namespace vyr::bench
