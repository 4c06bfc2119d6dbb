// The wave editor's commands: registration and the handlers the keys and the context menu reach.
#include "Vyr/UI/SampleEditor/WaveEditor.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/FileSystem/LoopExportFolder.h"
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleDataLock.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"
#include "Vyr/UI/SampleEditor/FXProperties.h"
#include "Vyr/UI/SampleEditor/SampleDataWrite.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/SampleRenderCommands.h"
#include "Vyr/UI/SampleEditor/SampleStructureCommands.h"
#include "Vyr/UI/Wave/SampleMarkerItem.h"
#include "Vyr/UI/Wave/WaveView.h"

#include <algorithm>

namespace vyr
{
namespace
{
/** The editor's fades and loops use the same reference point as the sample editor's operations. */
constexpr float kLoopReferencePosition = 0.5f;
constexpr float kLoopReferenceGain = 0.6666f;
/** "Enable Xfade" starts at a tenth of a second at most. */
constexpr double kDefaultCrossfadeSeconds = 0.1;

// Builds a loop with its crossfade off and of zero length, so a loop replaced through here loses
// any crossfade it had. OnEnableXfade later finds the length 0 and works out a new one.
SampleLoop MakeLoop(SampleLoop::Type type, uint32_t start, uint32_t end)
{
    SampleLoop loop(type, start, end);
    loop.crossfadeEnabled = false;
    loop.crossfadeLength = 0;
    loop.crossfadeMidpoint = kLoopReferencePosition;
    loop.crossfadeMidpointGain = kLoopReferenceGain;
    return loop;
}

// CopyToSample hands its result back as a raw pointer, which the unique_ptr takes over. The
// pointer starts as null, so a call that sets nothing gives a null result; callers test for that
// before encoding or storing the copy.
std::unique_ptr<MemorySample> CopyFrames(MemorySample& sample, uint32_t start, uint32_t end)
{
    MemorySample* copy = nullptr;
    sample.CopyToSample(start, end, copy);
    return std::unique_ptr<MemorySample>(copy);
}

/** The options' stop as a frame of the shown sample: a stop of 0 or below counts from its end. */
uint32_t StopFrame(const SamplePlaybackOptions& options, const WaveView& view)
{
    const MemorySample* memory = view.GetMemorySample();
    const double length = memory != nullptr ? memory->GetInfo().frames : 0.0;
    // The clamp comes before the cast because converting a negative double to an unsigned integer
    // is undefined. Without a sample in memory the length passed in is 0.
    return static_cast<uint32_t>(std::max(0.0, ResolvedStopFrame(options, length)));
}

/** A name of its own for each file written, so that a drag still read elsewhere is never replaced. */
juce::String UniqueExportName(const String& stem)
{
    // One counter serves all editors and stems for the life of the process: "Kick" may give "Kick
    // 1.wav", and an empty stem after it gives "Sample 2.wav". It is a plain int, so names must be
    // made on one thread.
    static int counter = 0;
    const juce::String base = stem.IsEmpty() ? juce::String("Sample") : stem.ToJuceString();
    return base + " " + juce::String(++counter) + ".wav";
}
} // namespace

// Ties each command id to a handler of this editor. The actions capture this, so they must not
// outlive the editor.
void WaveEditor::RegisterCommands()
{
    // JUCE maps commandModifier to Cmd on macOS and to Ctrl on the other desktop systems, so one
    // table serves them all.
    const juce::ModifierKeys command = juce::ModifierKeys::commandModifier;
    const juce::ModifierKeys shiftCommand(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier);
    // The default KeyPress is an invalid key, so a command added without one has no shortcut.
    auto add = [this](juce::CommandID id, const char* name, Action action, juce::KeyPress key = {})
    { AddCommand(id, name, std::move(action), {}, {}, 0, key); };
    add(kRevealInFileManager, "Show in File Manager", [this] { OnRevealInFinder(); });
    add(kUndo, "Undo", [this] { StepHistory(true); }, juce::KeyPress('z', command, 'z'));
    add(kRedo, "Redo", [this] { StepHistory(false); }, juce::KeyPress('x', shiftCommand, 'x'));
    add(kCut, "Cut", [this] { OnCut(); }, juce::KeyPress('x', command, 'x'));
    add(kCopy, "Copy", [this] { OnCopy(); }, juce::KeyPress('c', command, 'c'));
    add(kPaste, "Paste", [this] { OnPaste(); }, juce::KeyPress('v', command, 'v'));
    // The text character 0 makes JUCE compare the key code and modifiers only, whatever character
    // the system reports for Alt+Space.
    add(kPlaySelection, "Play Selection", [this] { OnPlaySelection(); },
        juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0));
    add(kSelectAll, "Select All", [this] { OnSelectAll(); }, juce::KeyPress('a', command, 'a'));
    add(kDeselectAll, "Deselect All", [this] { OnDeselectAll(); }, juce::KeyPress('d', command, 'd'));
    add(kChangePlayingDirection, "Change Playing Direction", [this] { OnChangePlayingDirection(); });
    add(kSetStartMarker, "Set start marker using current position", [this] { OnSetStartMarker(); });
    add(kSetEndMarker, "Set end marker using current position", [this] { OnSetEndMarker(); });
    add(kSnapSelection, "Snap selection to nearest zero-crossing", [this] { OnSnapSelection(); });
    add(kOneShot, "Set As One Shot", [this] { OnOneShot(); });
    add(kCreateForwardLoop, "Forward", [this] { OnCreateLoop(SampleLoop::Forward); });
    add(kCreateAlternateLoop, "Alternate", [this] { OnCreateLoop(SampleLoop::Alternate); });
    add(kDeleteLoop, "Delete Loop", [this] { OnDeleteLoop(); });
    add(kEnableXfade, "Enable Xfade", [this] { OnEnableXfade(); });
    add(kDisableXfade, "Disable Xfade", [this] { OnDisableXfade(); });
    add(kEnableLoopedRelease, "Enable Looped Release", [this] { OnSetLoopedRelease(true); });
    add(kDisableLoopedRelease, "Disable Looped Release", [this] { OnSetLoopedRelease(false); });
    const std::pair<int, const char*> edits[] = {
        {SampleEditor::Silence, "Silence"}, {SampleEditor::Crop, "Crop"},         {SampleEditor::Delete, "Delete"},
        {SampleEditor::Normalize, "Normalize"}, {SampleEditor::Reverse, "Reverse"}, {SampleEditor::FadeIn, "Fade In"},
        {SampleEditor::FadeOut, "Fade Out"},
    };
    // The operation number is folded into the command id here and taken out again by
    // OnEditCommand. These actions receive the InvocationInfo, so a single handler can serve the
    // whole table.
    for (const auto& [operation, name] : edits)
        AddCommand(kFirstEditCommand + operation, name,
                   InvocationAction([this](const InvocationInfo& info) { OnEditCommand(info); }), {}, {}, 0, {});
}

