#include "Vyr/DSP/HarmonicResonatorNetwork.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <immintrin.h>
#include <numbers>

namespace vyr
{
namespace
{
/** Chunks stay vector-sized; the shortest delay bounds them further. */
constexpr std::uint32_t kNetworkChunk = 128;
static_assert(HarmonicResonatorsFilter::kBands <= FirstOrderSection::kMaxLanes);
static_assert(2 * HarmonicResonatorsFilter::kBands <= FirstOrderSection::kMaxWideLanes);
/** Chunks shorter than this cost more in calls than in samples: the network then steps sample by sample. */
constexpr std::uint32_t kStepwiseBelow = 8;
/** A step of the walk: uniform in [-0.1, 0.1) from a draw of 0 to 2^31 - 1. */
constexpr double kWalkScale = 9.313225884932663e-11;

/** `steps` steps of the walks of `count` bands, from draws laid out step by step, each band's in turn: a step
    of uniform width 0.2 about the walk, held to [-1, 1]. */
void WalkOn(float* walks, std::size_t count, const std::int32_t* draws, std::uint32_t steps) noexcept
{
    for (std::uint32_t k = 0; k < steps; ++k, draws += count)
        for (std::size_t b = 0; b < count; ++b)
        {
            const double step = static_cast<double>(walks[b]) - 0.1 + draws[b] * kWalkScale;
            walks[b] = static_cast<float>(std::clamp(step, -1.0, 1.0));
        }
}

/** WalkOn for all six bands of each of Networks networks, two bands to a vector: the same operations on each
    (the held values are never non-numbers, for which the vector clamp would differ), each network's walks and
    draws its own, every band's recursion side by side with the others in registers. */
template <std::size_t Networks>
void WalkSixesInLanes(float* const (&walks)[Networks], const std::int32_t* const (&draws)[Networks],
                      std::uint32_t steps) noexcept
{
    static_assert(HarmonicResonatorsFilter::kBands == 6);
    __m128 held[Networks][3];
    for (std::size_t n = 0; n < Networks; ++n)
        for (int v = 0; v < 3; ++v)
            held[n][v] = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(walks[n] + 2 * v)));
    const __m128d drift = _mm_set1_pd(0.1);
    const __m128d scale = _mm_set1_pd(kWalkScale);
    const __m128d lowest = _mm_set1_pd(-1.0);
    const __m128d highest = _mm_set1_pd(1.0);
    // Unrolled, so that the held values stay in registers.
    for (std::uint32_t k = 0; k < steps; ++k)
#pragma GCC unroll 2
        for (std::size_t n = 0; n < Networks; ++n)
#pragma GCC unroll 3
            for (int v = 0; v < 3; ++v)
            {
                const __m128d draw =
                    _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(draws[n] + 6 * k + 2 * v)));
                const __m128d step = _mm_add_pd(_mm_sub_pd(_mm_cvtps_pd(held[n][v]), drift), _mm_mul_pd(draw, scale));
                held[n][v] = _mm_cvtpd_ps(_mm_min_pd(_mm_max_pd(step, lowest), highest));
            }
    for (std::size_t n = 0; n < Networks; ++n)
        for (int v = 0; v < 3; ++v)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(walks[n] + 2 * v), _mm_castps_si128(held[n][v]));
}

/** The walk's draws come out of each generator in runs of this many steps. */
constexpr std::uint32_t kWalkStepsPerRun = 16;

/** floor(delay) - 1 as an unsigned 32-bit number: a delay below 1 sample wraps to a huge value and never
    lowers the chunk limit. */
std::uint32_t NetworkChunkBound(float delay) noexcept
{
    if (!(delay < 4.0e9f))
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(delay)) - 1);
}
} // namespace

namespace
{
using ResonatorNetwork = HarmonicResonatorsFilter::FDN;
} // namespace

ResonatorNetwork::FDN() noexcept
{
    for (std::size_t j = 0; j < kBands; ++j)
    {
        bands[j].lengthRamp.SetImmediate(0.0f);
        toneFilters[j].SetIdentity();
        dcBlockers[j].SetIdentity();
    }
}

ResonatorNetwork::FDN(const ResonatorNetwork& other) noexcept
{
    CopySettings(other);
}

