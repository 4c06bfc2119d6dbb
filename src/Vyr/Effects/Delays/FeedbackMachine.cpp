/*
 * Runs the chains of an effect rack inside a delay loop, so that each repeat is processed again.
 * Prepare gives a state one line per output channel and sets lineCount last, which is what Process
 * checks before it plays. Process works in short sub-blocks: read the lines, run the chains on the
 * result, mix the output, then write input plus feedback back. That order holds because LoopDelay
 * never returns less than a full sub-block. The element owns the bus for the delayed signal and
 * reserves voice memory again when its setup or parent changes.
 */
#include "Vyr/Effects/Delays/FeedbackMachine.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Shared by all FeedbackMachine elements; the ids are 0 until RegisterParameters has run.
struct FeedbackMachineIds
{
    ParameterId delayTime = 0;
    ParameterId feedback = 0;
    ParameterId mix = 0;
};
FeedbackMachineIds machineIds;
std::once_flag machineRegistered;

// Follows the largest sub-block Process can run: a block size of 512 gives 2 * 64 = 128 samples, a
// block size of 32 gives 64.
std::uint64_t LoopGuard(std::uint32_t maxBlockSize) noexcept
{
    return 2 * std::min<std::uint64_t>(maxBlockSize, FeedbackMachine::kLoopBlock);
}

// Rounded up so that the full time fits at fractional products too; 48000 Hz gives 240000 samples.
std::uint64_t LoopMaxDelay(float sampleRate) noexcept
{
    return static_cast<std::uint64_t>(std::ceil(FeedbackMachine::kMaxSeconds * sampleRate));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

FeedbackMachineState::FeedbackMachineState(const FeedbackMachineState& other) noexcept
    : ProcessingElementState(other), feedback(other.feedback), mix(other.mix), delayTime(other.delayTime),
      interpolation(other.interpolation), delayRamps(other.delayRamps), feedbackRamp(other.feedbackRamp),
      dryRamp(other.dryRamp), wetRamp(other.wetRamp)
{
}

// A copy has the ramps but a lineCount of 0, so Process passes its audio unchanged until Prepare
// has given it lines.
ElementState* FeedbackMachineState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void FeedbackMachineState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<FeedbackMachine*>(GetOwner());
    // Zero marks the state as not playable, and each early exit below leaves it so.
    lineCount = 0;
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 0, kMaxLines);
    // LineFloats uses the same guard and maximum delay that Attach gets below, so each channel's
    // share of the block fits its line exactly.
    const std::uint64_t floats = FeedbackMachine::LineFloats(maxBlockSize, sampleRate);
    float* block = memory.Take(static_cast<std::size_t>(floats) * static_cast<std::size_t>(channels));
    if (block == nullptr)
        return;
    for (std::int32_t c = 0; c < channels; ++c)
    {
        dsp::PhantomDelay& line = lines[static_cast<std::size_t>(c)];
        line.Attach(block + static_cast<std::size_t>(c) * floats, LoopGuard(maxBlockSize),
                    LoopMaxDelay(sampleRate));
        // The interpolation mode is handed over here, so a change to the state's value reaches the
        // lines at the next Prepare.
        line.interpolation = interpolation;
    }
    lineCount = channels;
    // Square roots keep the squared gains adding up to 1: a mix of 0.5 gives about 0.707 for both,
    // a mix of 0 gives dry 1 and wet 0. Process uses the same formula, so playback starts without
    // a glide.
    const float m = HeldInRange(mix, 0.0f, 1.0f);
    feedbackRamp.SetImmediate(feedback);
    dryRamp.SetImmediate(std::sqrt(1.0f - m));
    wetRamp.SetImmediate(std::sqrt(m));
    for (std::int32_t c = 0; c < channels; ++c)
        delayRamps[static_cast<std::size_t>(c)].SetImmediate(delayTime * sampleRate);
}

void FeedbackMachineState::Reset()
{
    // Lines from lineCount on have no memory attached and must not be touched.
    for (std::int32_t c = 0; c < lineCount; ++c)
        lines[static_cast<std::size_t>(c)].Clear();
}

// ---- Element ----------------------------------------------------------------------------------------------

void FeedbackMachine::RegisterParameters()
{
    std::call_once(machineRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       // The time is described by hand because it needs a logarithmic mapper. Its
                       // top of 1 second is below the lines' five, so modulation can go beyond the
                       // parameter's range.
                       ParameterDescription<float> time("DelayTime", ParameterRange{0.002f, 1.0f},
                                                        ParameterUnit::Seconds, nullptr, 0.005f);
                       time.SetLogMapper(ParameterRange{0.002f, 1.0f}, 0.01f);
                       time.displayName = "Delay Time";
                       time.ownerType = "FeedbackMachine";
                       time.smoothed = false;
                       machineIds.delayTime = ParameterRegistry::Instance().Register(time);
                       machineIds.feedback =
                           RegisterDelayFloat("FeedbackMachine", "Feedback", "Feedback", {0.0f, 1.0f}, 0.5f,
                                              ParameterUnit::PercentNormalized);
                       machineIds.mix = RegisterDelayFloat("FeedbackMachine", "Mix", "Mix", {0.0f, 1.0f},
                                                           0.5f, ParameterUnit::PercentNormalized);
                   });
}

