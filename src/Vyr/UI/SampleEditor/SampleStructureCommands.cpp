/*
 * Carries out delete, cut, paste and crop, edits that can change the sample's length. Execute
 * keeps the frames it takes out in saved_ (crop also uses tail_), and Undo puts them back at the
 * same positions. Undo therefore relies on the sample being as Execute left it.
 */
#include "Vyr/UI/SampleEditor/SampleStructureCommands.h"

#include "Vyr/Samples/SampleInfo.h"

#include <utility>

namespace vyr
{
namespace
{
// The raw pointer handed back by the cut is owned from here on; it starts null, so a cut that sets
// nothing yields an empty result.
std::unique_ptr<MemorySample> CutRange(MemorySample& memory, uint32_t start, uint32_t end)
{
    MemorySample* removed = nullptr;
    memory.CutToSample(start, end, removed);
    return std::unique_ptr<MemorySample>(removed);
}

std::unique_ptr<MemorySample> CopyRange(MemorySample& memory, uint32_t start, uint32_t end)
{
    MemorySample* copy = nullptr;
    memory.CopyToSample(start, end, copy);
    return std::unique_ptr<MemorySample>(copy);
}
} // namespace

void SampleDeleteCommand::Execute()
{
    saved_ = CutRange(Memory(), start_, end_);
}

void SampleDeleteCommand::Undo()
{
    if (saved_ != nullptr)
        Memory().InsertSample(start_, *saved_);
}

SampleCutCommand::SampleCutCommand(SampleRef* sample, SampleClipHolder& clipHolder, uint32_t start,
                                   uint32_t end)
    : SampleStepCommand(sample, start, end), clipHolder_(clipHolder)
{
}

void SampleCutCommand::Execute()
{
    MemorySample& memory = Memory();
    // The undo copy is separate from the clip, whose holder a later cut can refill, and must be
    // taken while the range still exists.
    saved_ = CopyRange(memory, start_, end_);
    clipHolder_ = CutRange(memory, start_, end_);
}

void SampleCutCommand::Undo()
{
    if (saved_ != nullptr)
        Memory().InsertSample(start_, *saved_);
}

SamplePasteCommand::SamplePasteCommand(SampleRef* sample, std::shared_ptr<const MemorySample> clip,
                                       uint32_t start, uint32_t end)
    : SampleStepCommand(sample, start, end), clip_(std::move(clip)),
      clipFrames_(clip_ != nullptr ? clip_->GetInfo().frames : 0)
{
}

void SamplePasteCommand::Execute()
{
    MemorySample& memory = Memory();
    if (start_ != end_)
        saved_ = CutRange(memory, start_, end_);
    if (clip_ != nullptr)
        memory.InsertSample(start_, *clip_);
}

void SamplePasteCommand::Undo()
{
    MemorySample& memory = Memory();
    // A 300-frame clip pasted over 100 to 200 is removed as 100 to 400 before the 100 old frames
    // return at 100.
    if (clipFrames_ != 0)
        memory.Remove(start_, start_ + clipFrames_);
    if (start_ != end_ && saved_ != nullptr)
        memory.InsertSample(start_, *saved_);
}

void SampleCropCommand::Execute()
{
    MemorySample& memory = Memory();
    const uint32_t frames = memory.GetInfo().frames;
    if (start_ > 0)
        saved_ = CopyRange(memory, 0, start_);
    // The tail goes first, while end_ is still a valid position: keeping 200 to 700 of 1,000
    // frames removes 700 to 1,000, then 0 to 200.
    if (end_ < frames)
    {
        tail_ = CopyRange(memory, end_, frames);
        memory.Remove(end_, frames);
    }
    if (start_ > 0)
        memory.Remove(0, start_);
}

void SampleCropCommand::Undo()
{
    MemorySample& memory = Memory();
    if (saved_ != nullptr)
        memory.InsertSample(0, *saved_);
    // The front is already back, so the current frame count is where the tail began.
    if (tail_ != nullptr)
        memory.InsertSample(memory.GetInfo().frames, *tail_);
}
} // namespace vyr