ResonatorNetwork& ResonatorNetwork::operator=(const ResonatorNetwork& other) noexcept
{
    if (this != &other)
    {
        CopySettings(other);
        lines = {};
        heapLines.reset();
        lineBlock = 0;
        lineMaxDelay = 1.0;
        attached = false;
    }
    return *this;
}

void ResonatorNetwork::CopySettings(const ResonatorNetwork& other) noexcept
{
    enabled = other.enabled;
    coupling = other.coupling;
    feedback = other.feedback;
    inputGain = other.inputGain;
    outputGain = other.outputGain;
    dryGain = other.dryGain;
    bands = other.bands;
    couplingMode = other.couplingMode;
    toneFilters = other.toneFilters;
    dcBlockers = other.dcBlockers;
    random = other.random;
}

void ResonatorNetwork::init(double sampleRate, std::uint32_t maxBlockSize, std::uint32_t maxDelay,
                            MemoryPool* pool)
{
    attached = false;
    const std::uint64_t perLine = dsp::PhantomDelay::FloatsFor(maxBlockSize, maxDelay);
    float* memory = nullptr;
    if (pool != nullptr)
    {
        heapLines.reset();
        memory = pool->AllocateArray<float>(static_cast<std::size_t>(perLine * kBands));
    }
    else
    {
        heapLines = std::make_unique<float[]>(static_cast<std::size_t>(perLine * kBands));
        memory = heapLines.get();
    }
    for (std::size_t j = 0; j < kBands; ++j)
    {
        bands[j].lengthRamp.SetImmediate(0.0f);
        bands[j].delay = bands[j].lengthRamp.GetValue();
        dcBlockers[j] = FirstOrderSection::DesignFromFrequencyAlt(1.0 / sampleRate);
        lines[j] = {};
        if (memory == nullptr)
            continue;
        lines[j].Attach(memory + j * perLine, maxBlockSize, maxDelay, false);
        lines[j].interpolation = 1;
    }
    if (memory == nullptr)
        return;
    lineBlock = maxBlockSize;
    lineMaxDelay = static_cast<double>(lines[0].GetMaxDelay());
    attached = true;
    Reset();
}

void ResonatorNetwork::Reset() noexcept
{
    for (std::size_t j = 0; j < kBands; ++j)
    {
        if (attached)
            lines[j].Clear();
        toneFilters[j].ResetState();
        dcBlockers[j].ResetState();
    }
}

std::uint32_t ResonatorNetwork::StepBlock(std::uint32_t frames, std::uint32_t walkSteps, Delays& from,
                                          Delays& to) noexcept
{
    TakeWalkSteps(std::max<std::uint32_t>(walkSteps, 1));
    return MoveDelays(frames, from, to);
}

std::uint32_t ResonatorNetwork::MoveDelays(std::uint32_t frames, Delays& from, Delays& to) noexcept
{
    std::uint32_t limit = 1000000000u;
    for (std::size_t j = 0; j < kBands; ++j)
    {
        if (!enabled[j])
            continue;
        Band& band = bands[j];
        const float old = band.delay;
        band.lengthRamp.Advance(static_cast<int>(std::min<std::uint32_t>(frames, 0x7FFFFFFF)));
        const float nominal = band.lengthRamp.GetValue();
        const float next = (band.walk * band.modDepth + 1.0f) * nominal;
        band.delay = next;
        limit = std::min({limit, NetworkChunkBound(next), NetworkChunkBound(old)});
        from[j] = old;
        to[j] = next;
    }
    std::uint32_t chunk = std::min(limit, kNetworkChunk);
    if (chunk < 2)
        chunk = 1;
    // Never more than the lines' guard region holds.
    return std::min(chunk, std::max<std::uint32_t>(lineBlock, 1));
}

