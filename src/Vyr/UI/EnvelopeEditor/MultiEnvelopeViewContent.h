#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Modulation/CheckedValue.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeGridLabels.h"
#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace vyr
{
class Element;
class ElementProperty;
class MultiEnvelopeView;
class MultiEnvelopeViewHandle;
class MultiEnvelopeViewSegment;
class MultiPointEnvelope;

/*  The drawing and editing surface of the multi-point envelope editor: the bound envelope (or every envelope
    a wildcard path matches, through the element proxy) as a chain of steps on a time axis, with one segment
    and one handle component per step, a time or beat grid, snapping, wheel zoom, a drawn poly-line and a
    context menu. It keeps a copy of the steps; value edits are deferred parameter writes inside announced
    edit gestures, structural edits go to each envelope under that element's lock. Files dropped on a free
    envelope replace it (MultiEnvelopeViewDrop.cpp): ".shp" shapes, ".env" point lists, MIDI files and audio
    files, from which a curve is extracted by the method of the key held or one chosen in a dialog.

    Threads: message thread. */
class MultiEnvelopeViewContent : public juce::Component,
                                 public SimpleElementView,
                                 public PathDragAndDropTarget,
                                 public Trackable,
                                 public juce::AsyncUpdater,
                                 public juce::SettableTooltipClient,
                                 public juce::Timer
{
  public:
    /** The editor's copy of one step; the flags tell the handles and segments what may change. */
    struct Step
    {
        float duration = 0.0f;
        float level = 0.0f;
        float curve = 0.0f;
        bool levelEditable = true;
        bool curveEditable = true;
    };

    /** The editor's own additions stop here; imports may fill the envelope's 128. */
    static constexpr int kMaxEditorSteps = 127;
    /** Below this total duration the view lays out as if the envelope lasted this long. */
    static constexpr float kMinimumTotal = 0.01f;

    MultiEnvelopeViewContent(MultiEnvelopeView* parentView, EngineProxy& proxy, const String& path);
    /** Ends the announced edit gestures. */
    ~MultiEnvelopeViewContent() override;

    // ---- Edits (called by the handles, the segments, the outer view and the imports) ----------------------

    void SetDuration(int index, bool write, bool showValue, float duration);
    void SetLevel(int index, bool write, float level);
    void SetCurve(int index, bool write, float curve);
    /** Splits step index at `time` into it; refused at kMaxEditorSteps, for an index outside the steps, or a
        time not below the step's duration. */
    void InsertPoint(int index, float time, float level);
    /** Adds a step after the last; refused at kMaxEditorSteps. */
    void AppendPoint(float time, float level);
    /** With merge, the next step takes over the removed duration so that later points keep their times.
        Nothing while fewer than 2 steps exist. */
    void RemovePoint(int index, bool merge);
    void SetLoopStart(int index);
    /** The loop end, and the release step right after it (its enabled state kept). */
    void SetLoopEnd(int index);
    bool HasLoop() const;
    /** Hides the value message and ends every announced edit gesture. */
    void HideMessage();

    // ---- Reads
    // ---------------------------------------------------------------------------------------------

    float Snap(float time) const;
    float LevelToY(float level) const;
    float GetLevel(int index) const;
    float GetCurve(int index) const;
    float GetDuration(int index) const;
    /** d0 + ... + di; 0 below 0; the largest float at or past the last point. */
    float GetPointTime(int index) const;
    bool IsLoopStart(int index) const;
    bool IsLoopEnd(int index) const;
    std::optional<std::uint32_t> GetLoopStart() const noexcept { return loopStart; }
    std::optional<std::uint32_t> GetLoopEnd() const noexcept { return loopEnd; }
    /** Time units per pixel; 0 while the zoom is unset (fit). */
    float GetSecondsPerPixel() const noexcept { return secondsPerPixel.value_or(0.0f); }
    /** Clears the zoom and takes the size at (0, 0). */
    void SetViewSize(int width, int height);

    int GetNumSteps() const noexcept { return static_cast<int>(steps.size()); }
    const Step& GetStep(int index) const { return steps[static_cast<std::size_t>(index)]; }
    int GetMargin() const noexcept { return margin; }
    bool IsRelativeSegmentMode() const noexcept { return relativeSegmentMode != 0; }
    bool IsFreeMode() const noexcept { return freeMode; }
    bool IsAhdMode() const noexcept { return ahdMode; }
    bool IsDahdsrMode() const noexcept { return dahdsrMode; }
    bool IsBeatMode() const noexcept { return beatMode; }
    bool IsBipolar() const noexcept { return bipolar; }
    std::optional<int> GetGridResolution() const noexcept { return gridResolution; }
    std::optional<bool> GetSnapToGrid() const noexcept { return snapToGrid; }
    std::optional<double> GetPlayPosition() const noexcept { return playPosition; }
    MultiEnvelopeViewSegment* GetSegment(int index) const;
    MultiEnvelopeViewHandle* GetHandle(int index) const;
    /** The parameter ids of the edit gestures announced and not yet ended. */
    const std::vector<ParameterId>& GetTouchedParameters() const noexcept { return touchedParameters; }

    /** Marks the content's own changes so that their notifications do not re-fit the view. */
    class ScopedWriting
    {
      public:
        explicit ScopedWriting(MultiEnvelopeViewContent& c) : content(c), was(c.writing) { c.writing = true; }
        ~ScopedWriting() { content.writing = was; }
        ScopedWriting(const ScopedWriting&) = delete;
        ScopedWriting& operator=(const ScopedWriting&) = delete;

      private:
        MultiEnvelopeViewContent& content;
        bool was;
    };

    // ---- Menu and tools
    // ------------------------------------------------------------------------------------

    enum MenuItem
    {
        kZoomToFit = 1,
        kRelativeSegmentMode = 2,
        kLoop = 3,
        kReleaseLooped = 4,
        kSnapToGrid = 5,
        kComplexify = 7,
        kFirstGridItem = 16,
    };
    static constexpr int kFirstMenuDivision = 10;
    juce::PopupMenu BuildContextMenu() const;
    /** Nothing without an enclosing viewport. */
    void HandleMenuResult(int id);
    /** Inserts a point at a random place of every step from the second on, about the step's curve. */
    void Complexify();
    void SeedRandom(std::uint32_t seed) { random.seed(seed); }

    // ---- Drops (MultiEnvelopeViewDrop.cpp)
    // ---------------------------------------------------------------------------

    /** Only the first path counts, and only on a free envelope. */
    bool IsInterestedInPaths(const std::vector<Path>& paths) override;
    void PathDragEnter(const std::vector<Path>& paths, int x, int y) override;
    void PathDragExit(const std::vector<Path>& paths) override;
    /** Imports the first path with the extraction method of the key held (R, P, B, T, M). */
    void PathDropped(const std::vector<Path>& paths, int x, int y) override;
    /** The import of a drop: an audio file without a method posts the method dialog. Bad files change
        nothing and are reported through the engine proxy's errors. Fits the view in every case. */
    void ImportPath(const Path& path, const String& heldMethod);
    /** One note per active slice of the file's loop analysis (its stored chunk, else a fresh analysis). */
    void ImportTransients(const Path& path);
    /** "Extract Audio Envelope": the method for path, asynchronous; returns the window, which deletes
        itself when it closes (for tests). */
    juce::AlertWindow* ShowExtractDialog(const Path& path);
    bool IsDropHighlighted() const noexcept { return dropHighlight; }

    // ---- juce::Component
    // -----------------------------------------------------------------------------------

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void handleAsyncUpdate() override;

  protected:
    void ElementChanged(const ElementChange& change) override;
    /** Hooks around a point added by a click. */
    virtual void BeginPointClick() {}
    virtual void EndPointClick() {}

  private:
    void ReportImportError(const Path& path, const String& reason);
    void FitAfterImport();
    void OnParameterChanged(const Element& element, unsigned int id);
    void OnPropertyChanged(const String& name, const ElementProperty& property);
    void OnPointsChanged() { Rebuild(); }
    void OnLoopChanged();
    void OnStateLoaded();
    void OnPositionChanged(const MultiPointEnvelope* envelope, CheckedValue<double> position);

    /** The bound envelope, or the proxy's first match. */
    MultiPointEnvelope* ReadEnvelope() const;
    /** The bound envelope, or every envelope the proxy matches. */
    std::vector<MultiPointEnvelope*> Envelopes() const;
    /** Announces the gesture on first use of the id, then writes deferred. */
    void Write(ParameterId id, float value);
    void ShowValue(const String& text);
    void Rebuild();
    void SyncFromElement();
    void RefreshLoopAndLayout();
    void CopyLoop();
    void ReadModes();
    void FitToViewport();
    void UpdateSize();
    void SaveGridSettings();
    void AddPointAt(const juce::MouseEvent& event);
    void CommitPolyLine();
    void ShowContextMenu(const juce::MouseEvent& event);
    void ToggleLoop();
    void ToggleReleaseLooped();
    float TotalDuration() const;
    float TimeAtX(float x) const;
    float LevelAtY(float y) const;
    void PaintGrid(juce::Graphics& g);
    void InvalidateLevelViews(int index);

    MultiEnvelopeView* parentView = nullptr;
    std::vector<Step> steps;
    std::vector<std::shared_ptr<MultiEnvelopeViewSegment>> segments;
    std::vector<std::shared_ptr<MultiEnvelopeViewHandle>> handles;
    bool beatMode = false;
    std::optional<std::uint32_t> loopStart;
    std::optional<std::uint32_t> loopEnd;
    std::optional<float> secondsPerPixel;
    int margin = 3;
    int relativeSegmentMode = 0;
    std::optional<int> gridResolution;
    std::optional<bool> snapToGrid;
    bool freeMode = false;
    bool ahdMode = false;
    bool dahdsrMode = false;
    bool bipolar = false;
    std::map<float, float> polyLine;
    std::optional<double> playPosition;
    bool writing = false;
    bool fitPending = false;
    bool repaintPending = false;
    bool rebuildPending = false;
    bool dropHighlight = false;
    EngineProxy* engineProxy = nullptr;
    std::vector<ParameterId> touchedParameters;
    MultiEnvelopeGridLabels gridLabels;
    /** Complexify's draws: the content's own, so that tests can seed it. */
    std::mt19937 random{0x5eedu};
};
} // namespace vyr
