#include "Vyr/Effects/Dynamics/Swell.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
ParameterId swellRiseTimeId = 0;
std::once_flag swellRegistered;

constexpr double kSwellLn3 = 1.0986122886681098;
/** The level floor, -60 dB. */
constexpr float kSwellLevelFloor = 0.001f;
constexpr float kSwellFloorDb = -60.0f;
/** A rise of this many dB takes RiseTime. */
constexpr float kSwellRiseDb = 60.0f;
constexpr float kSwellFallDbPerSample = 100.0f;

/** 10 ms of samples in single precision, as the window and the delay are derived from it. */
float SwellTenMs(float rate) noexcept
{
    return 0.01f * rate;
}

/** The sliding maximum's window: 10 ms rounded, then the even number at or below it (at least 2). */
std::size_t SwellWindow(float rate) noexcept
{
    const float x = SwellTenMs(rate);
    const auto rounded = x > 0.0f ? static_cast<std::size_t>(std::floor(x + 0.5f)) : 0;
    return std::max<std::size_t>(rounded & ~std::size_t{1}, 2);
}

/** The delay of the audio: 10 ms in whole samples. */
std::uint64_t SwellDelay(float rate) noexcept
{
    const double x = SwellTenMs(rate);
    return x > 0.0 ? static_cast<std::uint64_t>(std::floor(x + 0.5)) : 0;
}

/** The longest delay a line holds: 20 ms. */
std::uint64_t SwellLineLength(float rate) noexcept
{
    return rate > 0.0f ? static_cast<std::uint64_t>(std::ceil(0.02 * rate)) : 0;
}

std::size_t SwellLineCount(std::int32_t channels) noexcept
{
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(channels, 0)), SwellState::kMaxLines);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* SwellState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void SwellState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    const std::size_t count = SwellLineCount(GetOutputNumChannels(0));
    const std::size_t entries = SwellWindow(sampleRate);
    const std::uint64_t lineFloats = dsp::PhantomDelay::FloatsFor(maxBlockSize, SwellLineLength(sampleRate));
    const std::size_t floats = entries + count * lineFloats;
    WindowMaximum::Entry* entryMemory = StateMemory(voicePool, heapEntries, entries);
    float* floatMemory = StateMemory(voicePool, heapFloats, floats);
    lineCount = 0;
    // A refused request leaves the state without a level path or lines: its voice passes the signal
    // unchanged.
    if (entryMemory == nullptr || floatMemory == nullptr || !(sampleRate > 0.0f))
        return;
    PrepareLevelPath(sampleRate, entryMemory, floatMemory);
    float* lineMemory = floatMemory + entries;
    for (std::size_t c = 0; c < count; ++c)
    {
        lines[c].interpolation = 0;
        lines[c].Attach(lineMemory + c * lineFloats, maxBlockSize, SwellLineLength(sampleRate), true);
    }
    lineCount = count;
    lineBlock = maxBlockSize;
}

void SwellState::PrepareLevelPath(float sampleRate, WindowMaximum::Entry* entries,
                                  float* averageMemory) noexcept
{
    window = SwellWindow(sampleRate);
    maximum.Attach(entries, window);
    averages[0].Attach(averageMemory, window / 2);
    averages[1].Attach(averageMemory + window / 2, window / 2);
    for (MovingAverage& average : averages)
        average.Resize(window / 2);
    const double x = SwellTenMs(sampleRate);
    fallingCoefficient = x > 0.0 ? static_cast<float>(std::exp(-kSwellLn3 / x)) : 0.0f;
    fallLimit = kSwellFallDbPerSample;
    ResetLevelPath();
}

void SwellState::ResetLevelPath() noexcept
{
    // The path starts at the floor, as after silence: a level of 0 dB would let the first sound after a
    // reset through unfaded, and so every voice's attack in a keygroup, whose states start reset.
    maximum.Reset();
    for (MovingAverage& average : averages)
    {
        average.Reset();
        std::array<float, 32> floor{};
        for (std::size_t done = 0; done < average.GetLength(); done += floor.size())
        {
            floor.fill(kSwellFloorDb);
            average.Process(floor.data(), std::min(floor.size(), average.GetLength() - done));
        }
    }
    smoothed.fill(kSwellFloorDb);
    slewed = kSwellFloorDb;
}

void SwellState::Reset()
{
    ResetLevelPath();
    for (std::size_t c = 0; c < lineCount; ++c)
        lines[c].Clear();
}

