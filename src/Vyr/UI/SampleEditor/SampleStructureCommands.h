#pragma once

#include "Vyr/UI/SampleEditor/SampleCommand.h"

#include <memory>

namespace vyr
{
/** Where a cut delivers its frames: the wave editor's clipboard. */
using SampleClipHolder = std::shared_ptr<MemorySample>;

/** Removes the range; undo inserts it again. A loop lying inside the range is dropped by the removal and
    stays dropped. */
class SampleDeleteCommand final : public SampleStepCommand
{
  public:
    using SampleStepCommand::SampleStepCommand;
    String GetName() const override { return String("Delete"); }
    void Execute() override;
    void Undo() override;
};

/** Removes the range into the clip holder, replacing what it held. */
class SampleCutCommand final : public SampleStepCommand
{
  public:
    SampleCutCommand(SampleRef* sample, SampleClipHolder& clipHolder, uint32_t start, uint32_t end);
    String GetName() const override { return String("Cut"); }
    void Execute() override;
    void Undo() override;

  private:
    SampleClipHolder& clipHolder_;
};

/** Replaces the range (empty: inserts) with the clip, mapping channels; keeps its own reference to the clip
    so that a later clipboard change leaves it alone. */
class SamplePasteCommand final : public SampleStepCommand
{
  public:
    SamplePasteCommand(SampleRef* sample, std::shared_ptr<const MemorySample> clip, uint32_t start, uint32_t end);
    String GetName() const override { return String("Paste"); }
    void Execute() override;
    void Undo() override;

  private:
    std::shared_ptr<const MemorySample> clip_;
    uint32_t clipFrames_;
};

/** Keeps only the range; the frames before it are the saved copy, those after it the tail. */
class SampleCropCommand final : public SampleStepCommand
{
  public:
    using SampleStepCommand::SampleStepCommand;
    String GetName() const override { return String("Crop"); }
    void Execute() override;
    void Undo() override;

  private:
    std::unique_ptr<MemorySample> tail_;
};
} // namespace vyr