void WaveEditor::OnRevealInFinder()
{
    if (samplePath.IsEmpty())
        return;
    juce::File(samplePath.Resolve().ToString().ToJuceString()).revealToUser();
}

// Undo and redo share this path and differ in which history they ask. The availability test must
// come first, since the command fetched afterwards is dereferenced without a null check.
void WaveEditor::StepHistory(bool undo)
{
    SampleRef* sample = GetLoadedSample();
    SampleEditor& editor = SampleEditor::GetInstance();
    if (sample == nullptr || !(undo ? editor.CanUndo(*sample) : editor.CanRedo(*sample)))
        return;
    // The command's range is selected again once it has been undone or redone.
    const std::shared_ptr<SampleCommand> command = undo ? editor.GetUndoCommand(*sample) : editor.GetRedoCommand(*sample);
    // The range is read before the step is taken, because stepping changes which command the
    // history offers next. The shared pointer keeps this command alive meanwhile.
    const uint32_t start = command->GetStart();
    const uint32_t end = command->GetEnd();
    if (undo)
        editor.Undo(*sample);
    else
        editor.Redo(*sample);
    view->SetSelection(start, end);
    if (undo)
        RebuildMarkers();
}

void WaveEditor::OnCut()
{
    SampleRef* sample = GetLoadedSample();
    unsigned start = 0;
    unsigned end = 0;
    GetSelection(start, end, false);
    // An empty selection ends here, before any command is made, so it neither adds to the history
    // nor touches the clipboard.
    if (sample == nullptr || start == end)
        return;
    SampleEditor::GetInstance().ExecuteCommand(
        std::make_unique<SampleCutCommand>(sample, SampleClipboard(), start, end));
    RebuildMarkers();
    // The cut frames are gone, so the selection collapses to where they began. After cutting 100
    // to 300 it is empty at 100, and a paste would go in there.
    view->SetSelection(start, start);
}