void ResonatorNetwork::TakeWalkSteps(std::uint32_t steps) noexcept
{
    std::size_t moving[kBands];
    float walks[kBands];
    std::size_t count = 0;
    for (std::size_t j = 0; j < kBands; ++j)
        if (enabled[j])
        {
            moving[count] = j;
            walks[count++] = bands[j].walk;
        }
    if (count == 0)
        return;
    // Step by step, each through the enabled bands in turn: the draws fall as they would in a call per step.
    // They do not depend on the walk, so they come out of the generator in runs ahead of it (one draw waits on
    // the one before), and what is left waits only on each band's own last step.
    std::int32_t draws[kWalkStepsPerRun * kBands];
    for (std::uint32_t done = 0; done < steps; done += kWalkStepsPerRun)
    {
        const std::uint32_t now = std::min(kWalkStepsPerRun, steps - done);
        random.NextInts(draws, now * count);
        if (count == kBands)
            WalkSixesInLanes<1>({walks}, {draws}, now);
        else
            WalkOn(walks, count, draws, now);
    }
    for (std::size_t b = 0; b < count; ++b)
        bands[moving[b]].walk = walks[b];
}

bool ResonatorNetwork::AllBandsEnabled() const noexcept
{
    return std::all_of(enabled.begin(), enabled.end(), [](bool on) { return on; });
}

void ResonatorNetwork::BeginPieces(FDN& first, FDN& second, std::uint32_t frames, std::uint32_t walkSteps) noexcept
{
    if (!first.attached || !second.attached || !first.AllBandsEnabled() || !second.AllBandsEnabled())
    {
        first.BeginPieces(frames, walkSteps);
        second.BeginPieces(frames, walkSteps);
        return;
    }
    // The two networks' walks side by side: each band's recursion waits on its own last step only.
    float firstWalks[kBands];
    float secondWalks[kBands];
    for (std::size_t j = 0; j < kBands; ++j)
    {
        firstWalks[j] = first.bands[j].walk;
        secondWalks[j] = second.bands[j].walk;
    }
    std::int32_t firstDraws[kWalkStepsPerRun * kBands];
    std::int32_t secondDraws[kWalkStepsPerRun * kBands];
    const std::uint32_t steps = std::max<std::uint32_t>(walkSteps, 1);
    for (std::uint32_t done = 0; done < steps; done += kWalkStepsPerRun)
    {
        const std::uint32_t now = std::min(kWalkStepsPerRun, steps - done);
        first.random.NextInts(firstDraws, now * kBands);
        second.random.NextInts(secondDraws, now * kBands);
        WalkSixesInLanes<2>({firstWalks, secondWalks}, {firstDraws, secondDraws}, now);
    }
    for (std::size_t j = 0; j < kBands; ++j)
    {
        first.bands[j].walk = firstWalks[j];
        second.bands[j].walk = secondWalks[j];
    }
    for (FDN* network : {&first, &second})
    {
        Delays from{};
        network->pieceChunk = network->MoveDelays(frames, from, network->pieceDelays);
        if (network->couplingMode == RotCirc && frames > 0)
            network->HeldRotations();
    }
}

void ResonatorNetwork::PrefetchLines(std::uint32_t frames, const Delays& from, const Delays& to) const noexcept
{
    for (std::size_t j = 0; j < kBands; ++j)
        if (enabled[j])
            lines[j].Prefetch(frames, DelayWithinLine(from[j]), DelayWithinLine(to[j]));
}

void ResonatorNetwork::Process(float* inOut, float* const* bandBuffers, float* scratch, std::uint32_t frames,
                               std::uint32_t walkSteps) noexcept
{
    if (!attached)
    {
        VecScaleInPlace(frames, inOut, dryGain);
        return;
    }
    Delays from{};
    Delays to{};
    const std::uint32_t chunk = StepBlock(frames, walkSteps, from, to);
    if (frames == 0)
        return;
    // With many voices the lines lie far beyond the caches: their block's writes and reads asked for at once,
    // the six lines' misses overlap instead of stalling in turn.
    PrefetchLines(frames, from, to);
    const Rotations rotations = couplingMode == RotCirc ? HeldRotations() : Rotations{};
    RunChunks(inOut, bandBuffers, scratch, frames, chunk, from, to, rotations);
    // And a block ahead: the next block's stretches (as long as this one, at the delays reached) arrive
    // while the other voices render, well before they are used.
    PrefetchLines(frames, to, to);
    SilenceIfNotFinite(inOut, frames);
}

