#include "Vyr/UI/SampleEditor/SampleCommand.h"

#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"

#include <vector>

namespace vyr
{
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
    const SampleInfo& info = saved_->GetInfo();
    std::vector<float> frames(std::size_t{info.frames} * info.channels);
    saved_->ReadFrames(0, frames.data(), info.frames);
    Memory().WriteFrames(start_, frames.data(), info.frames);
    EmitContentChange();
    saved_.reset();
}
} // namespace vyr
