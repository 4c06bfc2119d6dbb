// The envelope editor's repaint: a 127-step envelope with grid and loop in the 400 x 120 editor, painted
// whole (segments and handles included) as fitted to the window and zoomed to about 4,000 pixels wide; the
// figure to reach is 2 ms for each, an eighth of a 60 Hz frame. Beside them, one step of a handle drag (level
// and time written, the next point kept in place, the layout redone), and what the 400 x 120 window itself
// repaints of the zoomed envelope. VYR_BENCH_KEEP_ENVELOPE=file.png keeps a picture of the zoomed surface,
// VYR_BENCH_KEEP_FITTED=file.png one of the fitted view and VYR_BENCH_KEEP_VISIBLE=file.png one of the
// zoomed window, to compare paints pixel for pixel.
// Run: ./vyr_bench --benchmark_filter=EnvelopeEditor
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeView.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewContent.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewHandle.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewSegment.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
struct EnvelopeEditorBenchRig
{
    explicit EnvelopeEditorBenchRig(bool zoomed = true)
    {
        juce::MessageManager::getInstance();
        vyr::AsyncParameterChannel::Open();
        vyr::Engine::RegisterParameters();
        vyr::RegisterModulationElementTypes();
        engine = std::make_shared<vyr::Engine>();
        proxy = std::make_unique<vyr::EngineProxy>(nullptr, engine.get(), true);
        envelope = new vyr::MultiEnvelope(vyr::String("Env"));
        engine->AdoptChild(envelope);
        {
            const vyr::ScopedRecursiveLock lock(envelope->GetLock());
            envelope->ClearPoints();
            for (int i = 0; i < 127; ++i)
                envelope->AddPoint(0.01f + 0.002f * static_cast<float>(i % 7),
                                   0.5f + 0.45f * std::sin(static_cast<float>(i) * 0.7f),
                                   0.8f * std::cos(static_cast<float>(i) * 1.3f));
            envelope->SetLoopStart(10);
            envelope->SetLoopEnd(100);
        }
        view = std::make_unique<vyr::MultiEnvelopeView>(*proxy, vyr::String("/Env"));
        // The product's look: its colours and state shades, as the plug-in's editor paints them.
        view->setLookAndFeel(&look);
        view->setSize(400, 120);
        if (!zoomed)
            return;
        vyr::MultiEnvelopeViewContent& content = *view->GetContent();
        // Ten times the fitted width: 394 pixels of envelope drawn over 3,940.
        content.mouseWheelMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(),
                                                {0.0f, 60.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &content,
                                                &content, juce::Time::getCurrentTime(), {0.0f, 60.0f},
                                                juce::Time::getCurrentTime(), 1, false),
                               juce::MouseWheelDetails{0.0f, static_cast<float>(std::log2(10.0))});
    }
    ~EnvelopeEditorBenchRig()
    {
        view->setLookAndFeel(nullptr);
        view.reset();
        proxy.reset();
        engine.reset();
    }

    vyr::VyrLookAndFeel look;
    std::shared_ptr<vyr::Engine> engine;
    std::unique_ptr<vyr::EngineProxy> proxy;
    vyr::MultiEnvelope* envelope = nullptr;
    std::unique_ptr<vyr::MultiEnvelopeView> view;
};

/** Paints once into a PNG named by the environment variable, when it is set. */
void KeepPicture(const char* variable, juce::Component& component, juce::Image& image)
{
    const char* keep = std::getenv(variable);
    if (keep == nullptr)
        return;
    {
        juce::Graphics g(image);
        component.paintEntireComponent(g, true);
    }
    juce::File(keep).deleteFile();
    juce::FileOutputStream out{juce::File(keep)};
    juce::PNGImageFormat().writeImageToStream(image, out);
}

/** Paints the component whole into image once an iteration. Segments draw lazily for their clip: a full
    repaint after an edit draws every curve anew, so each is dropped first. */
void TimeRepaints(benchmark::State& state, vyr::MultiEnvelopeViewContent& content, juce::Component& painted,
                  juce::Image& image)
{
    for (auto _ : state)
    {
        juce::Graphics g(image);
        for (int i = 0; i < content.GetNumSteps(); ++i)
            content.GetSegment(i)->InvalidatePath();
        painted.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
}

void BM_EnvelopeEditorRepaint127Steps(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EnvelopeEditorBenchRig rig;
    vyr::MultiEnvelopeViewContent& content = *rig.view->GetContent();
    juce::Image image(juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    KeepPicture("VYR_BENCH_KEEP_ENVELOPE", content, image);
    TimeRepaints(state, content, content, image);
    state.counters["width"] = content.getWidth();
}

/** The same envelope fitted to the 400 x 120 view, the whole view painted, every curve drawn anew. */
void BM_EnvelopeEditorRepaintFitted127Steps(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EnvelopeEditorBenchRig rig(false);
    vyr::MultiEnvelopeViewContent& content = *rig.view->GetContent();
    juce::Image image(juce::Image::ARGB, rig.view->getWidth(), rig.view->getHeight(), true);
    KeepPicture("VYR_BENCH_KEEP_FITTED", *rig.view, image);
    TimeRepaints(state, content, *rig.view, image);
    state.counters["width"] = content.getWidth();
}

/** What the editor's window repaints of the same zoomed envelope: the 400 x 120 view scrolled to its middle,
    every curve drawn anew. */
void BM_EnvelopeEditorRepaintVisible127Steps(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EnvelopeEditorBenchRig rig;
    vyr::MultiEnvelopeViewContent& content = *rig.view->GetContent();
    rig.view->GetViewport()->setViewPosition(content.getWidth() / 2, 0);
    juce::Image image(juce::Image::ARGB, rig.view->getWidth(), rig.view->getHeight(), true);
    KeepPicture("VYR_BENCH_KEEP_VISIBLE", *rig.view, image);
    TimeRepaints(state, content, *rig.view, image);
}

void BM_EnvelopeEditorHandleDragStep(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EnvelopeEditorBenchRig rig;
    vyr::MultiEnvelopeViewContent& content = *rig.view->GetContent();
    vyr::MultiEnvelopeViewHandle& handle = *content.GetHandle(60);
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> down(6.0f, 60.0f);
    const juce::ModifierKeys pressed(juce::ModifierKeys::leftButtonModifier);
    const juce::Time now = juce::Time::getCurrentTime();
    handle.mouseDown(juce::MouseEvent(source, down, pressed, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &handle, &handle,
                                      now, down, now, 1, false));
    int step = 0;
    for (auto _ : state)
    {
        const juce::Point<float> at =
            down + juce::Point<float>(static_cast<float>(step % 7 - 3), static_cast<float>(step % 11 - 5));
        handle.mouseDrag(juce::MouseEvent(source, at, pressed, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &handle, &handle,
                                          now, down, now, 1, true));
        ++step;
    }
    handle.mouseUp(juce::MouseEvent(source, down, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &handle, &handle, now,
                                    down, now, 1, false));
}
} // namespace

BENCHMARK(BM_EnvelopeEditorRepaint127Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeEditorRepaintFitted127Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeEditorRepaintVisible127Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeEditorHandleDragStep)->Unit(benchmark::kMicrosecond);
