/*
 * Shows a sample as a zoomable waveform and keeps the view, its markers and the oscillator's
 * playback options in step. Bound elements arrive in ElementChanged, which leads to SetSamplePath
 * or ClearSample; both drop the signal connections and make the ones they need again. A loaded
 * sample gets markers and a timer that moves the play cursor. Marker moves flow into the options
 * through OnMarkerMoved, and changes to the data come back through OnSampleModified. Resizing, the
 * wheel and ZoomToRange all work from the view's frames per pixel.
 */
#include "Vyr/UI/SampleEditor/WaveEditor.h"

#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/SampleEditor/SampleDataWrite.h"
#include "Vyr/UI/Wave/CrossfadeMarkerItem.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Wave/SampleMarkerItem.h"
#include "Vyr/UI/Wave/TimeView.h"
#include "Vyr/UI/Wave/WaveView.h"
#include "Vyr/UI/Wave/WheelZoomViewport.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Samples/SampleDataLock.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr int kBadgeMargin = 10;
constexpr float kMessageFontHeight = 18.0f;
constexpr float kBadgeFontHeight = 13.0f;
/** The wheel's and the menu's zoom limits: the whole sample, and a millionth of it. */
constexpr double kWidestTimeZoom = 1.0;
constexpr double kNarrowestTimeZoom = 0.000001;
// Applied as an upper limit after a wheel step with shift held.
constexpr double kHighestAmplitudeZoom = 100.0;
constexpr float kWheelZoomStep = 0.2f;
/** Colour ids of the name badge and the messages. */
constexpr int kBadgeTextColourId = 0x20013000;
constexpr int kBadgeFillColourId = 0x20013001;
constexpr int kMessageColourId = 0x20013002;
} // namespace

// One holder for the whole process, created empty on first use. It is returned by reference so
// that assigning to it replaces the clip for every caller.
std::shared_ptr<MemorySample>& SampleClipboard()
{
    static std::shared_ptr<MemorySample> clipboard;
    return clipboard;
}

WaveEditor::WaveEditor(EngineProxy& proxy) : ElementView(proxy)
{
    // Comes before the registration below, in which the command manager asks this target for its
    // commands.
    RegisterCommands();
    juce::ApplicationCommandManager& manager = proxy.GetCommandManager();
    manager.registerAllCommandsForTarget(this);
    addKeyListener(manager.getKeyMappings());

    viewport = new WheelZoomViewport();
    viewport->setScrollBarsShown(false, true, false, false);
    addAndMakeVisible(viewport);

    view = new WaveView();
    view->showSampleMarkers = false;
    view->SetMarkerAreaHeight(0);
    view->GetMarkerView().editable = true;
    // Mouse events on the view also reach this editor; the destructor removes the listener again.
    view->addMouseListener(this, false);
    // The viewport owns the view from here on and deletes it with itself.
    viewport->setViewedComponent(view, true);

    ConnectViewSignals();
    UpdateTimeRuler();
    setWantsKeyboardFocus(true);
}

WaveEditor::~WaveEditor()
{
    stopTimer();
    // ClearSample connects the oscillator's and the view's signals again, so DisconnectAll has to
    // follow it.
    ClearSample();
    DisconnectAll();
    if (juce::KeyPressMappingSet* mappings = GetEngineProxy().GetCommandManager().getKeyMappings())
        removeKeyListener(mappings);
    // Must come before the children are deleted: deleting the viewport deletes the view, and the
    // pointer is dead afterwards.
    view->removeMouseListener(this);
    deleteAllChildren();
}

void WaveEditor::ConnectViewSignals()
{
    view->dragOut.Connect(this, &WaveEditor::DragSelectionOut);
    view->GetTimeView().formatChanged.Connect(this, &WaveEditor::UpdateTimeRuler);
}

// Returns the view's sample reference only when it reports itself loaded and the view also holds
// its data; otherwise null.
SampleRef* WaveEditor::GetLoadedSample() const
{
    SampleRef* sample = view->GetSampleRef();
    return sample != nullptr && sample->IsLoaded() && view->GetMemorySample() != nullptr ? sample : nullptr;
}

// Null when no oscillator is bound or when the bound one has no playback options, so a non-null
// handler also proves that oscillator is set. RebuildMarkers and OnMarkerMoved rely on this.
HandleSamplePlaybackOptions* WaveEditor::GetPlaybackHandler() const
{
    return dynamic_cast<HandleSamplePlaybackOptions*>(oscillator);
}