ParameterId FeedbackMachine::GetDelayTimeId() noexcept
{
    return machineIds.delayTime;
}
ParameterId FeedbackMachine::GetFeedbackId() noexcept
{
    return machineIds.feedback;
}
ParameterId FeedbackMachine::GetMixId() noexcept
{
    return machineIds.mix;
}

FeedbackMachine::FeedbackMachine(const String& typeName, const String& elementName)
    : EffectRack(typeName, elementName)
{
    RegisterParameters();
    SetStates(new FeedbackMachineState(this), new FeedbackMachineState(this));
    SetDisplayType("Feedback Machine");
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        machineIds.feedback, this, &FeedbackMachine::GetFeedback, &FeedbackMachine::SetFeedback));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        machineIds.delayTime, this, &FeedbackMachine::GetDelayTime, &FeedbackMachine::SetDelayTime));
    infos.push_back(std::make_unique<ParameterInfo<float>>(machineIds.mix, this, &FeedbackMachine::GetMix,
                                                           &FeedbackMachine::SetMix));
    AddParameterInfos(std::move(infos));
    // This list sets the generic numbers, not the order of the infos above, which starts with
    // feedback.
    SetGenericIdTable({machineIds.delayTime, machineIds.feedback, machineIds.mix});
}

// Defined here, where Bus.h is included, so that the unique_ptr deletes a complete Bus.
FeedbackMachine::~FeedbackMachine() = default;

std::uint64_t FeedbackMachine::LineFloats(std::uint32_t maxBlockSize, float sampleRate) noexcept
{
    return dsp::PhantomDelay::FloatsFor(LoopGuard(maxBlockSize), LoopMaxDelay(sampleRate));
}

// At 48000 Hz, 0.005 seconds are 240 samples, while 0.001 seconds would be 48 and are raised to
// 64. The lower bound lets a sub-block be read before it is written: with a shorter delay the read
// would need samples that do not exist yet.
double FeedbackMachine::LoopDelay(float delayTime, std::uint64_t maxDelay) const noexcept
{
    const float samples = delayTime * GetSampleRate();
    return HeldInRange(samples, static_cast<float>(kLoopBlock), static_cast<float>(maxDelay));
}

// Other buses do not affect the loop. Taking bus 0 away also drops the delayed bus, and Process
// then returns early.
void FeedbackMachine::SetOutputBus(unsigned index, Bus* bus)
{
    EffectRack::SetOutputBus(index, bus);
    if (index != 0)
        return;
    delayed.reset(bus != nullptr ? new Bus(bus->GetLayout(), GetMaxBlockSize()) : nullptr);
}

// The base class goes first; the delayed bus then follows the current maximum block size, and the
// memory request is renewed because line sizes depend on block size and rate.
void FeedbackMachine::PrepareSecondState()
{
    EffectRack::PrepareSecondState();
    if (delayed != nullptr && GetChainSumBus() != nullptr)
        delayed->SetNumFrames(GetMaxBlockSize());
    ReserveVoiceMemory();
}

// The request is made with the keygroup the element sits in, so it has to be made again after a
// move.
void FeedbackMachine::SetParent(Element* newParent)
{
    EffectRack::SetParent(newParent);
    ReserveVoiceMemory();
}

void FeedbackMachine::ReserveVoiceMemory()
{
    // At least two channels are reserved, while Prepare clamps from 0. A mono bus therefore
    // reserves two lines and takes one, and the reservation is never below the need.
    const auto channels =
        static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 2, FeedbackMachineState::kMaxLines));
    voiceMemory.ReserveInKeygroupOf(
        *this, channels * LineFloats(GetMaxBlockSize(), GetSampleRate()) * sizeof(float) + 64);
}

// Feedback may reach 1 and the chains may add gain, so no point can be given at which the loop has
// died away.
std::int32_t FeedbackMachine::GetTailLength(RenderContext&)
{
    return -1;
}

