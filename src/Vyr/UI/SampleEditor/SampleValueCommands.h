#pragma once

#include "Vyr/UI/SampleEditor/SampleCommand.h"

namespace vyr
{
/** Zeroes the range. */
class SampleSilenceCommand final : public SampleCommand
{
  public:
    using SampleCommand::SampleCommand;
    String GetName() const override { return String("Silence"); }
    void Visit(MemorySampleImpl<float>& sample) override;
    void Visit(MemorySampleImpl<short>& sample) override;
};

/** Reverses the frame order of the range; an odd middle frame stays. Its own inverse: undo reverses again,
    exactly, and no copy of the range is kept. */
class SampleReverseCommand final : public SampleCommand
{
  public:
    using SampleCommand::SampleCommand;
    String GetName() const override { return String("Reverse"); }
    void PrepareOutsideLock() override {}
    void Execute() override;
    void Undo() override;
    void Visit(MemorySampleImpl<float>& sample) override;
    void Visit(MemorySampleImpl<short>& sample) override;
};

/** Scales the range so that its peak over all channels reaches full scale; a silent range stays. */
class SampleNormalizeCommand final : public SampleCommand
{
  public:
    using SampleCommand::SampleCommand;
    String GetName() const override { return String("Normalize"); }
    void PrepareOutsideLock() override;
    void Visit(MemorySampleImpl<float>& sample) override;
    void Visit(MemorySampleImpl<short>& sample) override;
};

/** A power-curve fade through (reference position, reference gain); 0.5 and 0.5 make it linear. */
class SampleFadeCommand final : public SampleCommand
{
  public:
    SampleFadeCommand(SampleRef* sample, bool fadeIn, uint32_t start, uint32_t end, float referenceGain,
                      float referencePosition);
    String GetName() const override { return String(fadeIn_ ? "FadeIn" : "FadeOut"); }
    void PrepareOutsideLock() override;
    void Visit(MemorySampleImpl<float>& sample) override;
    void Visit(MemorySampleImpl<short>& sample) override;

  private:
    float Exponent() const;
    /** The fade as defined, through float frames: 16-bit storage and curves that are not linear. */
    void FadeThroughFloats(MemorySample& memory) const;

    bool fadeIn_;
    float referencePosition_;
    float referenceGain_;
};
} // namespace vyr
