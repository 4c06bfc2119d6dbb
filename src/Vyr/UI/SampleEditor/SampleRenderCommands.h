#pragma once

#include "Vyr/UI/SampleEditor/SampleCommand.h"

#include <memory>
#include <vector>

namespace vyr
{
class ProcessingElement;
class SampleLoop;

/** Renders an effect over the range in blocks of 1,024 frames, from a freshly reset effect each time, with
    exactly the range's length (no tail). The render runs outside the data lock; under it the result only
    changes places with the range (float storage: the rendered buffer then holds the old frames and becomes
    the undo copy, so no second copy of the range is made). A channel count without a channel layout leaves
    the range as it was. */
class SampleApplyDSPCommand final : public SampleCommand
{
  public:
    static constexpr uint32_t kBlockFrames = 1024;

    SampleApplyDSPCommand(SampleRef* sample, std::shared_ptr<ProcessingElement> effect, uint32_t start,
                          uint32_t end);
    ~SampleApplyDSPCommand() override;
    String GetName() const override { return String("Apply DSP"); }
    void PrepareOutsideLock() override;
    void Execute() override;
    void Visit(MemorySampleImpl<float>& sample) override;
    void Visit(MemorySampleImpl<short>& sample) override;

  private:
    struct FreeDeleter
    {
        void operator()(float* pointer) const noexcept;
    };

    std::shared_ptr<ProcessingElement> effect_;
    /** Laid out as a sample's buffer: one guard frame, the range, two guard frames. */
    std::unique_ptr<float, FreeDeleter> rendered_;
    bool prepared_ = false;
};

/** Writes the loop's crossfade into the data (the end of the loop blends into the frames before its start)
    and clears the loop's crossfade flag; undo restores the frames and sets the flag again. */
class SampleFlattenCrossfadeCommand final : public SampleStepCommand
{
  public:
    SampleFlattenCrossfadeCommand(SampleRef* sample, SampleLoop* loop);
    String GetName() const override { return String("Print CrossFade"); }
    void Execute() override;
    void Undo() override;

  private:
    SampleLoop* loop_;
};
} // namespace vyr