SamplePlaybackOptions* WaveEditor::EditOptions() const
{
    HandleSamplePlaybackOptions* handler = GetPlaybackHandler();
    return handler != nullptr ? &handler->EditPlaybackOptions() : nullptr;
}

void WaveEditor::NotifyOptionsChanged() const
{
    if (HandleSamplePlaybackOptions* handler = GetPlaybackHandler())
        handler->OnPlaybackOptionsChanged();
}

void WaveEditor::GetSelection(unsigned& start, unsigned& end, bool wholeWhenEmpty) const
{
    // Both ends are zeroed first, so a caller gets an empty range at 0 if the view writes nothing.
    start = 0;
    end = 0;
    view->GetSelection(start, end, wholeWhenEmpty);
}

// ---- Binding and showing ---------------------------------------------------------------------------------

void WaveEditor::ElementChanged(const ElementChange& change)
{
    // The audition player is matched first and ends the call, so its changes never touch the
    // displayed sample. An element of another type, or a null one, leaves the pointer null, which
    // the other methods check for.
    if (!auditionPath.IsEmpty() && change.path == auditionPath)
    {
        audition = dynamic_cast<SamplePlayback*>(change.element);
        return;
    }
    // An unset oscillator path matches nothing, even a change whose own path is empty.
    if (oscillatorPath.IsEmpty() || change.path != oscillatorPath)
        return;
    oscillator = dynamic_cast<SampleBasedOscillator*>(change.element);
    if (oscillator == nullptr)
    {
        ClearSample();
        return;
    }
    const String path = oscillator->GetSamplePath();
    if (path.IsEmpty())
        ClearSample();
    else
        SetSamplePath(Path(path));
}

// Loads the path into the view and rebuilds everything that hangs on the sample. The steps depend
// on their order: connections to the old sample go first, and the modified signal and the timer
// are set up only once the view has new data. If the view ends up without data, there are no new
// markers and the timer stays stopped.
void WaveEditor::SetSamplePath(const Path& path)
{
    samplePath = path;
    DisconnectAll();
    // Dropped by DisconnectAll just above; without it, a later sample change in the oscillator
    // would go unnoticed.
    if (oscillator != nullptr)
        oscillator->sampleChanged.Connect(this, &WaveEditor::OnSampleChanged);
    if (audition != nullptr)
        audition->SetSamplePath(path.ToString());
    ConnectViewSignals();
    // Forgotten before the view changes its sample, so that no stale marker pointer is kept;
    // RebuildMarkers sets it again.
    playCursor = nullptr;
    view->SetSample(path);
    view->GetMarkerView().markerMoved.Connect(this, &WaveEditor::OnMarkerMoved);
    stopTimer();
    if (MemorySample* memory = view->GetMemorySample())
    {
        memory->modified.Connect(this, &WaveEditor::OnSampleModified);
        RebuildMarkers();
        startTimer(kTimerMilliseconds);
    }
    // Asks resized to show the whole sample. An editor without a size yet keeps the request until
    // its first real layout.
    fitPending = true;
    if (getWidth() > 0 && getHeight() > 0)
        resized();
    repaint();
}

void WaveEditor::ClearSample()
{
    stopTimer();
    samplePath = Path();
    DisconnectAll();
    // The oscillator stays connected even with nothing shown, so a sample it loads later still
    // brings the editor back through OnSampleChanged.
    if (oscillator != nullptr)
        oscillator->sampleChanged.Connect(this, &WaveEditor::OnSampleChanged);
    ConnectViewSignals();
    playCursor = nullptr;
    view->GetMarkerView().removeAllMarkers();
    view->SetMemorySample(nullptr);
    if (audition != nullptr)
        audition->SetSamplePath(String(""));
    repaint();
}

void WaveEditor::OnSampleChanged(SampleBasedOscillator*, SampleRef*)
{
    // On the message thread the reload happens at once. The path is taken from the oscillator, not
    // from the arguments, so both routes end in the same state.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        if (oscillator != nullptr)
            SetSamplePath(Path(oscillator->GetSamplePath()));
        return;
    }
    // The path is read on the message thread, where it is written: the loading thread posts only the weak
    // reference, and an editor gone meanwhile is simply not there any more.
    juce::Component::SafePointer<WaveEditor> editor(this);
    juce::MessageManager::callAsync(
        [editor]
        {
            // Checked when the call runs, not when it is posted: the editor may be gone or its
            // oscillator unbound by then.
            if (editor != nullptr && editor->oscillator != nullptr)
                editor->SetSamplePath(Path(editor->oscillator->GetSamplePath()));
        });
}

