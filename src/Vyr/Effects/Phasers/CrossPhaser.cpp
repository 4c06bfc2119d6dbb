/*
 * Runs a six-stage phaser in which each channel has its own sweep, set apart from the others by an
 * equal part of the cycle. Prepare sizes the channel records and sets the starting phases. Each
 * block then passes one common rate to the LFOs, which keeps those distances, and either filters
 * the audio or, when idle, only moves the phases on.
 */
#include "Vyr/Effects/Phasers/CrossPhaser.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
OlderPhaserIds crossPhaserIds;
std::once_flag crossPhaserRegistered;
} // namespace

ElementState* CrossPhaserState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // The copied state has no records and no pool. Without this line Prepare would take the
    // clone's records from the heap.
    if (clone != nullptr)
        clone->channels.UseVoicePool(&pool);
    return clone;
}

void CrossPhaserState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    const std::size_t count =
        channels.Resize(static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)), CrossPhaserChannel{});
    for (std::size_t i = 0; i < count; ++i)
    {
        dsp::LFOHelper& lfo = channels[i].lfo;
        lfo.table.SetShared(0);
        lfo.SetSampleRate(sampleRate);
        lfo.SetFrequency(speed);
        // A full cycle is 2^32, so two channels start at 0 and 2147483648. As i is below count,
        // the share stays below 2^32 and fits the 32-bit phase.
        const float share = static_cast<float>(i) * 4294967296.0f / static_cast<float>(count);
        lfo.phase = static_cast<std::uint32_t>(static_cast<std::uint64_t>(share));
    }
}

void CrossPhaser::RegisterParameters()
{
    std::call_once(crossPhaserRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       crossPhaserIds = RegisterOlderPhaserParameters("CrossPhaser");
                   });
}

const OlderPhaserIds& CrossPhaser::GetIds() noexcept
{
    return crossPhaserIds;
}

// The comma expression registers the parameters before the ids reach the base class, which is
// built ahead of this constructor's body.
CrossPhaser::CrossPhaser(const String& elementName)
    : OlderPhaserEffect("CrossPhaser", elementName, (RegisterParameters(), crossPhaserIds))
{
    SetDisplayType("Cross Phaser");
}

std::size_t CrossPhaser::UpdateRate(RenderContext& context, CrossPhaserState& state)
{
    const float rate = UpdateTempo(context, state.speed);
    // The record count is 0 if the arena refused the memory; the loops then do nothing and the
    // audio passes unchanged.
    const auto count = std::min<std::size_t>(state.channels.size(), GetChannelCount());
    for (std::size_t c = 0; c < count; ++c)
        state.channels[c].lfo.SetFrequency(rate);
    return count;
}

void CrossPhaser::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    auto& state = static_cast<CrossPhaserState&>(base);
    const std::size_t count = UpdateRate(context, state);
    // Frequencies become fractions of half the sample rate: at 48000 Hz, 1200 Hz turns into 0.05.
    const float scale = 1.0f / (GetSampleRate() * 0.5f);
    const float lo = SixStageFrequency(state.minFreq) * scale;
    const float hi = SixStageFrequency(state.maxFreq) * scale;
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    float* w = context.GetScratchPool().AllocateArray<float>(frames);
    if (w == nullptr)
        return;
    const float feedback = SixStageFeedback(state.feedback);
    const float depth = HeldInRange(state.depth, 0.0f, 1.0f);
    for (std::size_t c = 0; c < count; ++c)
    {
        // The one scratch buffer serves all channels in turn, so each sweep has to be used by its
        // chain before the next overwrites it.
        SixStageSweep(state.channels[c].lfo, lo, hi, w, frames);
        RunSixStageChain(state.channels[c].chain, channels[c], w, frames, feedback, depth);
    }
}

void CrossPhaser::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<CrossPhaserState&>(base);
    const std::size_t count = UpdateRate(context, state);
    // Covers the whole block in one step, so the sweep resumes where the elapsed time puts it.
    for (std::size_t c = 0; c < count; ++c)
        state.channels[c].lfo.phase += state.channels[c].lfo.increment * frames;
}
} // namespace vyr
