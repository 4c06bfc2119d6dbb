#pragma once

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Utils/String.h"

#include <cstdint>
#include <memory>

namespace vyr
{
class SampleRef;

/** An undoable edit of the memory sample behind a reference, over frames [start, end). Executed, undone and
    redone only by the sample editor's history, which holds the sample's data lock for writing around each
    call; any number of execute/undo pairs may follow each other.

    The base keeps a copy of the range (`saved`) before an in-place edit, taken before the lock, and writes it
    back on undo; the structural commands keep the frames they remove instead. The copy's buffer stays with
    the command after an undo, so a redo, or the next command once this one is dropped from the redo list,
    copies into memory it already has (a fresh buffer of a long sample costs far more in page faults than the
    copy itself). Threads: message thread. */
class SampleCommand : public SampleVisitor
{
  public:
    SampleCommand(SampleRef* sample, uint32_t start, uint32_t end);
    ~SampleCommand() override;

    virtual String GetName() const = 0;
    /** Heavy work done before each execution without the data lock (only the message thread writes samples,
        so reading them here is safe); Execute then only puts the result in. The base takes the undo copy. */
    virtual void PrepareOutsideLock();
    /** Saves the range (unless prepared), then edits it through the visitor. */
    virtual void Execute();
    /** Writes the saved frames back at start. */
    virtual void Undo();

    /** The buffer of an undone command's copy, for the next command to copy into. Only for a command on
        the redo list: its copy is taken anew before it runs again. */
    std::unique_ptr<MemorySample> TakeStorage();
    /** A buffer the next saved copy may reuse. */
    void ReuseStorage(std::unique_ptr<MemorySample> storage) { spare_ = std::move(storage); }

    uint32_t GetStart() const noexcept { return start_; }
    uint32_t GetEnd() const noexcept { return end_; }
    SampleRef* GetSample() const noexcept { return sample_; }

  protected:
    MemorySample& Memory() const;
    void SaveRange();
    void EmitContentChange() const;
    /** PrepareOutsideLock for an edit of float storage that writes the undo copy as it goes (one pass over
        memory instead of two): the copy is only sized here; other storage is saved as usual. */
    void ReserveCopyForPass();
    /** In the float visitor: where the edit writes the range's old values (null when the copy is taken
        already); the copy is complete once it has. */
    float* TakeCopyTarget();

    SampleRef* sample_;
    uint32_t start_;
    uint32_t end_;
    uint32_t length_;
    std::unique_ptr<MemorySample> saved_;
    std::unique_ptr<MemorySample> spare_;
    /** PrepareOutsideLock took the copy for the coming Execute. */
    bool rangeSaved_ = false;
    /** ReserveCopyForPass sized the copy; the visitor fills it. */
    bool copyPending_ = false;
};

/** A command that edits through its own steps: the visitor is not used. */
class SampleStepCommand : public SampleCommand
{
  public:
    using SampleCommand::SampleCommand;
    void PrepareOutsideLock() override {}
    void Visit(MemorySampleImpl<float>&) override {}
    void Visit(MemorySampleImpl<short>&) override {}
};
} // namespace vyr
