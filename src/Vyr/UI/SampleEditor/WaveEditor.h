#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/Sample.h"
#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Wave/WheelZoomViewport.h"
#include "Vyr/UI/Widgets/SimpleApplicationCommandTarget.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class HandleSamplePlaybackOptions;
class LoopExportFolder;
class MarkerItem;
class MemorySample;
class SampleBasedOscillator;
class SamplePlayback;
class SamplePlaybackOptions;
class SampleRef;
class WaveView;

/** The clipboard every wave editor of the process shares. Copy and cut replace what it holds; a paste
    command keeps its own reference, so replacing it never frees data a history still uses.
    Threads: message thread. */
std::shared_ptr<MemorySample>& SampleClipboard();

/*  The editor of a sample-based oscillator's sample: a scrolling wave view with markers, bound by path to
    the oscillator (and, optionally, to an audition player), with undoable edits through the sample editor,
    the shared clipboard, drag-out of the selection as WAV, zoom, a play cursor, and the oscillator's
    playback points edited by menu and by dragging markers.

    Every change the editor makes to the playback options makes them the oscillator's own, so that they are
    saved with the program, and is made under the oscillator's lock the audio thread try-locks. Edits,
    undo and redo run through the sample editor, which holds the sample's write lock.

    The context menu is asynchronous (modal loops are off); its command items are carried out on this editor
    itself once the menu closes, so a menu opened on an editor without keyboard focus still acts on it. Key
    presses reach the commands through the engine proxy's command manager while the editor has focus.

    Threads: message thread, except OnSampleChanged, which may come from a loading thread and only posts. */