// Copies the selected frames outside the undo history, as the sample itself does not change.
void WaveEditor::OnCopy()
{
    SampleRef* sample = GetLoadedSample();
    unsigned start = 0;
    unsigned end = 0;
    GetSelection(start, end, false);
    if (sample == nullptr || start == end)
        return;
    std::unique_ptr<MemorySample> copy = CopyFrames(*sample->GetMemorySample(), start, end);
    // Only a successful copy replaces the clipboard; otherwise the earlier contents stay. A new
    // object is put in place rather than the old one overwritten, since others may still hold the
    // old one.
    if (copy != nullptr)
        SampleClipboard() = std::shared_ptr<MemorySample>(std::move(copy));
}

// Pastes in one of two ways: into a loaded sample as an undoable command, or, when there is none,
// by writing the clipboard to a WAV file that the oscillator then loads by path.
void WaveEditor::OnPaste()
{
    const std::shared_ptr<MemorySample> clip = SampleClipboard();
    if (clip == nullptr)
        return;
    if (SampleRef* sample = GetLoadedSample())
    {
        unsigned start = 0;
        unsigned end = 0;
        // Unlike cut and copy, an empty selection is let through: start and end are then the same
        // frame and mark the place of the paste.
        GetSelection(start, end, false);
        SampleEditor::GetInstance().ExecuteCommand(std::make_unique<SamplePasteCommand>(sample, clip, start, end));
        RebuildMarkers();
        view->SetSelection(end, end);
        return;
    }
    if (oscillator == nullptr)
        return;
    // Each step from here runs only if the one before gave a result, so a failed copy, encoding or
    // file write leaves the oscillator as it was.
    std::unique_ptr<MemorySample> whole = CopyFrames(*clip, 0, clip->GetInfo().frames);
    std::optional<juce::MemoryBlock> bytes =
        whole != nullptr ? EncodeSampleAsWav(*whole) : std::optional<juce::MemoryBlock>();
    LoopExportFolder& folder = exportFolder != nullptr ? *exportFolder : LoopExportFolder::ForProcess();
    const std::optional<juce::File> file =
        bytes.has_value() ? folder.Publish(UniqueExportName(String("Clipboard")), *bytes) : std::nullopt;
    if (file.has_value())
        oscillator->LoadSample(Path(String(file->getFullPathName().toRawUTF8())));
}

// Plays the selection on the separate audition player, so the oscillator's own playback points are
// not changed. The same command also stops a playing audition.
void WaveEditor::OnPlaySelection()
{
    if (audition == nullptr)
        return;
    auto* player = dynamic_cast<HandleSamplePlaybackOptions*>(audition->GetSamplePlayer());
    if (player == nullptr)
        return;
    audition->SetSamplePath(samplePath.ToString());
    unsigned start = 0;
    unsigned end = 0;
    // With wholeWhenEmpty set, an empty selection plays the whole sample.
    GetSelection(start, end, true);
    {
        // The lock is the audition player's, not the oscillator's. Its scope covers start, stop
        // and loop flag together, so nobody taking the lock sees a half-changed range, and it is
        // released before playing is toggled.
        ScopedRecursiveLock hold(audition->GetSamplePlayer()->GetLock());
        SamplePlaybackOptions& options = player->EditPlaybackOptions();
        options.start = start;
        options.stop = static_cast<int32_t>(end);
        options.loopEnabled = false;
    }
    audition->SetPlaying(!audition->IsPlaying());
}