// An edit can change the frame count, so the scale is worked out anew from the view's present
// width: 48,000 frames over 800 pixels give 60 frames per pixel, and 40,000 give 50. The markers
// are rebuilt because their positions may have moved with the edit.
void WaveEditor::OnSampleModified(Sample*, Sample::SampleModification)
{
    if (MemorySample* memory = view->GetMemorySample(); memory != nullptr && view->getWidth() > 0)
        view->SetScale(static_cast<float>(memory->GetInfo().frames) / static_cast<float>(view->getWidth()),
                       static_cast<float>(view->GetAmplitude()));
    RebuildMarkers();
    repaint();
}

void WaveEditor::UpdateTimeRuler()
{
    // The engine is looked up at the root path; if none is found there, the ruler keeps its
    // present time signature.
    auto* engine = dynamic_cast<Engine*>(GetEngineProxy().getElement(String("/"), false));
    if (engine == nullptr)
        return;
    TimeSignature signature;
    signature.numerator = engine->GetNumerator();
    signature.denominator = engine->GetDenominator();
    signature.tempo = engine->GetTempo();
    view->GetTimeView().SetTimeSignature(signature);
}

// ---- Markers -----------------------------------------------------------------------------------------------

void WaveEditor::ClearMarkers()
{
    // Cleared along with the markers, since timerCallback uses the pointer and treats null as
    // nothing to move.
    playCursor = nullptr;
    view->GetMarkerView().removeAllMarkers();
}

MarkerItem* WaveEditor::AddPlayCursor()
{
    auto* cursor = new SampleMarkerItem(wave::kPlayCursorMarker, nullptr, 0.0);
    // The cursor is the one marker added here with the first lock flag set; its position comes
    // from the timer.
    cursor->SetLocked(true, false);
    view->GetMarkerView().AddMarker(cursor);
    playCursor = cursor;
    return cursor;
}

// Starts from an empty marker view each time, so calling it repeatedly leaves no duplicates. With
// only an audition player, or an oscillator without playback options, the play cursor is the sole
// marker.
void WaveEditor::RebuildMarkers()
{
    ClearMarkers();
    if (oscillator == nullptr && audition == nullptr)
        return;
    AddPlayCursor();
    MarkerView& markers = view->GetMarkerView();
    HandleSamplePlaybackOptions* handler = GetPlaybackHandler();
    if (handler == nullptr)
        return;
    // The markers point at the options they stand for; the editor changes them only through EditOptions.
    auto* options = const_cast<SamplePlaybackOptions*>(&handler->GetPlaybackOptions());
    auto addUnlocked = [&markers](SampleMarkerItem* marker)
    {
        marker->SetLocked(false, false);
        markers.AddMarker(marker);
    };
    // Without data the length counts as 0 when the end marker's frame is resolved.
    const double length = view->GetMemorySample() != nullptr ? view->GetMemorySample()->GetInfo().frames : 0.0;
    addUnlocked(new SampleMarkerItem(wave::kStartMarker, options, options->start));
    addUnlocked(new SampleMarkerItem(wave::kEndMarker, options, ResolvedStopFrame(*options, length)));
    if (options->loopEnabled && options->loop.type != SampleLoop::OneShot)
    {
        addUnlocked(new SampleMarkerItem(wave::kLoopStartMarker, options, options->loop.start));
        addUnlocked(new SampleMarkerItem(wave::kLoopEndMarker, options, options->loop.end));
    }
    if (options->loopEnabled && options->loop.crossfadeEnabled && handler->SupportsCrossfade())
    {
        auto* crossfade = new CrossfadeMarkerItem(options);
        SampleRef* sample = oscillator->GetSample();
        // The marker's rebuild changes sample data, so it is run through WriteSampleData. The hook
        // captures the sample pointer itself, not the editor.
        crossfade->SetRebuildHook([sample](const std::function<void()>& rebuild) { WriteSampleData(sample, rebuild); });
        addUnlocked(crossfade);
    }
}