void FeedbackMachine::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                              float* const* channels, bool&)
{
    auto& state = static_cast<FeedbackMachineState&>(base);
    Bus* input = GetChainInputBus();
    Bus* sum = GetChainSumBus();
    if (state.lineCount == 0 || input == nullptr || sum == nullptr || delayed == nullptr)
        return;
    // Lines exist for the channels at Prepare; a bus that gained channels since passes the others unchanged.
    const std::uint32_t n = std::min({static_cast<std::uint32_t>(state.lineCount), GetChannelCount(),
                                      static_cast<std::uint32_t>(input->GetNumChannels()),
                                      static_cast<std::uint32_t>(delayed->GetNumChannels())});
    // Everything is allocated before the first channel is written, so a failure leaves the input
    // intact. The buses hold one sub-block, which each pass of the loop reuses.
    MemoryPool& pool = context.GetScratchPool();
    const MemoryPool::ScopedPosition scope(pool);
    float* fb = pool.AllocateArray<float>(kLoopBlock);
    float* dry = pool.AllocateArray<float>(kLoopBlock);
    float* wet = pool.AllocateArray<float>(kLoopBlock);
    const auto busFrames = static_cast<int>(std::min<std::uint32_t>(frames, kLoopBlock));
    if (fb == nullptr || dry == nullptr || wet == nullptr || !input->Allocate(&pool, busFrames) ||
        !sum->Allocate(&pool, busFrames) || !delayed->Allocate(&pool, busFrames))
        return;
    float* const* x = input->GetWritePointers();
    float* const* y = sum->GetWritePointers();
    float* const* d = delayed->GetWritePointers();
    if (x == nullptr || y == nullptr || d == nullptr)
        return;

    const float rate = GetSampleRate();
    // A tenth of a second, 4800 samples at 48000 Hz.
    const auto rampLength = static_cast<int>(0.1f * rate);
    const float m = HeldInRange(state.mix, 0.0f, 1.0f);
    const float gd = std::sqrt(1.0f - m);
    const float gw = std::sqrt(m);
    const auto target = static_cast<float>(LoopDelay(state.delayTime, state.lines[0].GetMaxDelay()));
    // The loop moves the context's offset for the chains; the caller must get back the value it
    // passed in.
    const std::uint64_t entryOffset = context.GetSubBlockOffset();
    for (std::uint32_t offset = 0; offset < frames; offset += kLoopBlock)
    {
        // The last piece may be shorter: 150 frames run as 64, 64 and 22.
        const std::uint32_t len = std::min(frames - offset, kLoopBlock);
        // The gains are rendered once per sub-block and shared by all channels, so the channels
        // stay in step.
        state.feedbackRamp.SetTarget(rampLength, HeldInRange(state.feedback, 0.0f, 1.0f));
        state.feedbackRamp.Render(fb, len);
        state.dryRamp.SetTarget(rampLength, gd);
        state.dryRamp.Render(dry, len);
        state.wetRamp.SetTarget(rampLength, gw);
        state.wetRamp.Render(wet, len);
        for (std::uint32_t c = 0; c < n; ++c)
        {
            LinearRamp& ramp = state.delayRamps[c];
            // A ramp at 0 has no delay to glide from and jumps. Otherwise the glide lasts at least
            // the distance plus one sample: from 240 to 24000 takes 23761 samples, not 4800. The
            // delay so changes by less than one sample per sample, and the read position never
            // runs backwards.
            const float v = ramp.GetValue();
            if (v == 0.0f)
                ramp.SetImmediate(target);
            else if (v != target)
                ramp.SetTarget(std::max(static_cast<int>(std::fabs(v - target) + 1.0f), rampLength), target);
            const float start = ramp.GetValue();
            const float end = ramp.Advance(static_cast<int>(len));
            state.lines[c].Read(d[c], len, start, end);
            // The chains add into the sum bus, so it has to start each sub-block at zero.
            VecZero(len, y[c]);
        }
        // The chains run in parallel: each gets a fresh copy of the delayed signal, because the
        // one before may have changed the input bus. With no chains the sum stays zero and just
        // the dry signal is heard.
        for (std::size_t i = 0; i < GetNumChains(); ++i)
        {
            for (std::uint32_t c = 0; c < n; ++c)
                VecCopy(len, d[c], x[c]);
            GetChain(i)->Process(context, len);
        }
        for (std::uint32_t c = 0; c < n; ++c)
        {
            float* io = channels[c] + offset;
            // The input is saved before the dry gain is applied, since the loop needs it at full
            // level. With input 0.5, sum 0.8 and both mix gains 0.707, the output is about 0.92;
            // with feedback 0.5 the line gets 0.5 + 0.4 = 0.9.
            VecCopy(len, io, x[c]);
            VecMulInPlace(len, dry, io);
            VecAddProduct(len, y[c], wet, io);
            VecAddProduct(len, y[c], fb, x[c]);
            // Chains with gain could make the loop grow with each pass; the clamp bounds what is
            // stored.
            for (std::uint32_t j = 0; j < len; ++j)
                x[c][j] = HeldInRange(x[c][j], -2.0f, 2.0f);
            state.lines[c].Write(x[c], len);
            state.lines[c].Advance(len);
        }
        // Moved after all chains have run, so that each of them sees the same offset for this
        // sub-block.
        context.AdvanceSubBlock(len);
    }
    context.SetSubBlockOffset(entryOffset);
}
} // namespace vyr