void SwellState::ComputeGains(float* values, float* work, std::size_t n) noexcept
{
    // 20 log10(x) as 20 log10(2) log2(x): the base-2 logarithm is the cheaper one.
    for (std::size_t i = 0; i < n; ++i)
        values[i] = 6.0205999f * std::log2(values[i]);
    maximum.Process(values, n);
    for (float& state : smoothed)
        for (std::size_t i = 0; i < n; ++i)
        {
            const float level = values[i];
            state = level >= state ? level : level + (state - level) * fallingCoefficient;
            values[i] = state;
        }
    for (MovingAverage& average : averages)
        average.Process(values, n);
    for (std::size_t i = 0; i < n; ++i)
    {
        float d = values[i] - slewed;
        d = d >= 0.0f ? std::min(d, riseLimit) : std::max(d, -fallLimit);
        slewed += d;
        work[i] = slewed;
    }
    // 10^(0.05 d) as exp(d ln 10 / 20); a level at or below its limit (the usual case) has gain 1.
    for (std::size_t i = 0; i < n; ++i)
    {
        const float below = work[i] - values[i];
        values[i] = below < 0.0f ? std::exp(below * 0.115129255f) : 1.0f;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Swell::RegisterParameters()
{
    std::call_once(swellRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       const ParameterRange range{0.05f, 4.0f};
                       ParameterDescription<float> rise("RiseTime", range, ParameterUnit::Seconds, nullptr,
                                                        0.2f);
                       rise.SetLogMapper(range, 0.0f);
                       rise.displayName = "Rise Time";
                       rise.helpText = "Controls the rising time of the signal attack fade-in effect";
                       rise.ownerType = "Swell";
                       swellRiseTimeId = ParameterRegistry::Instance().Register(rise);
                   });
}

ParameterId Swell::GetRiseTimeId() noexcept
{
    return swellRiseTimeId;
}

std::size_t Swell::StateBytes(std::int32_t channels, std::uint32_t maxBlockSize, float sampleRate) noexcept
{
    const std::size_t entries = SwellWindow(sampleRate);
    const std::uint64_t lineFloats = dsp::PhantomDelay::FloatsFor(maxBlockSize, SwellLineLength(sampleRate));
    // With room for the arena's rounding of each of the two requests.
    return entries * sizeof(WindowMaximum::Entry) +
           (entries + SwellLineCount(channels) * lineFloats) * sizeof(float) + 64;
}

Swell::Swell(const String& elementName) : ProcessingElement("Swell", elementName)
{
    RegisterParameters();
    SetStates(new SwellState(this), new SwellState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(swellRiseTimeId, this, &Swell::GetRiseTime,
                                                           &Swell::SetRiseTime));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({swellRiseTimeId});
    // The rise limit follows RiseTime once per call: with RiseTime constant over a block, one call of any
    // length gives the samples the sub-blocks would (the lines hold a block of the prepared size).
    SetRendersAnyLength();
}

void Swell::AttachMeters(const std::shared_ptr<MeterFifo>& input, const std::shared_ptr<MeterFifo>& output)
{
    inputMeter = input;
    outputMeter = output;
    ResizeMeter(inputMeter, GetSampleRate());
    ResizeMeter(outputMeter, GetSampleRate());
}

std::int32_t Swell::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(SwellDelay(GetSampleRate()));
}

void Swell::Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state)
{
    ProcessingElement::Render(context, frames, state);
}

void Swell::ProcessSubBlock(RenderContext& context, ProcessingElementState& base, std::uint32_t frames)
{
    auto& s = static_cast<SwellState&>(base);
    Bus* bus = GetOutputBus(0);
    if (bus == nullptr || bus->GetNumChannels() <= 0 || frames == 0)
        return;
    float* const* pointers = bus->GetWritePointers();
    if (pointers == nullptr)
        return;
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(bus->GetNumChannels()), s.GetLineCount());
    if (count == 0)
        return;
    std::array<float*, SwellState::kMaxLines> channels{};
    for (std::size_t c = 0; c < count; ++c)
        channels[c] = pointers[c] + s.subBlockOffset;

    const float rate = GetSampleRate();
    const auto delay = static_cast<double>(SwellDelay(rate));
    // Held where used: a rise time modulated to 0 or below would make the limit infinite or negative, and a
    // negative one would sink the gain to silence until a reset.
    s.riseLimit = kSwellRiseDb / (rate * HeldInRange(s.riseTime, 0.05f, 4.0f));

    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    // The lines take blocks of at most the prepared size.
    const std::uint32_t piece = std::max<std::uint32_t>(std::min(frames, s.GetLineBlock()), 1);
    float* level = pool.AllocateArray<float>(piece);
    float* work = pool.AllocateArray<float>(piece);
    if (level == nullptr || work == nullptr)
        return;
    for (std::uint32_t done = 0; done < frames; done += piece)
    {
        const std::uint32_t n = std::min(piece, frames - done);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            float peak = kSwellLevelFloor;
            for (std::size_t c = 0; c < count; ++c)
                peak = std::max(peak, std::abs(channels[c][done + i]));
            level[i] = peak;
        }
        s.ComputeGains(level, work, n);
        WriteMeter(inputMeter, channels[0] + done, n);
        for (std::size_t c = 0; c < count; ++c)
        {
            float* x = channels[c] + done;
            dsp::PhantomDelay& line = s.lines[c];
            line.Write(x, n);
            line.Read(work, n, delay, delay);
            line.Advance(n);
            for (std::uint32_t i = 0; i < n; ++i)
                x[i] = work[i] * level[i];
        }
        WriteMeter(outputMeter, channels[0] + done, n);
    }
}

void Swell::PrepareSecondState()
{
    ProcessingElement::PrepareSecondState();
    ResizeMeter(inputMeter, GetSampleRate());
    ResizeMeter(outputMeter, GetSampleRate());
    voiceMemory.ReserveInKeygroupOf(*this,
                                 StateBytes(GetOutputNumChannels(0), GetMaxBlockSize(), GetSampleRate()));
}

void Swell::SetParent(Element* newParent)
{
    ProcessingElement::SetParent(newParent);
    voiceMemory.ReserveInKeygroupOf(*this,
                                 StateBytes(GetOutputNumChannels(0), GetMaxBlockSize(), GetSampleRate()));
}

void Swell::SetOutputBus(unsigned index, Bus* bus)
{
    const int before = GetOutputNumChannels(0);
    ProcessingElement::SetOutputBus(index, bus);
    if (index == 0 && IsPrepared() && bus != nullptr && GetOutputNumChannels(0) != before)
        PrepareSecondState();
}
} // namespace vyr
