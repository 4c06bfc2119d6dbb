/*
 * Runs the older phaser block by block: the tempo sets the LFO rate, one scratch buffer takes the
 * swept frequency, and each channel's chain reads that same buffer. LFO and chains live in the
 * state, whose Prepare makes the chains, while the tempo sync belongs to the element.
 */
#include "Vyr/Effects/Phasers/Phaser.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
OlderPhaserIds phaserIds;
std::once_flag phaserRegistered;
} // namespace

PhaserState::PhaserState(Element* owner) noexcept : ProcessingElementState(owner)
{
    lfo.SetFrequency(speed);
}

ElementState* PhaserState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // The copy must draw its chains from its own voice's pool; a null clone goes back to the
    // caller as it is.
    if (clone != nullptr)
        clone->chains.UseVoicePool(&pool);
    return clone;
}

void PhaserState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    lfo.SetSampleRate(sampleRate);
    chains.Resize(static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)), SixStageChain{});
}

void Phaser::RegisterParameters()
{
    std::call_once(phaserRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       phaserIds = RegisterOlderPhaserParameters("Phaser");
                   });
}

const OlderPhaserIds& Phaser::GetIds() noexcept
{
    return phaserIds;
}

// The comma expression registers first, because the base constructor already builds its parameter
// infos from these ids.
Phaser::Phaser(const String& elementName)
    : OlderPhaserEffect("Phaser", elementName, (RegisterParameters(), phaserIds))
{
}

void Phaser::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool&)
{
    auto& state = static_cast<PhaserState&>(base);
    state.lfo.SetFrequency(UpdateTempo(context, state.speed));
    // Frequencies become fractions of half the sample rate: at 48 kHz, 400 Hz is 400 / 24000 =
    // 0.0167.
    const float scale = 1.0f / (GetSampleRate() * 0.5f);
    const float lo = SixStageFrequency(state.minFreq) * scale;
    const float hi = SixStageFrequency(state.maxFreq) * scale;
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    float* w = context.GetScratchPool().AllocateArray<float>(frames);
    // Without scratch memory the block leaves the channels as they came in.
    if (w == nullptr)
        return;
    // One sweep for every channel.
    SixStageSweep(state.lfo, lo, hi, w, frames);
    const float feedback = SixStageFeedback(state.feedback);
    const float depth = HeldInRange(state.depth, 0.0f, 1.0f);
    const auto count = std::min<std::size_t>(state.chains.size(), GetChannelCount());
    for (std::size_t c = 0; c < count; ++c)
        RunSixStageChain(state.chains[c], channels[c], w, frames, feedback, depth);
}

void Phaser::ProcessIdle(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& state = static_cast<PhaserState&>(base);
    state.lfo.SetFrequency(UpdateTempo(context, state.speed));
    // Moves the phase on by the whole block at once, so the sweep resumes where it would have
    // been.
    state.lfo.phase += state.lfo.increment * frames;
}
} // namespace vyr
