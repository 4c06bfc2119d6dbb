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

    The base keeps a copy of the range (`saved`) before an in-place edit and writes it back on undo; the
    structural commands keep the frames they remove instead. Threads: message thread. */
class SampleCommand : public SampleVisitor
{
  public:
    SampleCommand(SampleRef* sample, uint32_t start, uint32_t end);
    ~SampleCommand() override;

    virtual String GetName() const = 0;
    /** Heavy work done before each execution without the data lock (only the message thread writes samples,
        so reading them here is safe); Execute then only puts the result in. */
    virtual void PrepareOutsideLock() {}
    /** Saves the range, then edits it through the visitor. */
    virtual void Execute();
    /** Writes the saved frames back at start and drops them. */
    virtual void Undo();

    uint32_t GetStart() const noexcept { return start_; }
    uint32_t GetEnd() const noexcept { return end_; }
    SampleRef* GetSample() const noexcept { return sample_; }

  protected:
    MemorySample& Memory() const;
    void SaveRange();
    void EmitContentChange() const;

    SampleRef* sample_;
    uint32_t start_;
    uint32_t end_;
    uint32_t length_;
    std::unique_ptr<MemorySample> saved_;
};

/** A command that edits through its own steps: the visitor is not used. */
class SampleStepCommand : public SampleCommand
{
  public:
    using SampleCommand::SampleCommand;
    void Visit(MemorySampleImpl<float>&) override {}
    void Visit(MemorySampleImpl<short>&) override {}
};
} // namespace vyr
