#pragma once

#include "Vyr/SampleSaving/SampleSaving.h"
#include "Vyr/UI/SampleEditor/SampleCommand.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
class Path;
class SampleRef;

/** The one place where edits of memory samples run, with an undo and a redo list per sample reference,
    shared by every plug-in instance of the process (references are pooled per path, so one file has one
    history).

    Every execute, undo and redo holds the sample's data lock for writing (players only try to read and skip
    meanwhile; a command's heavy work, such as rendering an effect, runs before the lock is taken), then
    raises the reference's version so that players notice the change.

    Threads: everything on the message thread, except that a reference's deletion, on whatever thread drops
    its last user, erases its history; the map is guarded for that by a mutex the audio thread never takes.
  */
class SampleEditor : public SampleEditorAccess
{
  public:
    class SampleEditingContext
    {
      public:
        void Execute(const std::shared_ptr<SampleCommand>& command);
        void Undo();
        void Redo();
        void GetUndoNames(std::vector<String>& names) const;
        void GetRedoNames(std::vector<String>& names) const;

        std::vector<std::shared_ptr<SampleCommand>> undoList;
        std::vector<std::shared_ptr<SampleCommand>> redoList;
        bool modified = false;
    };

    /** The simple operations of ApplyOperation. */
    enum Operation : int32_t
    {
        Silence = 0,
        Crop = 1,
        Delete = 2,
        FadeIn = 3,
        FadeOut = 4,
        Normalize = 5,
        Reverse = 6,
    };

    static SampleEditor& GetInstance();

    SampleEditor();
    ~SampleEditor() override;
    SampleEditor(const SampleEditor&) = delete;
    SampleEditor& operator=(const SampleEditor&) = delete;

    /** The sample's history, created (and tied to the reference's deletion) when missing. */
    std::shared_ptr<SampleEditingContext> GetHistory(SampleRef& sample);
    /** Takes the command and runs it on its sample's history. False, and the command dropped, when the sample
        is not in memory or the range does not lie within it. */
    bool ExecuteCommand(std::unique_ptr<SampleCommand> command);
    /** Builds and runs the command of an operation over [start, end); other numbers do nothing. */
    bool ApplyOperation(SampleRef& sample, int32_t operation, uint32_t start, uint32_t end);
    void Undo(SampleRef& sample);
    void Redo(SampleRef& sample);

    bool CanUndo(const SampleRef& sample) const;
    bool CanRedo(const SampleRef& sample) const;
    /** The command at the back of the list, still owned by the history; null when none. */
    std::shared_ptr<SampleCommand> GetUndoCommand(const SampleRef& sample) const;
    std::shared_ptr<SampleCommand> GetRedoCommand(const SampleRef& sample) const;
    /** Appends the names, most recent first. */
    void GetUndoNames(const SampleRef& sample, std::vector<String>& names) const;
    void GetRedoNames(const SampleRef& sample, std::vector<String>& names) const;
    /** Edited since the last save, with something left to undo. */
    bool HasModifications(const SampleRef& sample) const override;
    /** Offers to save the sample's modifications through the installed questions (nothing is asked without
        them, nor for an unmodified sample). True when the answers came at once and the file was written;
        newPath then names a new file, or stays empty for a write over the sample's own file. */
    bool SaveModifications(const SampleRef& sample, Path& newPath) const override;
    /** As SaveModifications; a later answer that writes a new file calls movedLater with it. */
    bool SaveModificationsOrLater(const SampleRef& sample, Path& newPath,
                                  std::function<void(const Path&)> movedLater) const override;
    /** The same, answered whenever the user answers: OK writes over the sample's own file, and when that
        fails asks for a folder until one takes the file ("Could not write in directory" between tries) or
        the chooser is cancelled. written(new path, empty for in place) runs once the file is written; the
        sample is held meanwhile when it is pooled, and an answer that comes after the reference is gone
        does nothing. */
    void OfferToSaveModifications(const SampleRef& sample, std::function<void(const Path&)> written) const;
    /** Marks the history saved (the lists stay, an undo modifies it again). */
    void MarkSaved(const SampleRef& sample);
    /** Writes the edited sample as WAV at target (its own path or a new place), aside first and moved over
        the old file only once complete; marks the history saved. False, with the history still modified and
        any old file as it was, when there is nothing to save or the write failed. */
    bool WriteModifications(const SampleRef& sample, const Path& target) const;

    void OnSampleRefDeleted(SampleRef* sample);

  private:
    /** The slot of every reference's deletion: it reaches each editor alive. A free function rather than a
        tracked member: the signal dies on the deleting thread, and a tracked receiver would forget the
        connection there while the message thread records new ones. */
    static void OnAnyReferenceDeleted(SampleRef* sample);

    std::shared_ptr<SampleEditingContext> FindHistory(const SampleRef& sample) const;
    static bool IsEditable(SampleRef& sample, uint32_t start, uint32_t end);

    mutable std::mutex historiesLock_;
    std::map<const SampleRef*, std::shared_ptr<SampleEditingContext>> histories_;
};
} // namespace vyr
