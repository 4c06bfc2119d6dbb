/*
 * Implements two edits that compute new audio: running an effect over a range, and mixing a loop's
 * crossfade into the frames themselves. The effect is rendered block by block into a private
 * buffer before the data lock is taken, and Execute then only puts that buffer into the sample
 * through the Visit for its value type. The crossfade command works directly on the sample and
 * also switches the loop's own crossfade off, or on again in Undo. Both keep the old frames before
 * they are lost, so that Undo can restore them.
 */
#include "Vyr/UI/SampleEditor/SampleRenderCommands.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleLimits.h"
#include "Vyr/Samples/SampleLoop.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/ChannelLayout.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace vyr
{
namespace
{
/** Detaches the bus from the effect on every path out of the render. */
struct OutputBusAttachment
{
    // Declare it after the bus: locals are destroyed in reverse order, so the effect lets go of
    // the bus before the bus dies, also when Process throws.
    OutputBusAttachment(ProcessingElement& effect, Bus& bus) : effect_(effect) { effect_.SetOutputBus(0, &bus); }
    ~OutputBusAttachment() { effect_.SetOutputBus(0, nullptr); }
    OutputBusAttachment(const OutputBusAttachment&) = delete;
    OutputBusAttachment& operator=(const OutputBusAttachment&) = delete;
    ProcessingElement& effect_;
};
} // namespace

SampleApplyDSPCommand::SampleApplyDSPCommand(SampleRef* sample, std::shared_ptr<ProcessingElement> effect,
                                             uint32_t start, uint32_t end)
    : SampleCommand(sample, start, end), effect_(std::move(effect))
{
}

SampleApplyDSPCommand::~SampleApplyDSPCommand() = default;

void SampleApplyDSPCommand::FreeDeleter::operator()(float* pointer) const noexcept
{
    // Matches the malloc in PrepareOutsideLock; a plain delete on that memory would be undefined.
    std::free(pointer);
}

void SampleApplyDSPCommand::PrepareOutsideLock()
{
    // Cleared first and set only at the end, so a render that throws halfway is never taken for a
    // finished one.
    prepared_ = false;
    rendered_.reset();
    MemorySample& memory = Memory();
    const uint32_t channels = memory.GetInfo().channels;
    const float sampleRate = memory.GetInfo().sampleRate;
    const std::size_t values = std::size_t{channels} * (std::size_t{length_} + SampleLimits::kGuardFrames);
    // At least one float is requested, since malloc may return null for zero bytes and that would
    // be mistaken for a lack of memory.
    rendered_.reset(static_cast<float*>(std::malloc(std::max<std::size_t>(values, 1) * sizeof(float))));
    if (rendered_ == nullptr)
        throw std::bad_alloc();
    // One frame is left free ahead of the audio, so stereo audio begins at float 2 of the buffer.
    float* output = rendered_.get() + channels;
    const auto layout = static_cast<ChannelLayout>(channels);
    // Without an effect, or when the channel count does not map to a layout with as many channels,
    // the range is copied unchanged and the command still runs as an edit.
    if (effect_ == nullptr || channels == 0 || Bus::GetNumChannels(layout) != static_cast<int>(channels))
    {
        memory.ReadFrames(start_, output, length_);
        prepared_ = true;
        return;
    }
    std::vector<float> block(std::size_t{kBlockFrames} * channels);
    std::vector<std::vector<float>> storage(channels, std::vector<float>(kBlockFrames, 0.0f));
    std::vector<float*> pointers;
    for (auto& channel : storage)
        pointers.push_back(channel.data());
    // The bus works on the same channel buffers that receive the input, so the effect processes in
    // place and its output is read back from them.
    Bus bus(layout, kBlockFrames, pointers.data(), Bus::Naming::MainOut);
    RenderContext context;
    context.SetSampleRate(sampleRate);
    effect_->Prepare(static_cast<std::uint16_t>(kBlockFrames), sampleRate);
    OutputBusAttachment attached(*effect_, bus);
    effect_->ResetState();
    ScopedFlushToZero denormalsOff;
    for (uint32_t offset = 0; offset < length_; offset += kBlockFrames)
    {
        // The last block may be shorter: a length of two blocks plus 10 frames gives two full
        // passes and one of 10.
        const uint32_t frames = std::min(length_ - offset, kBlockFrames);
        float* target = output + std::size_t{offset} * channels;
        context.BeginBlock();
        bus.SetNumFrames(static_cast<int>(frames));
        memory.ReadFrames(start_ + offset, block.data(), frames);
        VecDeinterleave(channels, frames, block.data(), pointers.data());
        // Clears what the previous block left, so an old silent flag cannot mute this one.
        bus.SetFlags(0);
        effect_->Process(context, frames);
        // A silent flag counts more than the buffers, whose content is then ignored, so the zeros
        // are written here.
        if (bus.HasFlag(Bus::kSilent))
            std::fill(target, target + std::size_t{frames} * channels, 0.0f);
        else
            VecInterleave(channels, frames, pointers.data(), target);
        context.EndBlock(frames);
    }
    prepared_ = true;
}

void SampleApplyDSPCommand::Execute()
{
    // A fallback for a direct call; the editor prepares beforehand, because rendering here would
    // happen under its data lock.
    if (!prepared_)
        PrepareOutsideLock();
    Memory().Accept(*this);
    prepared_ = false;
    rendered_.reset();
}

void SampleApplyDSPCommand::Visit(MemorySampleImpl<float>& sample)
{
    // Swaps buffers instead of copying: the sample takes the rendered one, and what it hands back
    // becomes the undo copy. The release leaves rendered_ null, so the reset in Execute frees
    // nothing.
    saved_.reset(sample.ExchangeRange(start_, length_, rendered_.release()));
}

void SampleApplyDSPCommand::Visit(MemorySampleImpl<short>& sample)
{
    SaveRange();
    // The short sample keeps its own storage, so the old range is saved first and the audio is
    // written from behind the free leading frame.
    sample.WriteFrames(start_, rendered_.get() + sample.GetInfo().channels, length_);
}

// The loop must not be null and must outlive the command, which keeps its bare pointer. The range
// is the loop's at this moment and does not follow later changes.
SampleFlattenCrossfadeCommand::SampleFlattenCrossfadeCommand(SampleRef* sample, SampleLoop* loop)
    : SampleStepCommand(sample, loop->start, loop->end), loop_(loop)
{
}

void SampleFlattenCrossfadeCommand::Execute()
{
    MemorySample& memory = Memory();
    const uint32_t frameCount = memory.GetInfo().frames;
    const uint32_t channels = memory.GetInfo().channels;
    const uint32_t s = start_;
    const uint32_t e = end_;
    // The frame at e changes too, when there is one.
    const bool hasFrameAtEnd = e < frameCount;
    MemorySample* copy = nullptr;
    // For a loop from 200 to 600 in 1000 frames this copies 200 to 601, so 401 frames; for a loop
    // ending at 1000 it stops there.
    memory.CopyToSample(s, hasFrameAtEnd ? e + 1 : e, copy);
    saved_.reset(copy);

    // Must come before the pointers and sizes below are read, as a rebuild may change them.
    if (loop_->stale)
        loop_->BuildCrossfadeTables();
    float* fadeIn = nullptr;
    float* fadeOut = nullptr;
    loop_->GetCrossfadeTables(fadeIn, fadeOut);
    const uint32_t tableSize = static_cast<uint32_t>(std::min(loop_->fadeIn.size(), loop_->fadeOut.size()));
    // The limit s keeps the frames before the loop from starting below zero, e - s keeps the tail
    // inside the loop, and the table size bounds the gain lookups. A crossfade of 100 with a loop
    // start at 50 is cut to 50.
    const uint32_t width = std::min({loop_->crossfadeLength, s, e - s, tableSize});
    const uint32_t tailStart = e - width;
    std::vector<float> tail(channels);
    std::vector<float> before(channels);
    // With s 200, e 600 and width 100, frames 500 to 599 are mixed with 100 to 199. The sources
    // end before s and the writes start at or after it, so no mixed frame is read again.
    for (uint32_t l = 0; l < width; ++l)
    {
        memory.ReadFrame(tailStart + l, tail.data());
        memory.ReadFrame(s - width + l, before.data());
        for (uint32_t c = 0; c < channels; ++c)
            tail[c] = tail[c] * fadeOut[l] + before[c] * fadeIn[l];
        memory.WriteFrame(tailStart + l, tail.data());
    }
    // The tail still holds the last mixed frame, so e becomes equal to e - 1. At width 0 it holds
    // only zeros and must not be written.
    if (width > 0 && hasFrameAtEnd)
        memory.WriteFrame(e, tail.data());
    // The mix is now part of the audio; left enabled, the crossfade would be applied a second
    // time.
    loop_->crossfadeEnabled = false;
    EmitContentChange();
}

void SampleFlattenCrossfadeCommand::Undo()
{
    SampleCommand::Undo();
    loop_->crossfadeEnabled = true;
}
} // namespace vyr