// Writes a moved marker into the playback options. Start, end and loop points are stored first
// under the oscillator's lock; then the crossfade length is fitted to the resulting loop under the
// data lock. The listeners and the sample's version come last, when the values are final.
void WaveEditor::OnMarkerMoved(MarkerItem* marker)
{
    SampleRef* shown = view->GetSampleRef();
    if (marker == nullptr || view->GetMemorySample() == nullptr || shown == nullptr || GetPlaybackHandler() == nullptr)
        return;
    // Positions left of the sample become frame 0, and fractions are dropped: 12.7 becomes 12.
    const auto frame = static_cast<uint32_t>(std::max(0.0, marker->GetPosition()));
    // Cannot be null here, as the handler was checked above.
    SamplePlaybackOptions& options = *EditOptions();
    SampleLoop& loop = options.loop;
    const int kind = marker->GetKind();
    // The points voices read at each render change under the oscillator's lock; the crossfade, which they
    // read under the sample's data lock, changes after it is released (the data lock is never taken inside
    // the oscillator's: an edit holds it while the player's change slot takes the oscillator's).
    {
        ScopedRecursiveLock hold(oscillator->GetLock());
        if (kind == wave::kStartMarker)
            options.start = frame;
        else if (kind == wave::kEndMarker)
            options.stop = static_cast<int32_t>(frame);
        else if (kind == wave::kLoopStartMarker)
            loop.start = frame;
        else if (kind == wave::kLoopEndMarker)
            loop.end = frame;
    }
    // A loop end dragged before its start gives a span of 0 instead of an unsigned wrap to a huge
    // length.
    const uint32_t span = loop.end >= loop.start ? loop.end - loop.start : 0;
    SampleRef* own = oscillator->GetSample();
    if ((kind == wave::kLoopStartMarker || kind == wave::kLoopEndMarker) && loop.crossfadeEnabled)
    {
        // The crossfade may not exceed the frames before the loop or the loop itself. With a loop
        // from 300 to 1,000 and a crossfade of 500, the limits are 300 and 700, so the length
        // becomes 300 and its marker moves to 700.
        const uint32_t length = std::min({loop.crossfadeLength, loop.start, span});
        WriteSampleData(own, [&] { loop.SetCrossfadeLength(length, true); });
        std::vector<MarkerItem*> crossfades;
        view->GetMarkerView().GetMarkersOfKind(wave::kCrossfadeMarker, crossfades);
        if (!crossfades.empty())
        {
            crossfades.front()->SetPosition(static_cast<double>(loop.end) - length);
            view->GetMarkerView().UpdateMarkerBounds(crossfades.front());
        }
    }
    else if (kind == wave::kCrossfadeMarker)
    {
        // The crossfade marker stands at the loop's end minus the length: at 850.5 with the end at
        // 1,000 the length is 149. A marker past the end gives a negative distance, which is
        // clamped to 0 before the cast, because converting an out-of-range value to an unsigned
        // integer is undefined.
        const double toEnd = std::trunc(static_cast<double>(loop.end) - marker->GetPosition());
        const uint32_t length =
            std::min({loop.start, static_cast<uint32_t>(std::clamp(toEnd, 0.0, 4294967295.0)), span});
        WriteSampleData(own, [&] { loop.SetCrossfadeLength(length, true); });
    }
    if (kind == wave::kStartMarker)
        NotifyOptionsChanged();
    shown->BumpVersion();
}

// ---- Timer ---------------------------------------------------------------------------------------------------

void WaveEditor::timerCallback()
{
    if (playCursor == nullptr)
        return;
    double position = 0.0;
    // A playing audition takes precedence over the oscillator. If its player is not sample based,
    // the cursor stays where it is.
    if (audition != nullptr && audition->IsPlaying())
    {
        auto* player = dynamic_cast<SampleBasedOscillator*>(audition->GetSamplePlayer());
        if (player == nullptr)
            return;
        position = player->GetPlayPosition();
    }
    else if (oscillator != nullptr)
        position = oscillator->GetPlayPosition();
    else
        return;
    // An unmoved cursor needs no new bounds, which spares the marker view work on idle ticks.
    if (position == playCursor->GetPosition())
        return;
    playCursor->SetPosition(position);
    view->GetMarkerView().UpdateMarkerBounds(playCursor);
}

// ---- Layout, zoom, painting --------------------------------------------------------------------------------

int WaveEditor::ScrollBarThicknessIfShown(int contentWidth) const
{
    // Takes the width about to be set, so callers can work out the view's height before they
    // resize it.
    return contentWidth > getWidth() && viewport->isHorizontalScrollBarShown() ? viewport->getScrollBarThickness()
                                                                                : 0;
}

