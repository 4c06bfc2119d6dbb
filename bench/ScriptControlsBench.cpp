// Cost of a script's knobs, sliders and tables while a view shows them.
// BM_ScriptControlChanges: one script block's 1,000 changes on the script's side, made inside the block (the
// script's _processUntil calls into the benchmark) as the Lua bindings make them (a knob's or slider's value,
// a table's cell with its `changed` call), over 64 knobs, 64 sliders and a table of 128 cells. It times the
// whole block: kind 4, a block without changes, is the part of "per_change" that is no change. It reports
// "per_change" beside BM_ScriptWidgetChanges (ScriptUIBench.cpp) in the same run, and fails when the block
// allocates from the heap. Blocks run on the audio thread's stand-in of ScriptUIBenchRig.h.
// BM_ScriptControlPagePaint: a full repaint at 720 x 480 of a page of 64 knobs drawn from 32-frame image
// strips and 4 tables of 128 bars; its peer BM_JuceRotarySlidersPaint paints 64 plain juce::Sliders in
// rotary style on the same grid; VYR_BENCH_KEEP_PAGE=file.png keeps a picture of the page to look at.
// Kinds of BM_ScriptControlChanges: 3 the three in turn, 0 knobs, 1 sliders, 2 table cells only, 4 none.
// Run under a display (xvfb-run): ./vyr_bench --benchmark_filter='ScriptControl|JuceRotarySliders|ScriptWidget'

#include "ScriptUIBenchRig.h"

#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Script/ScriptUI/Knob.h"
#include "Vyr/Script/ScriptUI/LuaSlider.h"
#include "Vyr/Script/ScriptUI/Table.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kControlsBenchChanges = 1000;
constexpr int kControlsBenchKnobs = 64;
constexpr int kControlsBenchBars = 128;
constexpr int kControlsBenchWidth = 720;
constexpr int kControlsBenchHeight = 480;
// The knob grid: 8 columns of 90 x 45 cells over the page's top 360 pixels, the tables two by two below.
constexpr int kControlsBenchColumns = 8;
constexpr int kControlsBenchCellWidth = 90;
constexpr int kControlsBenchCellHeight = 45;
constexpr int kControlsBenchStripFrames = 32;
constexpr int kControlsBenchFrameSide = 45;

/** A strip of frames stacked vertically, each a ring drawn further round than the one before. */
juce::File WriteKnobStrip()
{
    const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("vyr-bench-knob-strip-" + juce::String(juce::Time::currentTimeMillis()) +
                                              ".png");
    juce::Image strip(juce::Image::ARGB, kControlsBenchFrameSide, kControlsBenchFrameSide * kControlsBenchStripFrames,
                      true);
    juce::Graphics g(strip);
    for (int frame = 0; frame < kControlsBenchStripFrames; ++frame)
    {
        const auto top = static_cast<float>(frame * kControlsBenchFrameSide);
        const auto side = static_cast<float>(kControlsBenchFrameSide);
        g.setColour(juce::Colour(0xff303840));
        g.fillEllipse(2.0f, top + 2.0f, side - 4.0f, side - 4.0f);
        juce::Path arc;
        const float end = juce::MathConstants<float>::twoPi * static_cast<float>(frame) /
                          static_cast<float>(kControlsBenchStripFrames - 1);
        arc.addCentredArc(side / 2.0f, top + side / 2.0f, side / 2.0f - 5.0f, side / 2.0f - 5.0f, 0.0f, 0.0f, end,
                          true);
        g.setColour(juce::Colour(0xff6fc0ff));
        g.strokePath(arc, juce::PathStrokeType(3.0f));
    }
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(strip, out);
    return file;
}

juce::Rectangle<int> KnobCell(int index)
{
    return {(index % kControlsBenchColumns) * kControlsBenchCellWidth,
            (index / kControlsBenchColumns) * kControlsBenchCellHeight, kControlsBenchCellWidth,
            kControlsBenchCellHeight};
}

float Flip(float value)
{
    return value > 0.5f ? 0.25f : 0.75f;
}

struct ControlChangesRig;
ControlChangesRig* gControlsBenchRig = nullptr;
int gControlsBenchKind = 4;

int ControlsBenchChanges(lua_State*);

struct ControlChangesRig : vyr::bench::ScriptUIBenchRig
{
    ControlChangesRig() : vyr::bench::ScriptUIBenchRig(vyr::bench::kScriptUIBenchCallbackState)
    {
        for (int i = 0; i < kControlsBenchKnobs; ++i)
        {
            if (auto* knob = Add<vyr::ScriptUI::Knob<float>>(vyr::String("Knob" + std::to_string(i)), 0.25f, 0.0f, 1.0f))
                knobs.push_back(knob);
            if (auto* slider = Add<vyr::ScriptUI::LuaSlider<float>>(vyr::String("Slider" + std::to_string(i)), 0.25f,
                                                                    0.0f, 1.0f, false))
                sliders.push_back(slider);
        }
        table = Add<vyr::ScriptUI::Table<float>>(vyr::String("Table"), kControlsBenchBars, 0.25f, 0.0f, 1.0f);
        Show();
        gControlsBenchRig = this;
        if (script->GetLuaManager() != nullptr)
            lua_register(script->GetLuaManager()->GetState(), "_benchChanges", &ControlsBenchChanges);
    }
    ~ControlChangesRig() { gControlsBenchRig = nullptr; }