void ResonatorNetwork::BeginPieces(std::uint32_t frames, std::uint32_t walkSteps) noexcept
{
    if (!attached)
        return;
    Delays from{};
    pieceChunk = StepBlock(frames, walkSteps, from, pieceDelays);
    if (couplingMode == RotCirc && frames > 0)
        HeldRotations();
}

void ResonatorNetwork::ProcessPiece(float* inOut, float* const* bandBuffers, float* scratch,
                                    std::uint32_t count) noexcept
{
    if (!attached)
    {
        VecScaleInPlace(count, inOut, dryGain);
        return;
    }
    // Each piece's stretches asked for as it starts: a whole long block's would not all stay in the
    // first-level cache until used. The next block's, asked for now, would be gone by then.
    PrefetchLines(count, pieceDelays, pieceDelays);
    // The delays hold: a piece's chunks read where the block's would, wherever their edges fall.
    RunChunks(inOut, bandBuffers, scratch, count, pieceChunk, pieceDelays, pieceDelays,
              couplingMode == RotCirc ? heldRotations : Rotations{}, true);
}

void ResonatorNetwork::ProcessPieces(FDN& first, float* firstInOut, float* const* firstBands, FDN& second,
                                     float* secondInOut, float* const* secondBands, float* scratch,
                                     std::uint32_t count) noexcept
{
    const std::uint32_t chunk = std::min(first.pieceChunk, second.pieceChunk);
    if (!first.attached || !second.attached || chunk < kStepwiseBelow)
    {
        first.ProcessPiece(firstInOut, firstBands, scratch, count);
        second.ProcessPiece(secondInOut, secondBands, scratch, count);
        return;
    }
    first.PrefetchLines(count, first.pieceDelays, first.pieceDelays);
    second.PrefetchLines(count, second.pieceDelays, second.pieceDelays);
    const Rotations none{};
    const Rotations& firstTurns = first.couplingMode == RotCirc ? first.heldRotations : none;
    const Rotations& secondTurns = second.couplingMode == RotCirc ? second.heldRotations : none;
    for (std::uint32_t s = 0; s < count; s += chunk)
    {
        const std::uint32_t len = std::min(chunk, count - s);
        Loop both;
        first.LoopIn(firstInOut, firstBands, scratch, s, len, count, first.pieceDelays, first.pieceDelays, firstTurns,
                     both, true);
        second.LoopIn(secondInOut, secondBands, scratch, s, len, count, second.pieceDelays, second.pieceDelays,
                      secondTurns, both, true);
        FirstOrderSection::ProcessTwoInSeriesInWideLanes(both.tones, both.blockers, both.looped, both.count, len);
        first.LoopOut(firstInOut, firstBands, s, len, true);
        second.LoopOut(secondInOut, secondBands, s, len, true);
    }
}

void ResonatorNetwork::EndPieces(float* inOut, std::uint32_t frames) noexcept
{
    if (!attached || frames == 0)
        return;
    // SilenceIfNotFinite's test in vector lanes: a non-number reaches one of the sums all the same. Four sums
    // by name, each its own register (an array of them, indexed in a loop, lives on the stack, and every add
    // then waits on the store before it).
    __m128 sum0 = _mm_setzero_ps();
    __m128 sum1 = _mm_setzero_ps();
    __m128 sum2 = _mm_setzero_ps();
    __m128 sum3 = _mm_setzero_ps();
    const __m128 zero = _mm_setzero_ps();
    std::uint32_t i = 0;
    for (; i + 16 <= frames; i += 16)
    {
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(inOut + i), zero));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(inOut + i + 4), zero));
        sum2 = _mm_add_ps(sum2, _mm_mul_ps(_mm_loadu_ps(inOut + i + 8), zero));
        sum3 = _mm_add_ps(sum3, _mm_mul_ps(_mm_loadu_ps(inOut + i + 12), zero));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_add_ps(_mm_add_ps(sum0, sum1), _mm_add_ps(sum2, sum3)));
    float sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < frames; ++i)
        sum += inOut[i] * 0.0f;
    if (sum != 0.0f)
    {
        VecZero(frames, inOut);
        Reset();
    }
}