// With playback options, "all" means the playback range rather than the whole sample: a start of
// 200 and a stop of 5000 select 200 to 5000. Without them the selection runs from frame 0 to the
// sample's frame count.
void WaveEditor::OnSelectAll()
{
    if (HandleSamplePlaybackOptions* handler = GetPlaybackHandler())
    {
        const SamplePlaybackOptions& options = handler->GetPlaybackOptions();
        view->SetSelection(options.start, StopFrame(options, *view));
        return;
    }
    if (SampleRef* sample = view->GetSampleRef())
        view->SetSelection(0, sample->GetInfo().frames);
}

void WaveEditor::OnDeselectAll()
{
    // An empty selection at frame 0. Commands that ask for the whole when empty, such as playing
    // or the edit operations, then act on the entire sample.
    view->SetSelection(0, 0);
}

void WaveEditor::OnChangePlayingDirection()
{
    // EditOptions gives null without options, so this test is what permits dereferencing its
    // result below. The other option handlers rely on the same order.
    if (GetPlaybackHandler() == nullptr)
        return;
    bool reversed = false;
    {
        ScopedRecursiveLock hold(oscillator->GetLock());
        SamplePlaybackOptions& options = *EditOptions();
        options.playDirection = options.playDirection == 0 ? 1 : 0;
        // The outcome is kept in a local so that the notification and the marker rebuild can run
        // after the lock is released.
        reversed = options.playDirection == 1;
    }
    if (reversed)
        NotifyOptionsChanged();
    RebuildMarkers();
}

void WaveEditor::OnSetStartMarker()
{
    HandleSamplePlaybackOptions* handler = GetPlaybackHandler();
    unsigned start = 0;
    unsigned end = 0;
    GetSelection(start, end, false);
    // Keeps the start from passing the stop. With the stop at 1000, a selection starting at 1000
    // is accepted and one starting at 1001 is ignored. StopFrame is needed for the comparison
    // because the raw stop may count from the end.
    if (handler == nullptr || start > StopFrame(handler->GetPlaybackOptions(), *view))
        return;
    {
        ScopedRecursiveLock hold(oscillator->GetLock());
        EditOptions()->start = start;
    }
    NotifyOptionsChanged();
    RebuildMarkers();
}

void WaveEditor::OnSetEndMarker()
{
    HandleSamplePlaybackOptions* handler = GetPlaybackHandler();
    unsigned start = 0;
    unsigned end = 0;
    GetSelection(start, end, false);
    // The mirror of the start marker's rule, using the selection's end: an end before the playback
    // start is ignored, an equal one is accepted.
    if (handler == nullptr || end < handler->GetPlaybackOptions().start)
        return;
    {
        ScopedRecursiveLock hold(oscillator->GetLock());
        EditOptions()->stop = static_cast<int32_t>(end);
    }
    RebuildMarkers();
}

void WaveEditor::OnSnapSelection()
{
    view->SnapSelectionToZeroCrossings();
}

// Toggles one-shot mode. Switching it on overwrites the current loop, so a forward loop's bounds
// are lost, and switching it off again only clears the flag without bringing them back.
void WaveEditor::OnOneShot()
{
    if (GetPlaybackHandler() == nullptr)
        return;
    {
        ScopedRecursiveLock hold(oscillator->GetLock());
        SamplePlaybackOptions& options = *EditOptions();
        if (options.loopEnabled && options.loop.type == SampleLoop::OneShot)
            options.loopEnabled = false;
        else
        {
            options.loop = MakeLoop(SampleLoop::OneShot, 0, 0);
            options.loopEnabled = true;
        }
    }
    RebuildMarkers();
}

// Replaces the current loop by one over the selection. The type comes as an int from the command
// table and must be a SampleLoop::Type value.
void WaveEditor::OnCreateLoop(int type)
{
    if (GetPlaybackHandler() == nullptr)
        return;
    unsigned start = 0;
    unsigned end = 0;
    GetSelection(start, end, false);
    {
        ScopedRecursiveLock hold(oscillator->GetLock());
        SamplePlaybackOptions& options = *EditOptions();
        options.loop = MakeLoop(static_cast<SampleLoop::Type>(type), start, end);
        options.loopEnabled = true;
    }
    if (type == SampleLoop::Alternate)
        NotifyOptionsChanged();
    RebuildMarkers();
}