void WaveEditor::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    viewport->setBounds(getLocalBounds());
    MemorySample* memory = view->GetMemorySample();
    if (memory == nullptr)
    {
        view->setSize(getWidth(), getHeight());
        return;
    }
    // An empty sample is left alone, as the sizes below divide by a scale derived from the frame
    // count; a pending fit stays pending.
    const double frames = memory->GetInfo().frames;
    if (frames == 0.0)
        return;
    // A view zoomed in beyond the editor's width keeps its zoom: 48,000 frames at 20 per pixel
    // need 2,400 pixels and stay so in an 800-pixel editor. Widened to 3,000 pixels, the editor
    // would no longer be filled, so the code below fits the whole sample again at 16 frames per
    // pixel.
    if (!fitPending && frames / view->GetFramesPerPixel() > getWidth())
    {
        view->setSize(static_cast<int>(frames / view->GetFramesPerPixel()),
                      viewport->getHeight() - viewport->getScrollBarThickness());
        return;
    }
    fitPending = false;
    view->SetScale(static_cast<float>(frames / getWidth()), 1.0f);
    view->SetTimeZoom(1.0f);
    view->SetAmplitudeZoom(1.0f);
    view->setSize(static_cast<int>(frames / view->GetFramesPerPixel()), viewport->getHeight());
}

void WaveEditor::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    MemorySample* memory = view->GetMemorySample();
    // Only events expressed relative to the editor itself are handled, since x below is measured
    // from its left edge.
    if (!wheelZoomEnabled || event.eventComponent != this || memory == nullptr)
        return;
    // The axis that moved further decides; on a tie it is the horizontal one.
    const float delta = std::abs(wheel.deltaX) < std::abs(wheel.deltaY) ? wheel.deltaY : wheel.deltaX;
    if (delta == 0.0f)
        return;
    // Read before the zoom changes, because the anchoring below needs both the old and the new
    // scale.
    const double before = view->GetFramesPerPixel();
    if (event.mods.isShiftDown())
    {
        view->StepAmplitudeZoom(delta >= 0.0f, kWheelZoomStep);
        if (view->GetAmplitudeZoom() > kHighestAmplitudeZoom)
            view->SetAmplitudeZoom(static_cast<float>(kHighestAmplitudeZoom));
    }
    else
    {
        view->StepTimeZoom(delta < 0.0f, kWheelZoomStep);
        if (view->GetTimeZoom() > kWidestTimeZoom)
            view->SetTimeZoom(static_cast<float>(kWidestTimeZoom));
        else if (view->GetTimeZoom() < kNarrowestTimeZoom)
            view->SetTimeZoom(static_cast<float>(kNarrowestTimeZoom));
    }
    const auto after = static_cast<float>(view->GetFramesPerPixel());
    const auto x = static_cast<float>(event.getPosition().x);
    const auto v = static_cast<float>(viewport->getViewPositionX());
    // The frame under the mouse stays under it.
    const float shifted = ((x + v) * static_cast<float>(before) - x * after) / after;
    // At x 100 and scroll 300, going from 10 to 5 frames per pixel gives (400 * 10 - 100 * 5) / 5
    // = 700, and frame 4,000 is under the mouse both before and after. A negative result means the
    // sample's start is reached, so the scroll stops at 0.
    const int newX = std::max(0, static_cast<int>(std::floor(shifted + 0.5f)));
    const int width =
        std::max(getWidth(), static_cast<int>(std::lround(memory->GetInfo().frames / static_cast<double>(after))));
    // The view gets its new width before the scroll position is set, as the viewport limits
    // scrolling to its content.
    view->setBounds(0, 0, width, getHeight() - ScrollBarThicknessIfShown(width));
    viewport->setViewPosition(newX, 0);
    repaint();
}

