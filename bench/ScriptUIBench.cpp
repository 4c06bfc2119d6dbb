// Cost of a script's interface while a view shows it: a loaded script processor whose widget manager holds
// 100 panels on its main panel, shown by a content component. BM_ScriptWidgetChanges times one script block's
// worth of 1,000 property changes on the script's side (position, alpha, visibility: each a ring entry) and
// reports "per_change"; it fails when a change allocates from the heap. BM_ScriptWidgetDrain times the view's
// drain of those 1,000 entries on the message thread and reports "per_entry". The changes are made from C++
// on the script's side, as the Lua bindings call them. BM_ScriptOnOffValues times one script block of 1,000
// value changes of 100 on-off buttons, made inside the block (the script's _processUntil calls into the
// benchmark) as the bindings make them: each stores the value and runs the button's
// notification, and the block's end writes each changed button's script parameter once. Its peer is
// BM_ScriptWidgetChanges in the same run; it fails when the block allocates. The changes and blocks of these
// rows run on a thread standing in for the audio thread, timed there; the view's drain and the delivery of
// the posted notifications run on the benchmark's (message) thread between them, untimed (ScriptUIBenchRig.h;
// pin to one core, or to two to keep the threads apart). Run:
// ./vyr_bench --benchmark_filter='ScriptWidget|ScriptOnOff'

#include "ScriptUIBenchRig.h"

#include "Vyr/Script/ScriptUI/OnOffButton.h"

#include "Vyr/Script/ScriptUI/Panel.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int kScriptUIBenchWidgets = 100;
constexpr int kScriptUIBenchChanges = 1000;

struct ScriptUIBenchRig;
ScriptUIBenchRig* gOnOffBenchRig = nullptr;
int OnOffBenchChanges(lua_State*);

struct ScriptUIBenchRig : vyr::bench::ScriptUIBenchRig
{
    explicit ScriptUIBenchRig(bool withButtons = false)
        : vyr::bench::ScriptUIBenchRig(withButtons ? vyr::bench::kScriptUIBenchCallbackState : vyr::bench::kScriptUIBenchState)
    {
        for (int i = 0; i < kScriptUIBenchWidgets; ++i)
        {
            if (auto* panel = Add<vyr::ScriptUI::Panel>(vyr::String("Panel")))
            {
                panel->SetSize(100, 20);
                panels.push_back(panel);
            }
            if (!withButtons)
                continue;
            if (auto* button = Add<vyr::ScriptUI::OnOffButton>(vyr::String(("Button" + std::to_string(i)).c_str()), false))
                buttons.push_back(button);
        }
        Show();
        if (withButtons && script->GetLuaManager() != nullptr)
        {
            gOnOffBenchRig = this;
            lua_register(script->GetLuaManager()->GetState(), "_benchChanges", &OnOffBenchChanges);
        }
    }
    ~ScriptUIBenchRig()
    {
        if (gOnOffBenchRig == this)
            gOnOffBenchRig = nullptr;
    }

    void FlipButtons()
    {
        for (int i = 0; i < kScriptUIBenchChanges; ++i)
        {
            vyr::ScriptUI::OnOffButton* button = buttons[static_cast<std::size_t>(i) % buttons.size()];
            button->SetValue(!button->GetValue(), true);
        }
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

    std::vector<vyr::ScriptUI::Panel*> panels;
    std::vector<vyr::ScriptUI::OnOffButton*> buttons;
};

int OnOffBenchChanges(lua_State*)
{
    if (gOnOffBenchRig != nullptr && !gOnOffBenchRig->buttons.empty())
        gOnOffBenchRig->FlipButtons();
    return 0;
}

void BM_ScriptWidgetChanges(benchmark::State& state)
{
    ScriptUIBenchRig rig;
    if (!rig.Ready())
    {
        state.SkipWithError("the script's interface was not shown");
        return;
    }
    int round = 0;
    if (!vyr::bench::TimeScriptSideChanges(state, rig, [&] { rig.Change(++round); }))
        return;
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
    // A first block takes the script's load; later blocks are the script's steady state.
    rig.OnAudioThread([&] { rig.RenderBlock(); });
    rig.DeliverToView();
    if (rig.script->HasError())
    {
        state.SkipWithError("the script failed");
        return;
    }
    if (!vyr::bench::TimeScriptSideChanges(state, rig, [&] { rig.RenderBlock(); }))
        return;
    state.counters["per_change"] = benchmark::Counter(
        kScriptUIBenchChanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_ScriptWidgetChanges)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptOnOffValues)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptWidgetDrain)->Unit(benchmark::kMicrosecond);