void WaveEditor::OnDeleteLoop()
{
    if (GetPlaybackHandler() == nullptr)
        return;
    {
        ScopedRecursiveLock hold(oscillator->GetLock());
        // Only the flag is cleared; bounds, type and crossfade stay in the options. Code that asks
        // about the loop must therefore test loopEnabled first, as OnOneShot does.
        EditOptions()->loopEnabled = false;
    }
    RebuildMarkers();
}

void WaveEditor::OnEnableXfade()
{
    if (GetPlaybackHandler() == nullptr)
        return;
    SampleRef* sample = oscillator->GetSample();
    const double rate = sample != nullptr ? sample->GetInfo().sampleRate : 0.0;
    // Only the message thread writes the options: they are read here without a lock. The loop's crossfade
    // is what voices read under the sample's data lock, which is never taken inside the oscillator's lock
    // (an edit holds the data lock while the player's change slot takes the oscillator's).
    SampleLoop& loop = EditOptions()->loop;
    // The frames are unsigned, so an end before the start would wrap to a huge span; it counts as
    // 0 instead.
    const uint32_t span = loop.end >= loop.start ? loop.end - loop.start : 0;
    // An existing crossfade length is kept, unless it, the loop start or the span is 0.
    const bool needsLength = std::min({loop.crossfadeLength, loop.start, span}) == 0;
    const auto tenth = static_cast<uint32_t>(std::max(0.0, rate * kDefaultCrossfadeSeconds));
    // The new length can exceed neither the frames before the loop start nor the loop itself. At
    // 48000 Hz a tenth is 4800 frames; a loop from 2000 to 10000 has a span of 8000, so the start
    // decides and the length is 2000. Without a sample the rate, and so the length, is 0.
    const uint32_t length = std::min({loop.start, span, tenth});
    WriteSampleData(sample,
                    [&]
                    {
                        // The length is set before the crossfade is enabled, and both happen in
                        // the same write.
                        if (needsLength)
                            loop.SetCrossfadeLength(length, true);
                        loop.crossfadeEnabled = true;
                    });
    NotifyOptionsChanged();
    RebuildMarkers();
}

void WaveEditor::OnDisableXfade()
{
    if (GetPlaybackHandler() == nullptr)
        return;
    SampleLoop& loop = EditOptions()->loop;
    // The length is left alone, so enabling the crossfade again can take up the earlier value.
    WriteSampleData(oscillator->GetSample(), [&loop] { loop.crossfadeEnabled = false; });
    RebuildMarkers();
}

void WaveEditor::OnSetLoopedRelease(bool on)
{
    if (GetPlaybackHandler() == nullptr)
        return;
    {
        ScopedRecursiveLock hold(oscillator->GetLock());
        EditOptions()->playRelease = on ? 1 : 0;
    }
    if (!on)
        NotifyOptionsChanged();
}

void WaveEditor::OnEditCommand(const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    const int operation = info.commandID - kFirstEditCommand;
    SampleRef* sample = GetLoadedSample();
    // The range test goes by number, so it depends on the order of the sample editor's operations:
    // Silence must stay the lowest and Reverse the highest one accepted here.
    if (sample == nullptr || operation < SampleEditor::Silence || operation > SampleEditor::Reverse)
        return;
    unsigned start = 0;
    unsigned end = 0;
    // An empty selection stands for the whole sample here, and that includes Delete.
    GetSelection(start, end, true);
    SampleEditor::GetInstance().ApplyOperation(*sample, operation, start, end);
    // Cropping and deleting change the number of frames, so the old selection could point past the
    // new end. It is reset and the markers are placed anew.
    if (operation == SampleEditor::Crop || operation == SampleEditor::Delete)
    {
        view->SetSelection(0, 0);
        RebuildMarkers();
    }
}

