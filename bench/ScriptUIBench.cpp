// Cost of a script's interface while a view shows it: a loaded script processor whose widget manager holds
// 100 panels on its main panel, shown by a content component. BM_ScriptWidgetChanges times one script block's
// worth of 1,000 property changes on the script's side (position, alpha, visibility: each a ring entry) and
// reports "per_change"; it fails when a change allocates from the heap. BM_ScriptWidgetDrain times the view's
// drain of those 1,000 entries on the message thread and reports "per_entry". The changes are made from C++
// on the script's side, as the Lua bindings call them. BM_ScriptOnOffValues times 1,000 value changes of 100
// on-off buttons (each writes the button's script parameter and runs its notification), against
// BM_ScriptWidgetChanges in the same run; it fails when a change allocates. Run:
// ./vyr_bench --benchmark_filter='ScriptWidget|ScriptOnOff'


#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/OnOffButton.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "support/AllocationCounter.h"

#include <tinyxml2.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kScriptUIBenchWidgets = 100;
constexpr int kScriptUIBenchChanges = 1000;

const char* const kScriptUIBenchState = R"(<ScriptProcessor Name="Script" API_version="22"><script><![CDATA[
function _processUntil(t) end
function _processEvent(e) __LuaManager:postEvent(e, 0) end
function _onTransport(p) end
function _onAsync(c) end
]]></script></ScriptProcessor>)";

struct ScriptUIBenchRig
{
    explicit ScriptUIBenchRig(bool withButtons = false)
    {
        vyr::Engine::RegisterParameters();
        vyr::RegisterSynthElementTypes();
        engine = std::make_shared<vyr::Engine>();
        auto* synth = new vyr::Synth();
        auto* part = new vyr::Part(0, 0, false);
        synth->AddPart(part);
        auto* program = new vyr::Program();
        part->SetProgram(program);
        script = new vyr::ScriptProcessor();
        program->AddEventProcessor(script);
        engine->AddProcessingChild(synth);
        tinyxml2::XMLDocument document;
        document.Parse(kScriptUIBenchState);
        script->LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                   vyr::DocumentFormat::current);
        vyr::ScriptUI::WidgetManager* widgets = script->GetWidgetManager();
        if (widgets == nullptr)
            return;
        for (int i = 0; i < kScriptUIBenchWidgets; ++i)
        {
            auto* panel = widgets->CreateWidget<vyr::ScriptUI::Panel>(vyr::String("Panel"));
            panel->SetSize(100, 20);
            widgets->GetMainPanel()->AddChild(panel);
            panels.push_back(panel);
            if (!withButtons)
                continue;
            auto* button = widgets->CreateWidget<vyr::ScriptUI::OnOffButton>(
                vyr::String(("Button" + std::to_string(i)).c_str()), false);
            widgets->GetMainPanel()->AddChild(button);
            buttons.push_back(button);
        }
        proxy = std::make_unique<vyr::EngineProxy>(nullptr, engine.get(), false);
        content = std::make_unique<vyr::ScriptUI::ScriptUIContent>(*proxy, script->GetPath(), false);
    }
    ~ScriptUIBenchRig()
    {
        content.reset();
        proxy.reset();
    }

    /** One block's worth of changes; each changes its value, so each queues an entry. */
    void Change(int round)
    {
        for (int i = 0; i < kScriptUIBenchChanges; ++i)
        {
            vyr::ScriptUI::Panel* panel = panels[static_cast<std::size_t>(i % kScriptUIBenchWidgets)];
            switch ((i / kScriptUIBenchWidgets) % 3)
            {
            case 0:
                panel->SetX(panel->GetX() + (round % 2 == 0 ? 1 : -1));
                break;
            case 1:
                panel->SetAlpha(panel->GetAlpha() > 0.75f ? 0.5f : 1.0f);
                break;
            default:
                panel->SetVisible(!panel->IsVisible());
                break;
            }
        }
    }

    bool Ready() const { return content != nullptr && content->GetComponentCount() > 0; }

    juce::ScopedJuceInitialiser_GUI gui;
    std::shared_ptr<vyr::Engine> engine;
    vyr::ScriptProcessor* script = nullptr;
    std::vector<vyr::ScriptUI::Panel*> panels;
    std::vector<vyr::ScriptUI::OnOffButton*> buttons;
    std::unique_ptr<vyr::EngineProxy> proxy;
    std::unique_ptr<vyr::ScriptUI::ScriptUIContent> content;
};

void BM_ScriptWidgetChanges(benchmark::State& state)
{
    ScriptUIBenchRig rig;
    if (!rig.Ready())
    {
        state.SkipWithError("the script's interface was not shown");
        return;
    }
    int round = 0;
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        vyr::test::AllocationCounter::Arm();
        rig.Change(++round);
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
        state.PauseTiming();
        rig.content->ProcessWidgetUpdates();
        state.ResumeTiming();
    }
    if (allocations != 0)
    {
        state.SkipWithError(
            ("script-side changes allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    state.counters["per_change"] = benchmark::Counter(
        kScriptUIBenchChanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScriptWidgetDrain(benchmark::State& state)
{
    ScriptUIBenchRig rig;
    if (!rig.Ready())
    {
        state.SkipWithError("the script's interface was not shown");
        return;
    }
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.Change(++round);
        state.ResumeTiming();
        rig.content->ProcessWidgetUpdates();
    }
    state.counters["per_entry"] = benchmark::Counter(
        kScriptUIBenchChanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScriptOnOffValues(benchmark::State& state)
{
    ScriptUIBenchRig rig(true);
    if (!rig.Ready() || rig.buttons.empty())
    {
        state.SkipWithError("the script's interface was not shown");
        return;
    }
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        vyr::test::AllocationCounter::Arm();
        for (int i = 0; i < kScriptUIBenchChanges; ++i)
        {
            vyr::ScriptUI::OnOffButton* button = rig.buttons[static_cast<std::size_t>(i) % rig.buttons.size()];
            button->SetValue(!button->GetValue(), true);
        }
        vyr::test::AllocationCounter::Disarm();
        allocations += vyr::test::AllocationCounter::Count();
        state.PauseTiming();
        rig.content->ProcessWidgetUpdates();
        state.ResumeTiming();
    }
    if (allocations != 0)
    {
        state.SkipWithError(("on-off values allocated " + std::to_string(allocations) + " times").c_str());
        return;
    }
    state.counters["per_change"] = benchmark::Counter(
        kScriptUIBenchChanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_ScriptWidgetChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptOnOffValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptWidgetDrain)->Unit(benchmark::kMicrosecond);
