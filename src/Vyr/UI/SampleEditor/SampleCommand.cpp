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
        if (copy == nullptr || saved_.GetInfo().channels != channels)
        {
            std::vector<float> values(std::size_t{frames} * saved_.GetInfo().channels);
            saved_.ReadFrames(0, values.data(), frames);
            sample.WriteFrames(at_, values.data(), frames);
            return;
        }
        // Both buffers start with one guard frame.
        const T* from = copy->GetData() + channels;
        std::copy(from, from + std::size_t{frames} * channels, sample.GetData() + std::size_t{channels} * (at_ + 1));
        sample.RefreshGuardFrames();
    }

    const MemorySample& saved_;
    uint32_t at_;
};
} // namespace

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
    MemorySample* copy = nullptr;
    Memory().CopyToSample(start_, end_, copy);
    saved_.reset(copy);
}

void SampleCommand::EmitContentChange() const
{
    MemorySample& memory = Memory();
    memory.modified.Emit(&memory, Sample::SampleModification{});
}

void SampleCommand::Execute()
{
    SaveRange();
    Memory().Accept(*this);
}

void SampleCommand::Undo()
{
    if (saved_ == nullptr)
        return;
    SavedRangeWriter writer(*saved_, start_);
    Memory().Accept(writer);
    EmitContentChange();
    saved_.reset();
}
} // namespace vyr