void ResonatorNetwork::RunChunks(float* inOut, float* const* bandBuffers, float* scratch, std::uint32_t frames,
                                 std::uint32_t chunk, const Delays& from, const Delays& to,
                                 const Rotations& rotations, bool held) noexcept
{
    if (chunk < kStepwiseBelow)
    {
        ProcessStepwise(inOut, bandBuffers, scratch, frames, from, to, rotations);
        return;
    }
    for (std::uint32_t s = 0; s < frames; s += chunk)
    {
        const std::uint32_t len = std::min(chunk, frames - s);
        Loop loop;
        LoopIn(inOut, bandBuffers, scratch, s, len, frames, from, to, rotations, loop, held);
        FirstOrderSection::ProcessTwoInSeriesInLanes(loop.tones, loop.blockers, loop.looped, loop.count, len);
        LoopOut(inOut, bandBuffers, s, len, held);
    }
}

void ResonatorNetwork::LoopIn(const float* inOut, float* const* bandBuffers, float* scratch, std::uint32_t s,
                              std::uint32_t len, std::uint32_t frames, const Delays& from, const Delays& to,
                              const Rotations& rotations, Loop& loop, bool held) noexcept
{
    const auto total = static_cast<double>(frames);
    for (std::size_t j = 0; j < kBands; ++j)
    {
        if (!enabled[j])
            continue;
        if (held)
        {
            lines[j].ReadLinearHeld(bandBuffers[j] + s, len, DelayWithinLine(from[j]), feedback[j]);
            continue;
        }
        const double span = to[j] - from[j];
        const double start = from[j] + span * static_cast<double>(s) / total;
        const double end = from[j] + span * static_cast<double>(s + len) / total;
        lines[j].ReadLinearNear(bandBuffers[j] + s, len, DelayWithinLine(start), DelayWithinLine(end));
        VecScaleInPlace(len, bandBuffers[j] + s, feedback[j]);
    }
    ApplyCoupling(bandBuffers, scratch, s, len, rotations);
    // Each band through its tone low-pass and DC blocker, the bands side by side.
    for (std::size_t j = 0; j < kBands; ++j)
    {
        if (!enabled[j])
            continue;
        VecAddScaled(bandBuffers[j] + s, inOut + s, len, inputGain[j]);
        loop.tones[loop.count] = &toneFilters[j];
        loop.blockers[loop.count] = &dcBlockers[j];
        loop.looped[loop.count++] = bandBuffers[j] + s;
    }
}

void ResonatorNetwork::LoopOut(float* inOut, float* const* bandBuffers, std::uint32_t s, std::uint32_t len,
                               bool held) noexcept
{
    for (std::size_t j = 0; j < kBands; ++j)
    {
        if (!enabled[j])
            continue;
        lines[j].Write(bandBuffers[j] + s, len);
        lines[j].Advance(len);
    }
    if (held)
    {
        // The passes below in one, each sample's products added in the same order.
        const float* bands[kBands];
        float gains[kBands];
        std::size_t count = 0;
        for (std::size_t j = 0; j < kBands; ++j)
            if (enabled[j])
            {
                bands[count] = bandBuffers[j] + s;
                gains[count++] = outputGain[j];
            }
        float* out = inOut + s;
        const __m128 dry = _mm_set1_ps(dryGain);
        std::uint32_t i = 0;
        for (; i + 4 <= len; i += 4)
        {
            __m128 sum = _mm_mul_ps(_mm_loadu_ps(out + i), dry);
            for (std::size_t k = 0; k < count; ++k)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(bands[k] + i), _mm_set1_ps(gains[k])));
            _mm_storeu_ps(out + i, sum);
        }
        for (; i < len; ++i)
        {
            float sum = out[i] * dryGain;
            for (std::size_t k = 0; k < count; ++k)
                sum = sum + bands[k][i] * gains[k];
            out[i] = sum;
        }
        return;
    }
    VecScaleInPlace(len, inOut + s, dryGain);
    for (std::size_t j = 0; j < kBands; ++j)
        if (enabled[j])
            VecAddScaled(inOut + s, bandBuffers[j] + s, len, outputGain[j]);
}