void WaveEditor::OnPrintCrossfade()
{
    HandleSamplePlaybackOptions* handler = GetPlaybackHandler();
    SampleRef* sample = GetLoadedSample();
    if (handler == nullptr || sample == nullptr || !handler->SupportsCrossfade())
        return;
    // The checks read the options without EditOptions, so a request that is turned down does not
    // make them the oscillator's own.
    const SamplePlaybackOptions& options = handler->GetPlaybackOptions();
    if (!options.loopEnabled || !options.loop.crossfadeEnabled)
        return;
    // The loop is fetched through EditOptions and not from the reference above, because making the
    // options the oscillator's own may give a different object.
    SampleLoop* loop = &EditOptions()->loop;
    SampleEditor::GetInstance().ExecuteCommand(std::make_unique<SampleFlattenCrossfadeCommand>(sample, loop));
    RebuildMarkers();
}

void WaveEditor::OnDisplayAll()
{
    MemorySample* memory = view->GetMemorySample();
    if (memory == nullptr)
        return;
    // The zoom is set first so that the width below is worked out at the new scale. At 100 frames
    // per pixel, 96000 frames give a view 960 pixels wide. The height is this editor's, not the
    // view's.
    view->SetTimeZoom(1.0f);
    view->setSize(static_cast<int>(memory->GetInfo().frames / view->GetFramesPerPixel()), getHeight());
}

void WaveEditor::ApplyEffect(const String& typeName)
{
    SampleRef* sample = GetLoadedSample();
    if (sample == nullptr)
        return;
    // The cast gives null both when the factory makes nothing and when the element is not a
    // ProcessingElement, so one test covers both.
    std::shared_ptr<ProcessingElement> effect =
        std::dynamic_pointer_cast<ProcessingElement>(ElementFactory::Instance().Create(typeName));
    if (effect == nullptr)
        return;
    // The answer may come after this function has returned and the editor is gone, hence the
    // SafePointer. Capturing the effect's shared pointer keeps the effect alive for as long as the
    // callback exists.
    juce::Component::SafePointer<WaveEditor> editor(this);
    auto answered = [editor, effect](int result)
    {
        if (result <= 0 || editor == nullptr)
            return;
        // The sample and the selection are read again when the answer comes, so the effect is
        // applied to what is loaded and selected then, not to what was when the dialog opened.
        SampleRef* target = editor->GetLoadedSample();
        if (target == nullptr)
            return;
        unsigned start = 0;
        unsigned end = 0;
        editor->GetSelection(start, end, true);
        SampleEditor::GetInstance().ExecuteCommand(
            std::make_unique<SampleApplyDSPCommand>(target, effect, start, end));
    };
    if (askEffectParameters)
        askEffectParameters(*effect, answered);
    else
        ShowEffectDialog(GetEngineProxy(), getTopLevelComponent(), *effect, answered);
}

// Copies the selection, encodes it as WAV and publishes it under a fresh name. A failure at any
// step gives nullopt.
std::optional<juce::File> WaveEditor::WriteSelectionFile()
{
    MemorySample* memory = view->GetMemorySample();
    if (memory == nullptr)
        return std::nullopt;
    unsigned start = 0;
    unsigned end = 0;
    // The range is taken as it is: an empty selection is not widened to the whole sample.
    GetSelection(start, end, false);
    std::unique_ptr<MemorySample> copy = CopyFrames(*memory, start, end);
    std::optional<juce::MemoryBlock> bytes =
        copy != nullptr ? EncodeSampleAsWav(*copy) : std::optional<juce::MemoryBlock>();
    if (!bytes.has_value())
        return std::nullopt;
    LoopExportFolder& folder = exportFolder != nullptr ? *exportFolder : LoopExportFolder::ForProcess();
    return folder.Publish(UniqueExportName(samplePath.GetFileNameWithoutExtension()), *bytes);
}

// The file is complete on disk before the drag starts. A result of true means that it was written
// and handed on, not that a target accepted it.
bool WaveEditor::DragSelectionOut()
{
    const std::optional<juce::File> file = WriteSelectionFile();
    if (!file.has_value())
        return false;
    if (startExternalDrag)
        startExternalDrag(*file);
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles(juce::StringArray(file->getFullPathName()), true);
    return true;
}
} // namespace vyr
