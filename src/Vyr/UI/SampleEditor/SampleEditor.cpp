/*
 * Runs sample edits through one undo and redo history per sample reference, and offers to save the
 * result. An operation becomes a command, which is range checked, prepared without the data lock,
 * then executed and recorded under it, before the reference's version is raised. Undo and redo
 * move that command between the two lists of the history. Saving goes through questions whose
 * answers may come inside the call or long after it, so the callbacks share one offer object and
 * check that the history still exists. Histories are keyed by the reference's address and leave
 * the map when the reference is deleted.
 */
#include "Vyr/UI/SampleEditor/SampleEditor.h"

#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"
#include "Vyr/UI/SampleEditor/SampleStructureCommands.h"
#include "Vyr/UI/SampleEditor/SampleValueCommands.h"

#include <juce_core/juce_core.h>

#include <set>
#include <utility>

namespace vyr
{
namespace
{
/** The editor's fades are linear: gain 0.5 at the middle. */
constexpr float kFadeReference = 0.5f;

constexpr const char* kSaveTitle = "Sample";
// The %1 is replaced by the sample's path when the question is asked.
constexpr const char* kSaveQuestion =
    "The following sample has been changed:\n\n%1\n\nDo you want to save modifications?\n";

/** One offer to save, alive until its last answer: holds a pooled sample so that it stays loaded. */
struct SaveOffer
{
    // The history is held weakly on purpose: a strong pointer here would keep it from expiring and
    // defeat SampleIsAlive.
    SaveOffer(const SampleEditor& editor, const SampleRef& sample,
              std::weak_ptr<SampleEditor::SampleEditingContext> history, std::function<void(const Path&)> written)
        : editor(editor), sample(sample), history(std::move(history)), written(std::move(written))
    {
        // Only a reference that the pool itself returns for this path can be held through the
        // pool. Any other one may be deleted while the question is open, which SampleIsAlive
        // detects.
        if (SampleRef::FindPooled(sample.GetPath()) == &sample)
            held = SampleRef::Acquire(sample.GetPath(), SampleRef::kInMemory);
    }
    // Runs when the last callback that captured the offer is dropped, and gives back the one
    // acquire made in the constructor, with the same flag.
    ~SaveOffer()
    {
        if (held != nullptr)
            SampleRef::Release(held, SampleRef::kInMemory);
    }
    SaveOffer(const SaveOffer&) = delete;
    SaveOffer& operator=(const SaveOffer&) = delete;

    // The editor's map owns the history and erases it on deletion of the reference, so an expired
    // pointer means that the sample member may dangle. Check this before touching sample.
    bool SampleIsAlive() const { return !history.expired(); }

