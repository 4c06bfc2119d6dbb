#pragma once

// A loaded script processor in a program of an engine, whose widget manager the benchmark fills, the
// content component that shows the script's interface (Show, after the widgets are made), and a block of the
// engine rendered as the plug-in renders it (RenderBlock), during which the script's own thread is this one.

#include "Vyr/Engine/Elements/ElementLoadContext.h"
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

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <string>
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

    juce::ScopedJuceInitialiser_GUI gui;
    RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<Bus> output;
    std::shared_ptr<Engine> engine;
    ScriptProcessor* script = nullptr;
    std::unique_ptr<EngineProxy> proxy;
    std::unique_ptr<ScriptUI::ScriptUIContent> content;
};
/** Times `change` in every iteration with the heap allocation counter armed, and drains the view after it
    untimed; false, with the benchmark failed, when a change allocated. */
template <typename Change> bool TimeScriptSideChanges(benchmark::State& state, ScriptUIBenchRig& rig, Change&& change)
{
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        test::AllocationCounter::Arm();
        change();
        test::AllocationCounter::Disarm();
        allocations += test::AllocationCounter::Count();
        state.PauseTiming();
        rig.content->ProcessWidgetUpdates();
        state.ResumeTiming();
    }
    if (allocations == 0)
        return true;
    state.SkipWithError(("script-side changes allocated " + std::to_string(allocations) + " times").c_str());
    return false;
}
} // namespace vyr::bench