class WaveEditor : public ElementView,
                   public juce::Component,
                   public Trackable,
                   public juce::Timer,
                   public SimpleApplicationCommandTarget
{
  public:
    enum CommandIds : juce::CommandID
    {
        kRevealInFileManager = 0x5001,
        kUndo = 0x10001,
        kRedo = 0x10002,
        kCut = 0x1003,
        kCopy = 0x1004,
        kPaste = 0x1005,
        kPlaySelection = 0x5000,
        kSelectAll = 0x1006,
        kDeselectAll = 0x1007,
        kChangePlayingDirection = 0x5002,
        kSetStartMarker = 0x5004,
        kSetEndMarker = 0x5005,
        kSnapSelection = 0x5006,
        kOneShot = 0x5003,
        kCreateForwardLoop = 0x5007,
        kCreateAlternateLoop = 0x5008,
        kDeleteLoop = 0x5009,
        kEnableXfade = 0x500A,
        kDisableXfade = 0x500B,
        kEnableLoopedRelease = 0x500C,
        kDisableLoopedRelease = 0x500D,
        /** The edit operations: this plus the sample editor's operation number. */
        kFirstEditCommand = 0x8000,
    };
    /** Plain menu items (not commands). */
    enum MenuIds : int
    {
        kPrintCrossfade = 0x500E,
        kZoomToStart = 0x500F,
        kZoomToEnd = 0x5010,
        kZoomToLoopStart = 0x5011,
        kZoomToLoopEnd = 0x5012,
        kZoomDisplayAll = 0x5013,
        /** Apply FX: this plus the index in the effect list of the last menu built. */
        kFirstEffect = 0x5014,
        kLastEffect = 0x7FFF,
    };
    /** The play cursor's refresh. */
    static constexpr int kTimerMilliseconds = 20;
    /** Menu items of the editor's menus. */
    static constexpr int kMenuItemHeight = 18;

    explicit WaveEditor(EngineProxy& proxy);
    ~WaveEditor() override;

    // ---- Set by the owner before binding the paths ------------------------------------------------------

    String oscillatorPath;
    String auditionPath;
    String emptyMessage = String("No Sample\n Drag and Drop a sample here");
    String invalidMessage = String("Sample Not Valid");
    bool editingEnabled = true;
    bool wheelZoomEnabled = true;

    // ---- Showing ---------------------------------------------------------------------------------------

    void SetSamplePath(const Path& path);
    void ClearSample();
    const Path& GetSamplePath() const noexcept { return samplePath; }
    WaveView& GetView() const noexcept { return *view; }
    juce::Viewport& GetViewport() const noexcept { return *viewport; }
    SampleBasedOscillator* GetOscillator() const noexcept { return oscillator; }
    SamplePlayback* GetAudition() const noexcept { return audition; }
    MarkerItem* GetPlayCursor() const noexcept { return playCursor; }
    /** The view's sample reference with its sample in memory; null otherwise. */
    SampleRef* GetLoadedSample() const;

    // ---- Slots (virtual: the signals reach a subclass's override) ----------------------------------------

    virtual void UpdateTimeRuler();
    virtual void OnMarkerMoved(MarkerItem* marker);
    virtual void OnSampleModified(Sample* sample, Sample::SampleModification modification);
    /** Any thread: off the message thread only the weak reference is posted; the posted call reads the
        oscillator's path there. */
    virtual void OnSampleChanged(SampleBasedOscillator* changed, SampleRef* sample);
    virtual void RebuildMarkers();

    // ---- Menu ------------------------------------------------------------------------------------------

    /** Sets the five commands' active flags from the sample, its history, the selection and the clipboard. */
    void UpdateCommandStates();
    /** The context menu as a pop-up click shows it (the command states updated first). */
    juce::PopupMenu BuildContextMenu();
    /** Carries out a menu result: a command id through this editor's commands, a plain item by itself. */
    void HandleMenuResult(int result);
    /** The effect types of the last menu built, in their item order. */
    const std::vector<String>& GetMenuEffectTypes() const noexcept { return menuEffects; }

    // ---- Operations the menu and the keys reach --------------------------------------------------------

    void ZoomToRange(int64_t start, int64_t end);
    /** Makes the effect of the type, asks for its parameters and renders it over the selection (the whole
        sample when empty) on OK; anything else destroys it. */
    void ApplyEffect(const String& typeName);
    /** Writes the selection as a WAV file into the private export folder and drags it out; false when
        nothing could be written. */
    bool DragSelectionOut();
    /** The file DragSelectionOut writes, without starting the drag (null when it cannot be written). */
    std::optional<juce::File> WriteSelectionFile();
    /** The export folder of the drag-out and the paste into an empty oscillator (tests give their own). */
    void SetExportFolder(LoopExportFolder* folder) noexcept { exportFolder = folder; }

    /** Starts the system's drag of a written file; replaced by tests. */
    std::function<void(const juce::File&)> startExternalDrag;
    /** Opens the effect dialog; replaced by tests (which answer it). Calls done(1) for OK. */
    std::function<void(Element& effect, std::function<void(int)> done)> askEffectParameters;

    // ---- juce::Component, juce::Timer ------------------------------------------------------------------

    /** The message without a loaded sample. */
    void paint(juce::Graphics& g) override;
    /** The sample's name badge at the top right, over the waveform. */
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;

    /** The name badge's font: the look-and-feel's, or a default one of its height for a name holding letters
        beyond Latin (except the punctuation and currency block). */
    static bool NeedsFallbackFont(const juce::String& name);

  protected:
    void ElementChanged(const ElementChange& change) override;
    /** Forgets the play cursor and empties the marker layer. */
    void ClearMarkers();
    /** A new locked play cursor at frame 0, remembered. */
    MarkerItem* AddPlayCursor();

  private:
    void RegisterCommands();
    void ConnectViewSignals();
    HandleSamplePlaybackOptions* GetPlaybackHandler() const;
    /** The options for a change: made the oscillator's own first. Null without options. */
    SamplePlaybackOptions* EditOptions() const;
    void NotifyOptionsChanged() const;
    void GetSelection(unsigned& start, unsigned& end, bool wholeWhenEmpty) const;
    int ScrollBarThicknessIfShown(int contentWidth) const;
    void AddEffectMenu(juce::PopupMenu& menu);
    void AddOscillatorEntries(juce::PopupMenu& menu, SampleRef* sample);
    void AddCommandItem(juce::PopupMenu& menu, juce::CommandID id, const juce::String& text = {},
                        bool enabled = true);

    void OnRevealInFinder();
    void StepHistory(bool undo);
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnPlaySelection();
    void OnSelectAll();
    void OnDeselectAll();
    void OnChangePlayingDirection();
    void OnSetStartMarker();
    void OnSetEndMarker();
    void OnSnapSelection();
    void OnOneShot();
    void OnCreateLoop(int type);
    void OnDeleteLoop();
    void OnEnableXfade();
    void OnDisableXfade();
    void OnSetLoopedRelease(bool on);
    void OnEditCommand(const juce::ApplicationCommandTarget::InvocationInfo& info);
    void OnPrintCrossfade();
    void OnDisplayAll();

    WheelZoomViewport* viewport = nullptr;
    WaveView* view = nullptr;
    Path samplePath;
    bool fitPending = true;
    SamplePlayback* audition = nullptr;
    SampleBasedOscillator* oscillator = nullptr;
    MarkerItem* playCursor = nullptr;
    std::vector<String> menuEffects;
    LoopExportFolder* exportFolder = nullptr;
};
} // namespace vyr
