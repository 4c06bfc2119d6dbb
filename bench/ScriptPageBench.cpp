// Cost of a script page as the product shows it. BM_ScriptPageRepaint paints in full, at 720 x 480, a page of
// 32 push buttons with bitmap images, 8 menus, 16 labels, 4 SVG drawings, 2 XY pads and 2 level meters (the
// figure to reach: 4 ms, a quarter of a 60 Hz frame); BM_ScriptPageMeterTick times one 40-ms tick of the page's
// two meters and reports "per_meter", to set against BM_PartsTableMeterTick's "per_tick" over its 16 meters in
// the same run (the page's part has played nothing, the table's parts have just played noise).
// BM_ScriptFileSelector1k times a script file selector over a folder of 1,000 files: the full
// refresh that lists the folder, the column's layout and two paints (figure: 10 ms, a tenth of
// BM_FileBrowserListing10k's 10,000-entry figure). Run:
// ./vyr_bench --benchmark_filter='ScriptPage|ScriptFileSelector|PartsTableMeterTick|FileBrowserListing10k/'

#include "ScriptUIBenchRig.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Script/ScriptUI/FileSelector.h"
#include "Vyr/Script/ScriptUI/AudioMeterScript.h"
#include "Vyr/Script/ScriptUI/FileSelectorComponent.h"
#include "Vyr/Script/ScriptUI/Label.h"
#include "Vyr/Script/ScriptUI/Menu.h"
#include "Vyr/Script/ScriptUI/Picture.h"
#include "Vyr/Script/ScriptUI/PushButton.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/Script/ScriptUI/XY.h"
#include "Vyr/UI/FileBrowser/FileColumnViewItem.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/AudioMeter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Writes throwaway pictures or empty sound files to disk, builds a script page on the shared rig,
// and times the message-thread side of it by calling the view's paint, timer and update methods
// directly. ScriptPageBenchRig adds widgets first, then shows the page, drains its updates and
// renders a few blocks, so the repaint and meter rows start from the same settled page. The file
// selector row uses the plain rig plus a mounted volume instead. A page that could not be built
// ends in SkipWithError rather than in a misleading time.
constexpr int kScriptPageWidth = 720;
constexpr int kScriptPageHeight = 480;
constexpr int kScriptSelectorFiles = 1000;

