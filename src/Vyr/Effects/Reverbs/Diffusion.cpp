/*
 * Diffuses up to four channels of a bus by running each through its own chain of four all-pass
 * delays in series, then blends the result with the dry signal. Prepare takes one block of memory
 * sized for the longest start time and cuts it into stages; Rebuild then sets lengths and
 * coefficient from the current values. The stages hold their own copies of these, so the setters
 * store a value in the state first and then push it on. Process works in place on the channel
 * buffers.
 */
#include "Vyr/Effects/Reverbs/Diffusion.h"

#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace vyr
{
namespace
{
constexpr float kMinStart = 0.1f;
constexpr float kMaxStart = 20.0f;
constexpr std::size_t kChunk = 256;
// pi, pi^2 and pi^3: each stage is the previous one times pi.
constexpr double kStageFactors[DiffusionState::kStages] = {1.0, 3.141592653589793, 9.869604401089358,
                                                           31.00627668029981};
// Offsets by chain count, so that the chains of one bus never line up.
constexpr std::size_t kOffsets[DiffusionState::kMaxChains][DiffusionState::kMaxChains][DiffusionState::kStages] = {
    {{0, 0, 0, 0}},
    {{0, 23, 0, 23}, {23, 0, 23, 0}},
    {{0, 23, 0, 11}, {11, 0, 11, 23}, {23, 11, 23, 0}},
    {{0, 23, 11, 37}, {23, 0, 37, 11}, {11, 37, 0, 23}, {37, 11, 23, 0}}};
// Has to be at least the largest entry of kOffsets, because the stage capacities are computed from
// it and not from the table.
constexpr std::size_t kLargestOffset = 37;

ParameterId diffusionId = 0;
ParameterId diffusionStartId = 0;
ParameterId mixId = 0;
std::once_flag diffusionRegistered;

std::size_t BaseLength(float sampleRate, float startMs, std::size_t stage) noexcept
{
    const float d = sampleRate * 0.001f * startMs;
    // Rounds to the nearest sample. At 48000 Hz and 5 ms, d is 240 and the four stages get 240,
    // 754, 2369 and 7442 samples.
    return static_cast<std::size_t>(std::floor(kStageFactors[stage] * static_cast<double>(d) + 0.5));
}

ParameterDescription<float> Described(const char* name, const char* display, ParameterRange range, float value,
                                      ParameterUnit unit, const char* help)
{
    ParameterDescription<float> d(name, range, unit, nullptr, value);
    d.displayName = display;
    d.ownerType = "Diffusion";
    d.helpText = help;
    return d;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

DiffusionState::DiffusionState(const DiffusionState& other) noexcept
    : ProcessingElementState(other), sampleRate(other.sampleRate), channelCount(other.channelCount),
      maxBlockSize(other.maxBlockSize), diffusion(other.diffusion), diffusionStart(other.diffusionStart),
      mix(other.mix)
{
}

ElementState* DiffusionState::Clone(MemoryPool& pool) const
{
    auto* clone = StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
    // The copied channel count gives way to that of the clone's own output bus. A negative count
    // becomes 0 first, since casting it to size_t would give a huge number.
    if (clone != nullptr)
        clone->channelCount = static_cast<std::size_t>(std::max(clone->GetOutputNumChannels(0), 0));
    return clone;
}

std::size_t DiffusionState::MemoryFloats(std::size_t chainCount, float rate) noexcept
{
    // Has to add up the same capacities that Prepare hands out, or the last stage would run past
    // the block. At 48000 Hz one chain needs 960 + 3016 + 9475 + 29766 samples plus 4 x 38, which
    // is 43369 floats.
    std::size_t perChain = 0;
    for (std::size_t j = 0; j < kStages; ++j)
        perChain += BaseLength(rate, kMaxStart, j) + kLargestOffset + 1;
    return perChain * std::min(chainCount, kMaxChains);
}

void DiffusionState::Prepare(std::uint32_t maxBlock, float rate)
{
    ProcessingElementState::Prepare(maxBlock, rate);
    channelCount = static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0));
    sampleRate = rate;
    maxBlockSize = maxBlock;
    const std::size_t wanted = std::min(channelCount, kMaxChains);
    float* room = wanted > 0 ? memory.Take(MemoryFloats(wanted, rate)) : nullptr;
    // Without memory the state runs with no chains: Process diffuses nothing and GetTailLength
    // answers -1.
    chainCount = room != nullptr ? wanted : 0;
    for (std::size_t i = 0; i < chainCount; ++i)
        for (std::size_t j = 0; j < kStages; ++j)
        {
            const std::size_t capacity = BaseLength(rate, kMaxStart, j) + kLargestOffset + 1;
            chains[i][j].Attach(room, capacity);
            room += capacity;
        }
    // Has to be set before Rebuild, which returns at once on an unprepared state.
    prepared = true;
    Rebuild();
}

void DiffusionState::Reset()
{
    for (std::size_t i = 0; i < chainCount; ++i)
        for (DiffusionDsp& stage : chains[i])
            stage.Clear();
}

std::size_t DiffusionState::StageLength(std::size_t chain, std::size_t stage) const noexcept
{
    const float start = HeldInRange(diffusionStart, kMinStart, kMaxStart);
    // Needs a chainCount of at least 1, which the loops in Rebuild ensure. With two chains at
    // 48000 Hz and 5 ms, stage 1 is 754 + 23 = 777 samples long in chain 0 and 754 in chain 1.
    return BaseLength(sampleRate, start, stage) + kOffsets[chainCount - 1][chain][stage];
}

void DiffusionState::Rebuild() noexcept
{
    // Before Prepare the stages have no memory; a start time set that early is only stored and
    // takes effect when Prepare calls this.
    if (!prepared)
        return;
    for (std::size_t i = 0; i < chainCount; ++i)
        for (std::size_t j = 0; j < kStages; ++j)
            chains[i][j].SetLength(StageLength(i, j));
    ApplyCoefficient();
}

void DiffusionState::ApplyCoefficient() noexcept
{
    const float g = HeldInRange(diffusion, 0.0f, 1.0f);
    for (std::size_t i = 0; i < chainCount; ++i)
        for (DiffusionDsp& stage : chains[i])
            stage.coefficient = g;
}

std::size_t DiffusionState::ServedChannel(std::size_t chain) const noexcept
{
    if (chain < 2)
        return chain;
    // On some wider buses chains 2 and 3 skip channels: with 5 channels they serve 3 and 4, with 6
    // or 8 they serve 4 and 5, with 12 they serve 5 and 6. Skipped channels get no chain.
    switch (channelCount)
    {
    case 5:
        return chain + 1;
    case 6:
    case 8:
        return chain + 2;
    case 12:
        return chain + 3;
    default:
        return chain;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Diffusion::RegisterParameters()
{
    std::call_once(diffusionRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       auto amount = Described("Diffusion", "Diffusion", {0.0f, 1.0f}, 0.618f,
                                               ParameterUnit::PercentNormalized, "Amount of diffusion applied");
                       diffusionId = registry.Register(amount);
                       auto start = Described("DiffusionStart", "Diffusion start", {kMinStart, kMaxStart}, 5.0f,
                                              ParameterUnit::MilliSeconds, "Time before diffusion starts");
                       start.SetLogMapper({kMinStart, kMaxStart}, 0.0f);
                       diffusionStartId = registry.Register(start);
                       auto mix = Described("Mix", "Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized,
                                            "Dry/wet mix balance");
                       mixId = registry.Register(mix);
                   });
}

ParameterId Diffusion::GetDiffusionId() noexcept { return diffusionId; }
ParameterId Diffusion::GetDiffusionStartId() noexcept { return diffusionStartId; }
ParameterId Diffusion::GetMixId() noexcept { return mixId; }

Diffusion::Diffusion(const String& elementName) : BasicProcessingElement("Diffusion", elementName)
{
    // The ids have to exist before the infos below are built from them; calls after the first do
    // nothing.
    RegisterParameters();
    SetDisplayType("Diffusion");
    SetStates(new DiffusionState(this), new DiffusionState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(diffusionId, this, &Diffusion::GetDiffusion,
                                                           &Diffusion::SetDiffusion));
    infos.push_back(std::make_unique<ParameterInfo<float>>(diffusionStartId, this, &Diffusion::GetDiffusionStart,
                                                           &Diffusion::SetDiffusionStart));
    infos.push_back(std::make_unique<ParameterInfo<float>>(mixId, this, &Diffusion::GetMix, &Diffusion::SetMix));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({diffusionId, diffusionStartId, mixId});
}

void Diffusion::SetDiffusion(DiffusionState* s, float v)
{
    s->diffusion = v;
    // Only the coefficient changes, so the delay lines keep ringing through the move.
    s->ApplyCoefficient();
    InvalidateTail();
}

void Diffusion::SetDiffusionStart(DiffusionState* s, float v)
{
    s->diffusionStart = v;
    // New lengths clear the delay memory, so unlike a coefficient change this cuts a ringing tail.
    s->Rebuild();
    InvalidateTail();
}

std::int32_t Diffusion::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<DiffusionState*>(context.GetElementState(*this));
    if (state == nullptr || !state->prepared || state->chainCount == 0)
        return -1;
    double sum = 0.0;
    for (const DiffusionDsp& stage : state->chains[0])
    {
        const double g = std::fabs(static_cast<double>(stage.coefficient));
        if (g > 0.99)
            return -1;
        // Each pass scales a stage by g, so 100 dB takes 5 / -log10(g) passes. With g = 0.618 and
        // 240 samples that is about 5741 samples; g = 0 makes the logarithm infinite and the term
        // 0.
        sum += 5.0 * static_cast<double>(stage.GetLength()) / -std::log10(g);
    }
    // Written as a negation so that a NaN sum ends here too.
    if (!(sum >= 0.0))
        return -1;
    return static_cast<std::int32_t>(std::min(sum, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

void Diffusion::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames, float* const* channels,
                        bool& silent)
{
    auto& state = static_cast<DiffusionState&>(base);
    const float m = HeldInRange(state.mix, 0.0f, 1.0f);
    // Square roots keep the sum of the squared gains at 1: a mix of 0.5 gives about 0.707 for
    // both.
    const float dry = std::sqrt(1.0f - m);
    const float wet = std::sqrt(m);
    // The smaller count holds if the bus has changed width since the state was prepared.
    const auto n = std::min(state.channelCount, static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)));
    const std::size_t chains = std::min(state.chainCount, n);
    // Per channel and in chunks: the stages run in order over the channel, so chunking changes nothing, and the
    // dry copy stays on the stack.
    float dryCopy[kChunk];
    for (std::size_t c = 0; c < n; ++c)
    {
        DiffusionState::Chain* chain = nullptr;
        for (std::size_t i = 0; i < chains; ++i)
            if (state.ServedChannel(i) == c)
                chain = &state.chains[i];
        for (std::uint32_t done = 0; done < frames; done += kChunk)
        {
            float* x = channels[c] + done;
            const std::size_t count = std::min<std::size_t>(kChunk, frames - done);
            // At full mix dry is 0, and both the copy and the blend are skipped.
            if (dry > 0.0f)
                VecCopy(count, x, dryCopy);
            if (chain != nullptr)
                for (DiffusionDsp& stage : *chain)
                    stage.Process(x, count);
            if (dry > 0.0f)
                VecBlend(count, dryCopy, x, dry, wet);
        }
    }
    // The stages can still ring after the input has gone quiet, so the block is not reported as
    // silent.
    silent = false;
}

void Diffusion::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void Diffusion::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void Diffusion::ReserveVoiceMemory()
{
    // Asks for two chains even on a mono bus, while MemoryFloats caps the upper end at four.
    // Stereo at 48000 Hz gives 2 x 43369 floats of 4 bytes + 64 = 347016 bytes.
    const auto channels = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 2, 16));
    voiceMemory.ReserveInKeygroupOf(*this, DiffusionState::MemoryFloats(channels, GetSampleRate()) * sizeof(float) + 64);
}
} // namespace vyr