    /** One block's worth: every change is a new value, so each queues its entry. Kind 3 mixes the three
        kinds in turn; 0, 1 and 2 make knob, slider or table changes only. */
    void Change(int kind)
    {
        for (int i = 0; kind != 4 && i < kControlsBenchChanges; ++i)
        {
            const auto k = static_cast<std::size_t>(i / 3 % kControlsBenchKnobs);
            switch (kind == 3 ? i % 3 : kind)
            {
            case 0:
                knobs[k]->SetValue(Flip(knobs[k]->GetValue()));
                break;
            case 1:
                sliders[k]->SetValue(Flip(sliders[k]->GetValue()));
                break;
            default:
            {
                const std::int64_t cell = 1 + i / 3 % kControlsBenchBars;
                table->SetCell(cell, Flip(table->GetCell(cell)), true);
                break;
            }
            }
        }
    }

    bool Complete() const
    {
        return Ready() && knobs.size() == kControlsBenchKnobs && sliders.size() == kControlsBenchKnobs &&
               table != nullptr;
    }

    std::vector<vyr::ScriptUI::Knob<float>*> knobs;
    std::vector<vyr::ScriptUI::LuaSlider<float>*> sliders;
    vyr::ScriptUI::Table<float>* table = nullptr;
};

int ControlsBenchChanges(lua_State*)
{
    if (gControlsBenchRig != nullptr)
        gControlsBenchRig->Change(gControlsBenchKind);
    return 0;
}

void BM_ScriptControlChanges(benchmark::State& state)
{
    ControlChangesRig rig;
    if (!rig.Complete())
    {
        state.SkipWithError("the script's interface was not shown");
        return;
    }
    // A first block takes the script's load; later blocks are the script's steady state.
    gControlsBenchKind = static_cast<int>(state.range(0));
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
        kControlsBenchChanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct PagePaintRig : vyr::bench::ScriptUIBenchRig
{
    PagePaintRig() : strip(WriteKnobStrip())
    {
        // The strips are read through the system's volumes, as the plug-in reads them.
        vyr::VFSHolder::GetInstance()->MountNativeVolumes();
        for (int i = 0; i < kControlsBenchKnobs; ++i)
            if (auto* knob = Add<vyr::ScriptUI::Knob<float>>(vyr::String("Knob" + std::to_string(i)),
                                                             static_cast<float>(i) / kControlsBenchKnobs, 0.0f, 1.0f))
            {
                const juce::Rectangle<int> cell = KnobCell(i);
                knob->SetPosition(cell.getX(), cell.getY());
                knob->SetSize(cell.getWidth(), cell.getHeight());
                knob->SetStripImage(vyr::String(strip.getFullPathName()), kControlsBenchStripFrames);
                ++made;
            }
        const int tablesTop = kControlsBenchKnobs / kControlsBenchColumns * kControlsBenchCellHeight;
        const int tableWidth = kControlsBenchWidth / 2;
        const int tableHeight = (kControlsBenchHeight - tablesTop) / 2;
        for (int t = 0; t < 4; ++t)
            if (auto* table = Add<vyr::ScriptUI::Table<float>>(vyr::String("Table" + std::to_string(t)),
                                                               kControlsBenchBars, 0.0f, -1.0f, 1.0f))
            {
                table->SetPosition(t % 2 * tableWidth, tablesTop + t / 2 * tableHeight);
                table->SetSize(tableWidth, tableHeight);
                for (int bar = 1; bar <= kControlsBenchBars; ++bar)
                    table->SetCell(bar, std::sin(0.1f * static_cast<float>(bar * (t + 1))), false);
                ++made;
            }
        // As "vyr.ui" leaves it: the script's main panel draws no background of its own.
        if (Widgets() != nullptr)
            Widgets()->GetMainPanel()->SetColour(vyr::ScriptUI::Panel::kBackgroundColourId, vyr::String("00000000"));
        Show();
        if (content != nullptr)
        {
            content->setSize(kControlsBenchWidth, kControlsBenchHeight);
            content->ProcessWidgetUpdates();
        }
    }
    ~PagePaintRig() { strip.deleteFile(); }

    juce::File strip;
    int made = 0;
};

void BM_ScriptControlPagePaint(benchmark::State& state)
{
    PagePaintRig rig;
    if (!rig.Ready() || rig.made != kControlsBenchKnobs + 4)
    {
        state.SkipWithError("the script's page was not shown");
        return;
    }
    juce::Image page(juce::Image::ARGB, kControlsBenchWidth, kControlsBenchHeight, true);
    if (const char* keep = std::getenv("VYR_BENCH_KEEP_PAGE"))
    {
        juce::Graphics g(page);
        rig.content->paintEntireComponent(g, true);
        juce::File(keep).deleteFile();
        juce::FileOutputStream out{juce::File(keep)};
        juce::PNGImageFormat().writeImageToStream(page, out);
    }
    for (auto _ : state)
    {
        juce::Graphics g(page);
        rig.content->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(page.getPixelAt(10, 10));
    }
}

void BM_JuceRotarySlidersPaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component page;
    page.setSize(kControlsBenchWidth, kControlsBenchHeight);
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    for (int i = 0; i < kControlsBenchKnobs; ++i)
    {
        auto slider = std::make_unique<juce::Slider>(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider->setValue(static_cast<double>(i) / kControlsBenchKnobs, juce::dontSendNotification);
        slider->setBounds(KnobCell(i).withWidth(kControlsBenchCellHeight));
        page.addAndMakeVisible(*slider);
        sliders.push_back(std::move(slider));
    }
    juce::Image image(juce::Image::ARGB, kControlsBenchWidth, kControlsBenchHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        page.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    page.removeAllChildren();
}
} // namespace

BENCHMARK(BM_ScriptControlChanges)->ArgName("kind")->Arg(3)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptControlPagePaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JuceRotarySlidersPaint)->Unit(benchmark::kMillisecond);