/** A folder of its own under the temporary folder, removed when the rig goes. */
struct ScriptPageBenchFolder
{
    ScriptPageBenchFolder()
    {
        // mkdtemp needs the six trailing X's and overwrites them in place, so the path is held in
        // a writable std::string. Only after the call does pattern name the real folder.
        std::string pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("vyr-script-page-bench-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = juce::File(pattern);
    }
    // Recursive, because the benchmarks also put subfolders and files of their own in here.
    ~ScriptPageBenchFolder() { folder.deleteRecursively(); }

    // Writes the picture and returns its full path. The image starts out transparent, so the
    // corners outside the rounded rectangle keep zero alpha and the buttons have to be blended,
    // not just copied.
    std::string Png(const char* name, juce::Colour colour) const
    {
        const juce::File file = folder.getChildFile(name);
        juce::Image image(juce::Image::ARGB, 80, 25, true);
        juce::Graphics g(image);
        g.setGradientFill(juce::ColourGradient(colour, 0.0f, 0.0f, colour.darker(), 0.0f, 25.0f, false));
        g.fillRoundedRectangle(0.0f, 0.0f, 80.0f, 25.0f, 4.0f);
        // FileOutputStream appends to a file that already exists, so each name may be used only
        // once per folder. The stream closes on return, before the caller hands the path to a
        // widget.
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
        return file.getFullPathName().toStdString();
    }
    std::string Svg(const char* name) const
    {
        const juce::File file = folder.getChildFile(name);
        file.replaceWithText(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
                             R"(<circle cx="20" cy="20" r="18" fill="#3080ff" stroke="#ffffff" stroke-width="2"/>)"
                             R"(<path d="M8 20 L20 8 L32 20 L20 32 Z" fill="#ff8030"/></svg>)");
        return file.getFullPathName().toStdString();
    }

    juce::File folder;
};

struct ScriptPageBenchRig : vyr::bench::ScriptUIBenchRig
{
    // The base class has already loaded the script, and files exists, when this body runs. Widgets
    // must be added before Show, which builds the content component.
    ScriptPageBenchRig()
    {
        using namespace vyr::ScriptUI;
        // Three files serve the whole page: the 32 buttons share two paths and the four drawings
        // share one.
        const vyr::String normal(files.Png("normal.png", juce::Colours::steelblue).c_str());
        const vyr::String pressed(files.Png("pressed.png", juce::Colours::orange).c_str());
        const vyr::String drawing(files.Svg("drawing.svg").c_str());
        for (int i = 0; i < 32; ++i)
            if (auto* button = Add<PushButton>(vyr::String(("Button" + std::to_string(i)).c_str())))
            {
                button->SetNormalImage(normal);
                button->SetPressedImage(pressed);
                // Eight columns 89 apart, rows 30 apart. Button 31 is column 7, row 3: x = 5 + 623
                // = 628, y = 95, so it ends at 713 by 120, inside the page and above the menus at
                // 130.
                button->SetBounds(5 + (i % 8) * 89, 5 + (i / 8) * 30, 85, 25);
            }
        for (int i = 0; i < 8; ++i)
            if (auto* menu = Add<Menu>(vyr::String(("Menu" + std::to_string(i)).c_str()),
                                       ItemList{vyr::String("Soft"), vyr::String("Hard"), vyr::String("Fold")}, 1))
                menu->SetBounds(5 + i * 89, 130, 85, 45);
        for (int i = 0; i < 16; ++i)
            if (auto* label = Add<Label>(vyr::String(("Label " + std::to_string(i)).c_str())))
                label->SetBounds(5 + (i % 8) * 89, 185 + (i / 8) * 25, 85, 20);
        for (int i = 0; i < 4; ++i)
            if (auto* svg = Add<SVG>(vyr::String(("Drawing" + std::to_string(i)).c_str())))
            {
                svg->SetSvg(drawing);
                svg->SetBounds(5 + i * 89, 245, 80, 80);
            }
        // Pad 0 is given the names Menu0 and Menu1, pad 1 Menu2 and Menu3, so these strings must
        // match the names the menus got above.
        for (int i = 0; i < 2; ++i)
            if (auto* pad = Add<XY>(vyr::String(("Pad" + std::to_string(i)).c_str()),
                                    vyr::String(("Menu" + std::to_string(2 * i)).c_str()),
                                    vyr::String(("Menu" + std::to_string(2 * i + 1)).c_str())))
                pad->SetBounds(365 + i * 110, 245, 100, 100);
        // The meter's source is taken two parents up from the script, which the rig placed in a
        // program inside a part.
        for (int i = 0; i < 2; ++i)
            if (auto* meter = Add<AudioMeterScript>(vyr::String(("Meter" + std::to_string(i)).c_str()),
                                                    script->GetParent()->GetParent(), true, 0u, true))
            {
                meter->SetBounds(600 + i * 30, 245, 20, 120);
                meters.push_back(meter);
            }
        Show();
        // Show leaves content null when the script has no widget manager. Users of the rig must
        // therefore test Ready() or content themselves.
        if (content == nullptr)
            return;
        content->setSize(kScriptPageWidth, kScriptPageHeight);
        content->ProcessWidgetUpdates();
        // Eight blocks of 512 samples at 48 kHz, about 85 ms of engine time, rendered on the
        // constructing thread.
        for (int block = 0; block < 8; ++block)
            RenderBlock();
    }

    ScriptPageBenchFolder files;
    // Not owned; kept as keys for finding each meter's component in the content.
    std::vector<vyr::ScriptUI::AudioMeterScript*> meters;
};

void BM_ScriptPageRepaint(benchmark::State& state)
{
    ScriptPageBenchRig rig;
    if (!rig.Ready())
    {
        state.SkipWithError("the script's page was not shown");
        return;
    }
    juce::Image screen(juce::Image::ARGB, kScriptPageWidth, kScriptPageHeight, true);
    {
        // The first paint loads and scales the pictures once, as the first frame on screen does.
        juce::Graphics g(screen);
        rig.content->paintEntireComponent(g, true);
    }
    for (auto _ : state)
    {
        // A new Graphics for each frame starts with a clean clip and state; its construction is
        // part of the timed cost. The image is not cleared, so each frame paints over the last.
        juce::Graphics g(screen);
        rig.content->paintEntireComponent(g, true);
    }
    // Rate plus invert gives seconds per repaint: 500 iterations in 2 s are 250 per second,
    // inverted 0.004 s.
    state.counters["per_repaint"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptPageRepaint)->Unit(benchmark::kMillisecond);

void BM_ScriptPageMeterTick(benchmark::State& state)
{
    ScriptPageBenchRig rig;
    std::vector<vyr::AudioMeter*> views;
    // With no content every lookup yields null and views stays empty, so the size test below also
    // covers a page that was not shown.
    for (const vyr::ScriptUI::AudioMeterScript* meter : rig.meters)
        if (const auto wrapper = rig.content != nullptr ? rig.content->FindComponent(meter) : nullptr)
            if (auto* view = dynamic_cast<vyr::AudioMeter*>(wrapper->GetContent()))
                views.push_back(view);
    // The size is tested first because the two index accesses rely on it, as does the factor 2.0
    // in the counter.
    if (views.size() != 2 || !views[0]->isTimerRunning() || !views[1]->isTimerRunning())
    {
        state.SkipWithError("the page's meters do not read their part");
        return;
    }
    // The callback is called directly, as no message loop runs in this loop to fire the timer.
    for (auto _ : state)
        for (vyr::AudioMeter* view : views)
            view->timerCallback();
    state.counters["per_meter"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptPageMeterTick)->Unit(benchmark::kMicrosecond);

void BM_ScriptFileSelector1k(benchmark::State& state)
{
    // Declared first so that it is destroyed last: the rig goes, then the volume is unmounted, and
    // only then is the folder deleted. Keep this order.
    ScriptPageBenchFolder files;
    // A subfolder, so the selector's base path lies one level below the root of the mounted
    // volume.
    const juce::File folder = files.folder.getChildFile("Samples");
    folder.createDirectory();
    for (int i = 0; i < kScriptSelectorFiles; ++i)
        folder.getChildFile("Sample " + juce::String(i) + ".wav").create();
    // The folder on a native volume of its own, as the file browser's bench mounts its folder.
    const auto native = std::make_shared<vyr::NativeFS>(vyr::String(files.folder.getFileName()),
                                                        vyr::Path(files.folder.getFullPathName().toRawUTF8()),
                                                        vyr::Volume::MediaFixedDisk);
    vyr::VFSHolder::GetInstance()->Mount(native);
    // Unmounts on every way out, including the early returns below. The raw pointer stays valid
    // because native is declared earlier and outlives this guard.
    struct Unmount
    {
        vyr::Volume* volume;
        ~Unmount() { vyr::VFSHolder::GetInstance()->Unmount(volume); }
    } unmount{native.get()};
    vyr::bench::ScriptUIBenchRig rig;
    auto* selector = rig.Add<vyr::ScriptUI::FileSelector>(vyr::String("Files"));
    if (selector == nullptr)
    {
        state.SkipWithError("no widget manager");
        return;
    }
    selector->SetBasePath(vyr::String(folder.getFullPathName()));
    selector->SetFileType(vyr::String("*.wav"));
    selector->SetSize(350, 95);
    rig.Show();
    // Either a page that is not ready or a missing component gives null here, and both end in the
    // one test on view.
    const auto wrapper = rig.Ready() ? rig.content->FindComponent(selector) : nullptr;
    auto* view = wrapper != nullptr ? dynamic_cast<vyr::ScriptUI::FileSelectorComponent*>(wrapper->GetContent())
                                    : nullptr;
    if (view == nullptr)
    {
        state.SkipWithError("the selector was not shown");
        return;
    }
    juce::Image screen(juce::Image::ARGB, 350, 95, true);
    for (auto _ : state)
    {
        // The full refresh re-roots the view: the folder is listed and filtered again.
        selector->ApplyToComponent(*wrapper, vyr::ScriptUI::UpdateEntry{vyr::ScriptUI::kFullUpdate, selector, 0});
        // Called by hand, since no message loop runs here to deliver it; its work thus falls
        // inside the timed iteration.
        view->handleAsyncUpdate();
        for (int pass = 0; pass < 2; ++pass)
        {
            juce::Graphics g(screen);
            view->paintEntireComponent(g, true);
        }
        // Every file made above matches *.wav, so exactly 1,000 children are expected. A short or
        // empty listing would otherwise pass for a fast one.
        if (view->GetRootFileItem()->GetChildren().size() != static_cast<std::size_t>(kScriptSelectorFiles))
        {
            state.SkipWithError(("the selector listed " + std::to_string(view->GetRootFileItem()->GetChildren().size()) +
                                 " entries under " + view->GetRootPath().ToString().ToStdString())
                                    .c_str());
            // SkipWithError does not leave a range-based benchmark loop by itself.
            break;
        }
    }
}
BENCHMARK(BM_ScriptFileSelector1k)->Unit(benchmark::kMillisecond);
} // namespace