// Zooms so that the range fills the editor's width. A range hanging over one edge is first moved
// inside with its length kept, then cut to the sample if it is still too long.
void WaveEditor::ZoomToRange(int64_t start, int64_t end)
{
    MemorySample* memory = view->GetMemorySample();
    if (memory == nullptr || getWidth() <= 0)
        return;
    const auto length = static_cast<int64_t>(memory->GetInfo().frames);
    if (start < 0)
    {
        // Start is negative here, so this moves the end right: -100 to 400 becomes 0 to 500.
        end -= start;
        start = 0;
    }
    else if (end > length)
    {
        // In 1,000 frames, 800 to 1,200 becomes 600 to 1,000.
        start = std::max<int64_t>(0, start + length - end);
        end = length;
    }
    // The end can still lie past the sample after the move right, hence the limit. Empty and
    // reversed ranges give no positive span and change nothing.
    const int64_t span = std::min(end, length) - start;
    if (span <= 0)
        return;
    // The zoom is multiplied by the range's share of the frames now spanning the editor: 12,000
    // frames against 800 pixels at 60 each is a factor of 0.25.
    view->SetTimeZoom(static_cast<float>(view->GetTimeZoom() * static_cast<double>(span) /
                                         (getWidth() * view->GetFramesPerPixel())));
    // Read again, since the new zoom changes the scale that the position and width are computed
    // with.
    const double f = view->GetFramesPerPixel();
    const int x = std::max(0, static_cast<int>(std::lround(static_cast<double>(start) / f)));
    const int width = std::max(getWidth(), static_cast<int>(std::lround(static_cast<double>(length) / f)));
    view->setBounds(x, 0, width, getHeight() - ScrollBarThicknessIfShown(width));
    viewport->setViewPosition(x, 0);
    repaint();
}

// One character above 0x024E and outside 0x2000 to 0x20CF is enough to switch the whole name to
// the fallback font. An accented Latin letter such as 0x00E9 or the euro sign 0x20AC does not,
// while a Greek alpha at 0x03B1 does.
bool WaveEditor::NeedsFallbackFont(const juce::String& name)
{
    for (auto c = name.getCharPointer(); !c.isEmpty(); ++c)
    {
        const juce::juce_wchar code = *c;
        if (code > 0x024E && (code < 0x2000 || code > 0x20CF))
            return true;
    }
    return false;
}

void WaveEditor::paint(juce::Graphics& g)
{
    const SampleRef* sample = view->GetSampleRef();
    if (sample != nullptr && GetLoadedSample() != nullptr)
        return;
    g.setColour(findColour(kMessageColourId));
    g.setFont(juce::Font(kMessageFontHeight, juce::Font::bold | juce::Font::italic));
    // No reference at all shows the empty message; a reference whose data is not loaded shows the
    // invalid one.
    const String& message = sample == nullptr ? emptyMessage : invalidMessage;
    g.drawFittedText(message.ToJuceString(), getLocalBounds(), juce::Justification::centred, 3, 1.0f);
}

// Over the children: the waveform would otherwise hide the name.
void WaveEditor::paintOverChildren(juce::Graphics& g)
{
    const String fileName = samplePath.GetFileName();
    if (fileName.IsEmpty())
        return;
    auto* vyrLookAndFeel = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel());
    const juce::Font font = vyrLookAndFeel != nullptr ? vyrLookAndFeel->GetDefaultFont(kBadgeFontHeight)
                                                      : juce::Font(kBadgeFontHeight);
    const juce::String name = fileName.ToJuceString();
    const float w = font.getStringWidthFloat(name);
    const float h = font.getHeight();
    float top = kBadgeMargin;
    // Moves the badge down by the scroll bar's thickness while the content is wider than the
    // viewport.
    if (view->GetMemorySample() != nullptr && viewport->isHorizontalScrollBarShown() &&
        view->getWidth() > viewport->getWidth())
        top += static_cast<float>(viewport->getScrollBarThickness());
    // Right-aligned by the measured text: a 100-pixel name in an 800-pixel editor starts at 690,
    // and its fill, 5 pixels larger on each side, runs from 685 to 795.
    const float left = static_cast<float>(getWidth()) - w - kBadgeMargin;
    g.setColour(findColour(kBadgeFillColourId));
    g.fillRoundedRectangle(left - 5.0f, top - 5.0f, w + 10.0f, h + 10.0f, 2.0f);
    juce::AttributedString text;
    text.setJustification(juce::Justification::centred);
    text.append(name, NeedsFallbackFont(name) ? juce::Font(h) : font, findColour(kBadgeTextColourId));
    // A little slack: a layout exactly as wide as the measured text may wrap its last letter.
    const float slack = 4.0f;
    juce::TextLayout layout;
    layout.createLayout(text, w + slack, h);
    // Shifted left by half the slack, so the centred text stays in the middle of the badge.
    layout.draw(g, juce::Rectangle<float>(left - slack / 2.0f, top, w + slack, h));
}
} // namespace vyr