// BM_ScriptMenuSelections and BM_ScriptLabelTexts: one script block of 1,000 changes of 100 menus' selections
// (each cycles through three items) or of 100 labels' texts (ten texts in turn), made inside the block as the
// bindings make them: the menu's value setter clamps, stores and notifies; the label's text setter copies the
// Lua string's bytes (its length taken from Lua) into the label's own slot, published at the block's end.
// Their peer is BM_ScriptWidgetChanges in the same run. Either row fails when a change allocates. Run:
// ./vyr_bench --benchmark_filter='ScriptWidgetChanges|ScriptMenu|ScriptLabel'
#include "Vyr/Script/ScriptUI/Label.h"
#include "Vyr/Script/ScriptUI/Menu.h"

namespace
{
struct ScriptTextBenchRig;
ScriptTextBenchRig* gTextBenchRig = nullptr;
int TextBenchChanges(lua_State*);

/** 100 menus or 100 labels on a shown page, changed 1,000 times inside each block. */
struct ScriptTextBenchRig : vyr::bench::ScriptUIBenchRig
{
    explicit ScriptTextBenchRig(bool labels) : vyr::bench::ScriptUIBenchRig(vyr::bench::kScriptUIBenchCallbackState)
    {
        for (int i = 0; i < kScriptUIBenchWidgets; ++i)
        {
            const vyr::String name(((labels ? "Label" : "Menu") + std::to_string(i)).c_str());
            if (labels)
            {
                if (auto* label = Add<vyr::ScriptUI::Label>(name))
                    this->labels.push_back(label);
            }
            else if (auto* menu = Add<vyr::ScriptUI::Menu>(
                         name, vyr::ScriptUI::ItemList{vyr::String("One"), vyr::String("Two"), vyr::String("Three")},
                         1))
                menus.push_back(menu);
        }
        Show();
        if (script->GetLuaManager() != nullptr)
        {
            gTextBenchRig = this;
            lua_register(script->GetLuaManager()->GetState(), "_benchChanges", &TextBenchChanges);
        }
    }
    ~ScriptTextBenchRig()
    {
        if (gTextBenchRig == this)
            gTextBenchRig = nullptr;
    }

    void Change()
    {
        // With their lengths, as Lua hands its strings to the text's setter.
        using namespace std::string_view_literals;
        static constexpr std::string_view kTexts[] = {"Attack"sv, "Decay"sv, "Sustain"sv, "Release"sv, "Cutoff"sv,
                                                      "Resonance"sv, "Drive"sv, "Mix"sv, "Width"sv, "Tone"sv};
        for (int i = 0; i < kScriptUIBenchChanges; ++i)
        {
            const std::size_t widget = static_cast<std::size_t>(i % kScriptUIBenchWidgets);
            if (!labels.empty())
                labels[widget]->SetText(kTexts[(i / kScriptUIBenchWidgets + round) % 10]);
            else
                menus[widget]->SetValue(menus[widget]->GetValue() % 3 + 1);
        }
        ++round;
    }

    std::vector<vyr::ScriptUI::Menu*> menus;
    std::vector<vyr::ScriptUI::Label*> labels;
    int round = 0;
};

int TextBenchChanges(lua_State*)
{
    if (gTextBenchRig != nullptr)
        gTextBenchRig->Change();
    return 0;
}

bool StartTextBench(benchmark::State& state, ScriptTextBenchRig& rig)
{
    if (!rig.Ready())
    {
        state.SkipWithError("the script's interface was not shown");
        return false;
    }
    // A first block takes the script's load; later blocks are the script's steady state.
    rig.OnAudioThread([&] { rig.RenderBlock(); });
    rig.DeliverToView();
    if (rig.script->HasError())
    {
        state.SkipWithError("the script failed");
        return false;
    }
    return true;
}

void BM_ScriptMenuSelections(benchmark::State& state)
{
    ScriptTextBenchRig rig(false);
    if (!StartTextBench(state, rig) ||
        !vyr::bench::TimeScriptSideChanges(state, rig, [&] { rig.RenderBlock(); }))
        return;
    state.counters["per_change"] = benchmark::Counter(
        kScriptUIBenchChanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScriptLabelTexts(benchmark::State& state)
{
    ScriptTextBenchRig rig(true);
    if (!StartTextBench(state, rig) ||
        !vyr::bench::TimeScriptSideChanges(state, rig, [&] { rig.RenderBlock(); }))
        return;
    state.counters["per_change"] = benchmark::Counter(
        kScriptUIBenchChanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_ScriptMenuSelections)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptLabelTexts)->UseManualTime()->Unit(benchmark::kMicrosecond);