void ResonatorNetwork::SilenceIfNotFinite(float* inOut, std::uint32_t frames) noexcept
{
    // A non-finite input (or gain) would ring in the lines for good.
    // Four sums, not one chain of adds: a non-number reaches one of them all the same.
    float sums[4] = {};
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        for (std::uint32_t k = 0; k < 4; ++k)
            sums[k] += inOut[i + k] * 0.0f;
    for (; i < frames; ++i)
        sums[0] += inOut[i] * 0.0f;
    if (sums[0] + sums[1] + sums[2] + sums[3] != 0.0f)
    {
        VecZero(frames, inOut);
        Reset();
    }
}

void ResonatorNetwork::ProcessStepwise(float* inOut, float* const* bandBuffers, float* scratch,
                                       std::uint32_t frames, const Delays& from, const Delays& to,
                                       const Rotations& rotations) noexcept
{
    const auto total = static_cast<double>(frames);
    const auto step = [](const FirstOrderSection& f, float x, float& state) noexcept
    {
        const float y = x * f.b0 + state;
        state = x * f.b1 - y * f.a1;
        return y;
    };
    // The loop filters' states in registers for the block; each band's steps round as a chunk of one does.
    std::array<float, kBands> toneStates{};
    std::array<float, kBands> dcStates{};
    for (std::size_t j = 0; j < kBands; ++j)
    {
        toneStates[j] = toneFilters[j].s;
        dcStates[j] = dcBlockers[j].s;
    }
    // The ring of rotations over the enabled bands, as ApplyCoupling turns it: band j with the next enabled.
    std::array<std::size_t, kBands> ring{};
    std::array<std::size_t, kBands> partners{};
    std::size_t turns = 0;
    if (couplingMode == RotCirc)
        for (std::size_t j = 0; j < kBands; ++j)
        {
            if (!enabled[j])
                continue;
            std::size_t partner = j;
            for (std::size_t k = 1; k < kBands && partner == j; ++k)
                if (enabled[(j + k) % kBands])
                    partner = (j + k) % kBands;
            if (partner == j)
                break;
            ring[turns] = j;
            partners[turns++] = partner;
        }
    for (std::uint32_t s = 0; s < frames; ++s)
    {
        std::array<float, kBands> y{};
        for (std::size_t j = 0; j < kBands; ++j)
            if (enabled[j])
            {
                const double delay = from[j] + (to[j] - from[j]) * static_cast<double>(s) / total;
                y[j] = lines[j].ReadLinearOne(DelayWithinLine(delay)) * feedback[j];
            }
        for (std::size_t k = 0; k < turns; ++k)
        {
            const float first = y[ring[k]];
            const float second = y[partners[k]];
            y[ring[k]] = first * rotations.cosines[ring[k]] - second * rotations.sines[ring[k]];
            y[partners[k]] = second * rotations.cosines[ring[k]] + first * rotations.sines[ring[k]];
        }
        for (std::size_t j = 0; j < kBands; ++j)
            if (enabled[j])
                bandBuffers[j][s] = y[j];
        if (couplingMode == Reflect)
            ApplyCoupling(bandBuffers, scratch, s, 1, rotations);
        const float x = inOut[s];
        float out = x * dryGain;
        for (std::size_t j = 0; j < kBands; ++j)
        {
            if (!enabled[j])
                continue;
            float v = bandBuffers[j][s] + x * inputGain[j];
            v = step(toneFilters[j], v, toneStates[j]);
            v = step(dcBlockers[j], v, dcStates[j]);
            bandBuffers[j][s] = v;
            lines[j].WriteOne(v);
        }
        for (std::size_t j = 0; j < kBands; ++j)
            if (enabled[j])
                out = out + bandBuffers[j][s] * outputGain[j];
        inOut[s] = out;
    }
    for (std::size_t j = 0; j < kBands; ++j)
    {
        toneFilters[j].s = toneStates[j];
        dcBlockers[j].s = dcStates[j];
    }
}

ResonatorNetwork::Rotations ResonatorNetwork::MakeRotations() const noexcept
{
    Rotations rotations;
    for (std::size_t j = 0; j < kBands; ++j)
    {
        const auto theta = static_cast<float>(static_cast<double>(coupling[j]) * std::numbers::pi);
        rotations.sines[j] = std::sin(theta);
        rotations.cosines[j] = std::cos(theta);
    }
    return rotations;
}

