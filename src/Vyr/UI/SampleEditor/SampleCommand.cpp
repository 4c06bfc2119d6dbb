/*
 * Runs an in-place edit on a frame range of a sample and keeps the old frames for undo. A prepare
 * step readies the copy first, either filled or only sized for the edit to fill; Execute makes one
 * itself if none was readied, then sends the command through the sample as a visitor. Undo sends a
 * second visitor that writes the copy back. One buffer is passed between the saved and spare slots
 * to avoid new allocations.
 */
#include "Vyr/UI/SampleEditor/SampleCommand.h"

#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"

#include <algorithm>
#include <vector>

namespace vyr
{
namespace
{
/** Writes a saved copy back at a frame straight from its storage: the copy was made from the same sample, so
    it holds the same value type, and no converted buffer the size of the range is needed. */
class SavedRangeWriter final : public SampleVisitor
{
  public:
    SavedRangeWriter(const MemorySample& saved, uint32_t at) : saved_(saved), at_(at) {}
    void Visit(MemorySampleImpl<float>& sample) override { Write(sample); }
    void Visit(MemorySampleImpl<short>& sample) override { Write(sample); }

  private:
    template <typename T> void Write(MemorySampleImpl<T>& sample)
    {
        const auto* copy = dynamic_cast<const MemorySampleImpl<T>*>(&saved_);
        const uint32_t channels = sample.GetInfo().channels;
        const uint32_t frames = saved_.GetInfo().frames;
        // If the value type or channel count differs, the frames go through a float buffer instead
        // of a direct copy.
        if (copy == nullptr || saved_.GetInfo().channels != channels)
        {
            std::vector<float> values(std::size_t{frames} * saved_.GetInfo().channels);
            saved_.ReadFrames(0, values.data(), frames);
            sample.WriteFrames(at_, values.data(), frames);
            return;
        }
        // Both buffers start with one guard frame.
        const T* from = copy->GetData() + channels;
        // With 2 channels and a start at frame 10, writing begins at value 2 * 11 = 22, past the
        // guard frame and ten frames.
        std::copy(from, from + std::size_t{frames} * channels, sample.GetData() + std::size_t{channels} * (at_ + 1));
        sample.RefreshGuardFrames();
    }

    const MemorySample& saved_;
    uint32_t at_;
};
} // namespace

// The length is unsigned, so start must not exceed end: 100 to 150 gives 50.
SampleCommand::SampleCommand(SampleRef* sample, uint32_t start, uint32_t end)
    : sample_(sample), start_(start), end_(end), length_(end - start)
{
}

SampleCommand::~SampleCommand() = default;

MemorySample& SampleCommand::Memory() const
{
    return *sample_->GetMemorySample();
}

void SampleCommand::SaveRange()
{
    // The saved slot stays empty until the copy is complete, so if copying throws, Undo finds
    // nothing to write back.
    std::unique_ptr<MemorySample> storage = saved_ != nullptr ? std::move(saved_) : std::move(spare_);
    spare_.reset();
    Memory().CopyToSampleReusing(start_, end_, storage);
    saved_ = std::move(storage);
}

// May return null. Once the saved copy is taken, Undo does nothing until a new one is made.
std::unique_ptr<MemorySample> SampleCommand::TakeStorage()
{
    return saved_ != nullptr ? std::move(saved_) : std::move(spare_);
}

void SampleCommand::ReserveCopyForPass()
{
    auto* floats = dynamic_cast<MemorySampleImpl<float>*>(&Memory());
    if (floats == nullptr)
    {
        // The qualified call skips any override, which could itself have called this method and
        // would then recurse without end.
        SampleCommand::PrepareOutsideLock();
        return;
    }
    std::unique_ptr<MemorySample> storage = saved_ != nullptr ? std::move(saved_) : std::move(spare_);
    spare_.reset();
    floats->ReserveCopy(start_, end_, storage);
    saved_ = std::move(storage);
    // Set although no frames are copied yet, to stop Execute from saving the range over the
    // reserved buffer.
    rangeSaved_ = true;
    copyPending_ = true;
}

float* SampleCommand::TakeCopyTarget()
{
    if (!copyPending_)
        return nullptr;
    // One use per reservation: a second call returns null. The cast below relies on the flag being
    // set only for float storage.
    copyPending_ = false;
    auto& copy = static_cast<MemorySampleImpl<float>&>(*saved_);
    // The guard frames of a copy (its loop off) are silence, whatever the range holds.
    copy.RefreshGuardFrames();
    return copy.GetData() + copy.GetInfo().channels;
}

void SampleCommand::PrepareOutsideLock()
{
    SaveRange();
    rangeSaved_ = true;
}

void SampleCommand::EmitContentChange() const
{
    MemorySample& memory = Memory();
    memory.modified.Emit(&memory, Sample::SampleModification{});
}

void SampleCommand::Execute()
{
    if (!rangeSaved_)
        SaveRange();
    // Cleared on each run, so a redo without preparation takes a fresh copy.
    rangeSaved_ = false;
    Memory().Accept(*this);
    copyPending_ = false;
}

void SampleCommand::Undo()
{
    if (saved_ == nullptr)
        return;
    SavedRangeWriter writer(*saved_, start_);
    Memory().Accept(writer);
    // Sent after the write, so listeners find the restored frames.
    EmitContentChange();
}
} // namespace vyr