    const SampleEditor& editor;
    const SampleRef& sample;
    std::weak_ptr<SampleEditor::SampleEditingContext> history;
    std::function<void(const Path&)> written;
    SampleRef* held = nullptr;
};

// Asks for a folder, tries to write there, and after a failure warns and calls itself again from
// the warning's callback. Each callback captures the shared offer, which keeps the offer alive
// between the tries.
void ChooseFolderFor(const std::shared_ptr<SaveOffer>& offer, SampleSaveQuestions& questions)
{
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    questions.ChooseFolder(
        String(kTemporarySampleFolderTitle), Path(String(home.getFullPathName().toRawUTF8())),
        [offer, &questions](const Path& folder)
        {
            // An empty folder is the cancelled chooser: the loop ends without calling written, and
            // the history stays modified.
            if (folder.IsEmpty() || !offer->SampleIsAlive())
                return;
            // The file name is kept and only the folder changes: /a/kick.wav with the folder /b
            // chosen gives /b/kick.wav.
            const Path target = folder.GetChild(Path(offer->sample.GetPath().GetFileName()));
            if (offer->editor.WriteModifications(offer->sample, target))
            {
                offer->written(target);
                return;
            }
            questions.ShowWarning(String(kTemporarySampleFolderErrorTitle), String(kTemporarySampleFolderError),
                                  [offer, &questions] { ChooseFolderFor(offer, questions); });
        });
}

void AppendNames(const std::vector<std::shared_ptr<SampleCommand>>& list, std::vector<String>& names)
{
    // The newest command sits at the back, so the walk is reversed: a list of Crop, Reverse,
    // Silence yields Silence, Reverse, Crop. Names already in the vector are kept.
    for (auto command = list.rbegin(); command != list.rend(); ++command)
        names.push_back((*command)->GetName());
}
} // namespace

void SampleEditor::SampleEditingContext::Execute(const std::shared_ptr<SampleCommand>& command)
{
    undoList.push_back(command);
    // A new edit changes the content that the undone commands were to be replayed on, so they can
    // no longer be redone.
    redoList.clear();
    modified = true;
    command->Execute();
}

void SampleEditor::SampleEditingContext::Undo()
{
    if (undoList.empty())
        return;
    // A copy, not a reference into the list: it keeps the command alive and valid across the pop
    // below.
    const std::shared_ptr<SampleCommand> command = undoList.back();
    // Undoing also makes the memory differ from a file saved earlier, so the flag is set here as
    // well as for an edit.
    modified = true;
    command->Undo();
    redoList.push_back(command);
    undoList.pop_back();
}

void SampleEditor::SampleEditingContext::Redo()
{
    if (redoList.empty())
        return;
    const std::shared_ptr<SampleCommand> command = redoList.back();
    modified = true;
    // Redo is a second Execute of the same object, so a command must be able to run again after
    // its Undo.
    command->Execute();
    undoList.push_back(command);
    redoList.pop_back();
}

void SampleEditor::SampleEditingContext::GetUndoNames(std::vector<String>& names) const
{
    AppendNames(undoList, names);
}

void SampleEditor::SampleEditingContext::GetRedoNames(std::vector<String>& names) const
{
    AppendNames(redoList, names);
}

SampleEditor& SampleEditor::GetInstance()
{
    // Created on the first call. Its constructor uses the two function statics below, which are
    // therefore finished earlier and destroyed later than this editor.
    static SampleEditor editor;
    return editor;
}

namespace
{
std::mutex& LiveEditorsLock()
{
    static std::mutex lock;
    return lock;
}

std::set<SampleEditor*>& LiveEditors()
{
    static std::set<SampleEditor*> editors;
    return editors;
}
} // namespace

SampleEditor::SampleEditor()
{
    std::lock_guard<std::mutex> hold(LiveEditorsLock());
    LiveEditors().insert(this);
}

SampleEditor::~SampleEditor()
{
    // First: a reference deleted meanwhile must not reach a map being destroyed.
    std::lock_guard<std::mutex> hold(LiveEditorsLock());
    LiveEditors().erase(this);
}

void SampleEditor::OnAnyReferenceDeleted(SampleRef* sample)
{
    // Held for the whole walk, so no editor can finish its destruction while it is being called.
    // The order of locks is this one first, then an editor's historiesLock_; taking them the other
    // way round could deadlock.
    std::lock_guard<std::mutex> hold(LiveEditorsLock());
    for (SampleEditor* editor : LiveEditors())
        editor->OnSampleRefDeleted(sample);
}

std::shared_ptr<SampleEditor::SampleEditingContext> SampleEditor::GetHistory(SampleRef& sample)
{
    std::lock_guard<std::mutex> hold(historiesLock_);
    auto found = histories_.find(&sample);
    if (found != histories_.end())
        return found->second;
    // Reached only when the entry is missing, so an editor connects once per entry rather than
    // once per call.
    found = histories_.emplace(&sample, std::make_shared<SampleEditingContext>()).first;
    // Connected under the map's lock: the erasure cannot run between the entry and its connection.
    sample.destructionSignal.Connect(&SampleEditor::OnAnyReferenceDeleted);
    return found->second;
}

// Unlike GetHistory this never creates an entry, so asking about an unedited sample leaves the map
// alone. The returned shared pointer stays valid even if the entry is erased right afterwards.
std::shared_ptr<SampleEditor::SampleEditingContext> SampleEditor::FindHistory(const SampleRef& sample) const
{
    std::lock_guard<std::mutex> hold(historiesLock_);
    const auto found = histories_.find(&sample);
    return found != histories_.end() ? found->second : nullptr;
}

bool SampleEditor::IsEditable(SampleRef& sample, uint32_t start, uint32_t end)
{
    const MemorySample* memory = sample.GetMemorySample();
    // The end is exclusive: with 100 frames, 40 to 100 passes and 40 to 101 does not. An empty
    // range such as 40 to 40 passes too.
    return memory != nullptr && start <= end && end <= memory->GetInfo().frames;
}

bool SampleEditor::ExecuteCommand(std::unique_ptr<SampleCommand> command)
{
    if (command == nullptr || command->GetSample() == nullptr)
        return false;
    SampleRef& sample = *command->GetSample();
    // Checked before GetHistory, so a refused command neither creates a history nor clears the
    // redo list.
    if (!IsEditable(sample, command->GetStart(), command->GetEnd()))
        return false;
    const std::shared_ptr<SampleEditingContext> history = GetHistory(sample);
    // The most recently undone command is dropped by this one: its copy's buffer takes this one's copy.
    if (!history->redoList.empty())
        command->ReuseStorage(history->redoList.back()->TakeStorage());
    // The heavy work happens here, while players can still read the sample; Execute then needs the
    // lock only for the change itself.
    command->PrepareOutsideLock();
    {
        ScopedSampleDataWrite hold(sample.dataLock);
        history->Execute(std::shared_ptr<SampleCommand>(std::move(command)));
    }
    // Raised after the lock is released, so a player that reacts at once does not run into this
    // write. The reference is still valid although the command was moved, since it refers to the
    // sample and not to the command.
    sample.BumpVersion();
    return true;
}

bool SampleEditor::ApplyOperation(SampleRef& sample, int32_t operation, uint32_t start, uint32_t end)
{
    SampleRef* target = &sample;
    std::unique_ptr<SampleCommand> command;
    switch (operation)
    {
    case Silence: command = std::make_unique<SampleSilenceCommand>(target, start, end); break;
    case Crop: command = std::make_unique<SampleCropCommand>(target, start, end); break;
    case Delete: command = std::make_unique<SampleDeleteCommand>(target, start, end); break;
    case FadeIn:
        command =
            std::make_unique<SampleFadeCommand>(target, true, start, end, kFadeReference, kFadeReference);
        break;
    case FadeOut:
        command =
            std::make_unique<SampleFadeCommand>(target, false, start, end, kFadeReference, kFadeReference);
        break;
    case Normalize: command = std::make_unique<SampleNormalizeCommand>(target, start, end); break;
    case Reverse: command = std::make_unique<SampleReverseCommand>(target, start, end); break;
    // Unknown numbers leave before a command is built, so neither the history nor the version
    // changes.
    default: return false;
    }
    return ExecuteCommand(std::move(command));
}

void SampleEditor::Undo(SampleRef& sample)
{
    const std::shared_ptr<SampleEditingContext> history = GetHistory(sample);
    if (sample.GetMemorySample() != nullptr)
    {
        ScopedSampleDataWrite hold(sample.dataLock);
        history->Undo();
    }
    // The version is raised even when there was nothing to undo.
    sample.BumpVersion();
}

void SampleEditor::Redo(SampleRef& sample)
{
    const std::shared_ptr<SampleEditingContext> history = GetHistory(sample);
    // The list must be checked here because back() on an empty vector is undefined; the check
    // inside the history's Redo would come too late.
    if (sample.GetMemorySample() != nullptr && !history->redoList.empty())
    {
        // This is the same command that Redo takes below. It is prepared anew because a command
        // may drop its prepared data after running, as SampleApplyDSPCommand does with its
        // rendered frames.
        history->redoList.back()->PrepareOutsideLock();
        ScopedSampleDataWrite hold(sample.dataLock);
        history->Redo();
    }
    sample.BumpVersion();
}

bool SampleEditor::CanUndo(const SampleRef& sample) const
{
    const auto history = FindHistory(sample);
    return history != nullptr && !history->undoList.empty();
}

bool SampleEditor::CanRedo(const SampleRef& sample) const
{
    const auto history = FindHistory(sample);
    return history != nullptr && !history->redoList.empty();
}

std::shared_ptr<SampleCommand> SampleEditor::GetUndoCommand(const SampleRef& sample) const
{
    const auto history = FindHistory(sample);
    return history != nullptr && !history->undoList.empty() ? history->undoList.back() : nullptr;
}

std::shared_ptr<SampleCommand> SampleEditor::GetRedoCommand(const SampleRef& sample) const
{
    const auto history = FindHistory(sample);
    return history != nullptr && !history->redoList.empty() ? history->redoList.back() : nullptr;
}

void SampleEditor::GetUndoNames(const SampleRef& sample, std::vector<String>& names) const
{
    if (const auto history = FindHistory(sample))
        history->GetUndoNames(names);
}

void SampleEditor::GetRedoNames(const SampleRef& sample, std::vector<String>& names) const
{
    if (const auto history = FindHistory(sample))
        history->GetRedoNames(names);
}

bool SampleEditor::HasModifications(const SampleRef& sample) const
{
    const auto history = FindHistory(sample);
    // Both conditions count: one edit followed by one undo leaves the flag set but the undo list
    // empty, and so reports no modifications.
    return history != nullptr && history->modified && !history->undoList.empty();
}

void SampleEditor::MarkSaved(const SampleRef& sample)
{
    if (const auto history = FindHistory(sample))
        history->modified = false;
}

bool SampleEditor::WriteModifications(const SampleRef& sample, const Path& target) const
{
    const auto history = FindHistory(sample);
    const MemorySample* memory = sample.GetMemorySample();
    if (history == nullptr || memory == nullptr || !HasModifications(sample))
        return false;
    // The flag is cleared only after a successful write, so a failed one can be retried with
    // another target.
    if (!SaveSampleFile(target, *memory, SampleFileFormat::Wav))
        return false;
    history->modified = false;
    return true;
}

bool SampleEditor::SaveModifications(const SampleRef& sample, Path& newPath) const
{
    // Without a callback, a later answer still writes the file, but the caller is not told of it.
    return SaveModificationsOrLater(sample, newPath, {});
}

bool SampleEditor::SaveModificationsOrLater(const SampleRef& sample, Path& newPath,
                                            std::function<void(const Path&)> movedLater) const
{
    bool savedNow = false;
    Path writtenTo;
    // Questions answered at once (a double, or an answer remembered) finish inside this call; later answers
    // write the file when they come.
    auto answeredNow = std::make_shared<bool>(true);
    OfferToSaveModifications(sample,
                             [answeredNow, &savedNow, &writtenTo, movedLater](const Path& target)
                             {
                                 // Once the call has returned, the two captured references are
                                 // dangling, so this branch must leave before they are touched.
                                 if (!*answeredNow)
                                 {
                                     if (movedLater && !target.IsEmpty())
                                         movedLater(target);
                                     return;
                                 }
                                 savedNow = true;
                                 writtenTo = target;
                             });
    *answeredNow = false;
    // A write over the sample's own file reports an empty path: newPath is then left as the caller
    // passed it, and the result is still true.
    if (savedNow && !writtenTo.IsEmpty())
        newPath = writtenTo;
    return savedNow;
}

void SampleEditor::OfferToSaveModifications(const SampleRef& sample,
                                            std::function<void(const Path&)> written) const
{
    SampleSaveQuestions* questions = SampleSaveQuestions::Get();
    // In these cases written is never called, so callers must not wait for it.
    if (questions == nullptr || !HasModifications(sample) || sample.GetMemorySample() == nullptr)
        return;
    auto offer = std::make_shared<SaveOffer>(*this, sample, FindHistory(sample), std::move(written));
    questions->AskOkCancel(String(kSaveTitle), String(kSaveQuestion).Arg(sample.GetPath().ToString()),
                           [offer, questions](bool save)
                           {
                               if (!save || !offer->SampleIsAlive())
                                   return;
                               // The sample's own path is tried first; the folder chooser opens
                               // only when that write fails.
                               if (offer->editor.WriteModifications(offer->sample, offer->sample.GetPath()))
                                   offer->written(Path());
                               else
                                   ChooseFolderFor(offer, *questions);
                           });
}

void SampleEditor::OnSampleRefDeleted(SampleRef* sample)
{
    // Receives the history so that it outlives the inner scope. The sample pointer serves only as
    // a key here and is not dereferenced, and erasing the entry keeps a later reference at the
    // same address from inheriting this history.
    std::shared_ptr<SampleEditingContext> erased;
    {
        std::lock_guard<std::mutex> hold(historiesLock_);
        const auto found = histories_.find(sample);
        if (found == histories_.end())
            return;
        erased = std::move(found->second);
        histories_.erase(found);
    }
    // The commands and their copies go here, outside the lock.
}
} // namespace vyr