const ResonatorNetwork::Rotations& ResonatorNetwork::HeldRotations() noexcept
{
    // Bit for bit: a coupling of -0 turns by a sine of -0.
    if (!rotationsHeld || std::memcmp(heldCoupling.data(), coupling.data(), sizeof coupling) != 0)
    {
        heldRotations = MakeRotations();
        heldCoupling = coupling;
        rotationsHeld = true;
    }
    return heldRotations;
}

void ResonatorNetwork::ApplyCoupling(float* const* y, float* scratch, std::uint32_t offset,
                                     std::uint32_t count) noexcept
{
    ApplyCoupling(y, scratch, offset, count, couplingMode == RotCirc ? MakeRotations() : Rotations{});
}

void ResonatorNetwork::ApplyCoupling(float* const* y, float* scratch, std::uint32_t offset,
                                     std::uint32_t count, const Rotations& rotations) noexcept
{
    if (couplingMode == Reflect)
    {
        // y = (I - 2 c c^T / (c^T c)) y over the enabled bands.
        float d = 0.0f;
        for (std::size_t j = 0; j < kBands; ++j)
            if (enabled[j])
                d += coupling[j] * coupling[j];
        if (!(d > 0.0f))
            return;
        // One pass over the samples, t in registers: per sample the same sums in the same order as a pass per
        // band into t and a pass per band out of it.
        (void)scratch;
        float* rows[kBands];
        float into[kBands];
        float back[kBands];
        std::size_t bands = 0;
        for (std::size_t j = 0; j < kBands; ++j)
            if (enabled[j])
            {
                rows[bands] = y[j] + offset;
                into[bands] = coupling[j] / d;
                back[bands++] = -2.0f * coupling[j];
            }
        std::uint32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            __m128 t = _mm_setzero_ps();
            for (std::size_t k = 0; k < bands; ++k)
                t = _mm_add_ps(t, _mm_mul_ps(_mm_loadu_ps(rows[k] + i), _mm_set1_ps(into[k])));
            for (std::size_t k = 0; k < bands; ++k)
                _mm_storeu_ps(rows[k] + i, _mm_add_ps(_mm_loadu_ps(rows[k] + i), _mm_mul_ps(t, _mm_set1_ps(back[k]))));
        }
        for (; i < count; ++i)
        {
            float t = 0.0f;
            for (std::size_t k = 0; k < bands; ++k)
                t += rows[k][i] * into[k];
            for (std::size_t k = 0; k < bands; ++k)
                rows[k][i] += t * back[k];
        }
        return;
    }
    if (couplingMode != RotCirc)
        return;
    // A ring of rotations, each acting on the values the previous one left: band j with the next enabled
    // band.
    for (std::size_t j = 0; j < kBands; ++j)
    {
        if (!enabled[j])
            continue;
        std::size_t partner = j;
        for (std::size_t step = 1; step < kBands; ++step)
            if (enabled[(j + step) % kBands])
            {
                partner = (j + step) % kBands;
                break;
            }
        if (partner == j)
            return;
        const float sine = rotations.sines[j];
        const float cosine = rotations.cosines[j];
        float* a = y[j] + offset;
        float* b = y[partner] + offset;
        // Two bands' buffers never overlap: four samples at a time, rounded as one at a time.
        const __m128 cosines = _mm_set1_ps(cosine);
        const __m128 sines = _mm_set1_ps(sine);
        std::uint32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const __m128 first = _mm_loadu_ps(a + i);
            const __m128 second = _mm_loadu_ps(b + i);
            _mm_storeu_ps(a + i, _mm_sub_ps(_mm_mul_ps(first, cosines), _mm_mul_ps(second, sines)));
            _mm_storeu_ps(b + i, _mm_add_ps(_mm_mul_ps(second, cosines), _mm_mul_ps(first, sines)));
        }
        for (; i < count; ++i)
        {
            const float first = a[i];
            const float second = b[i];
            a[i] = first * cosine - second * sine;
            b[i] = second * cosine + first * sine;
        }
    }
}
} // namespace vyr
