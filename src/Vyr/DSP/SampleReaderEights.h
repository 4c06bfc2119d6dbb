#pragma once

// The eight-lane linear reads of 16-bit frames behind the sample readers' eight-lane loops and steady reads
// (windows of the frames, or a load per position), with the pieces they walk by, handing each eight output
// frames to the caller rather than storing them: a caller that mixes a voice's frames straight into its
// destination gets the very floats the readers would have stored. Only where the processor runs AVX2 (where
// FindSteadySampleRead finds a read). Any thread; nothing is allocated.

#include "Vyr/DSP/SampleReaderLanes.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vyr::reader_lanes
{
/** 2^-15: a 16-bit value v reads as v / 32768. */
constexpr float kInt16Scale = 0.000030517578125f;

/** std::floor without the library call (the baseline instruction set has no rounding instruction): exact
    where a double converts to a 64-bit integer exactly, std::floor elsewhere. */
inline double FloorOf(double x) noexcept
{
    if (!(std::abs(x) < 4503599627370496.0))
        return std::floor(x);
    const auto whole = static_cast<double>(static_cast<std::int64_t>(x));
    return whole > x ? whole - 1.0 : whole;
}

/** A stretch of fractional positions walked in integer arithmetic: a base frame and an offset from it with 32
    fraction bits. Over one call it is more precise than the floating offsets it replaces, and each frame
   costs an add and a shift instead of a floor and a double-to-integer conversion. */
struct ReaderWalk
{
    static constexpr double kOne = 4294967296.0;

    [[gnu::always_inline]] ReaderWalk(double start, double step) noexcept
        : base(static_cast<std::int64_t>(FloorOf(start))),
          offset(static_cast<std::int64_t>((start - FloorOf(start)) * kOne)),
          increment(RoundedIncrement(step))
    {
    }
    /** The same from the floor of `start`, found by the caller. */
    [[gnu::always_inline]] ReaderWalk(double start, double floorOfStart, double step) noexcept
        : base(static_cast<std::int64_t>(floorOfStart)),
          offset(static_cast<std::int64_t>((start - floorOfStart) * kOne)),
          increment(RoundedIncrement(step))
    {
    }

    /** The step with 32 fraction bits, rounded half away from zero: the half takes the step's sign by a mask
        rather than a compare (a step of -0 gives 0 either way). */
    [[gnu::always_inline]] static std::int64_t RoundedIncrement(double step) noexcept
    {
        return static_cast<std::int64_t>(step * kOne + std::copysign(0.5, step));
    }
    /** Whether the whole call fits the offset's range (a step of up to 2^20 frames a frame does). */
    static bool Fits(double step, std::uint32_t count) noexcept
    {
        return std::abs(step) * (static_cast<double>(count) + 1.0) < 1073741824.0;
    }
    std::int64_t Frame() const noexcept { return base + (offset >> 32); }
    float Fraction() const noexcept
    {
        return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) >> 1)) *
               kHalfFraction;
    }
    /** The frame nearest the position; a half rounds up. */
    std::int64_t Nearest() const noexcept { return base + ((offset + (std::int64_t{1} << 31)) >> 32); }
    void Advance() noexcept { offset += increment; }

    std::int64_t base;
    std::int64_t offset;
    std::int64_t increment;
};

/** (a + (b - a) x fraction) x scale, as the one-frame loops compute it (no fused multiply-add). */
__attribute__((target("avx2"), always_inline)) inline __m256 ReaderLerp(__m256 a, __m256 b, __m256 fraction,
                                                         float scale) noexcept
{
    const __m256 value = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fraction));
    return scale == 1.0f ? value : _mm256_mul_ps(value, _mm256_set1_ps(scale));
}

/** ReaderLerp of 16-bit values with kInt16Scale, from the values times 2^16 (WideLowHalves, WideHighHalves):
    the difference, the product and the sum come out times 2^16 exactly (a power of two rounds nothing, and
    nothing comes near overflow or the subnormals), and kWideScale takes them back to the same floats. */
__attribute__((target("avx2"), always_inline)) inline __m256 ReaderWideLerp(__m256 a, __m256 b,
                                                                            __m256 fraction) noexcept
{
    return _mm256_mul_ps(_mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fraction)),
                         _mm256_set1_ps(kWideScale));
}

/** The low and high 16-bit halves of 32-bit lanes, sign-extended to floats. */
__attribute__((target("avx2"), always_inline)) inline __m256 ReaderLowHalves(__m256i lanes) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(lanes, 16), 16));
}
__attribute__((target("avx2"), always_inline)) inline __m256 ReaderHighHalves(__m256i lanes) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_srai_epi32(lanes, 16));
}

/** Eight 16-bit values from `at`, as floats. */
__attribute__((target("avx2"), always_inline)) inline __m256 ReaderEightFrames(const std::int16_t* at) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
}

/** The frames at `index` (0 to 7) of the eight from `at`. */
__attribute__((target("avx2"), always_inline)) inline __m256 ReaderPickOfEight(const std::int16_t* at,
                                                                __m256i index) noexcept
{
    return _mm256_permutevar8x32_ps(ReaderEightFrames(at), index);
}

/** The values at `index` (0 to 15) of sixteen held as their first eight and their last eight. */
__attribute__((target("avx2"), always_inline)) inline __m256 ReaderPickOfSixteen(__m256 low, __m256 high,
                                                                  __m256i index) noexcept
{
    // The blend takes the upper eight where the index's bit 3, moved to the sign, is set.
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, index), _mm256_permutevar8x32_ps(high, index),
                            _mm256_castsi256_ps(_mm256_slli_epi32(index, 28)));
}

/** Sixteen 16-bit frames from `at` as eight pairs, a 32-bit lane each. */
__attribute__((target("avx2"), always_inline)) inline __m256i ReaderEightPairs(const std::int16_t* at) noexcept
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

/** The pairs of 16-bit frames starting at `index` (0 to 30) of thirty-two frames, held as 32-bit lanes: the
    pairs starting at even frames in `even` (the first eight, the last eight), those at odd frames in `odd`. */
__attribute__((target("avx2"), always_inline)) inline __m256i ReaderPickPairOfThirtyTwo(const __m256i (&even)[2],
                                                                        const __m256i (&odd)[2],
                                                                        __m256i index) noexcept
{
    // The index halved is the pair's place among the even or the odd pairs; the index's bit 4 picks the half
    // and its bit 0 the parity, each moved to the sign for the blends.
    const __m256i half = _mm256_srli_epi32(index, 1);
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(index, 27));
    auto pick = [&](const __m256i (&pairs)[2]) __attribute__((target("avx2"), always_inline))
    {
        return _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(pairs[0], half)),
                                _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(pairs[1], half)), upper);
    };
    return _mm256_castps_si256(
        _mm256_blendv_ps(pick(even), pick(odd), _mm256_castsi256_ps(_mm256_slli_epi32(index, 31))));
}

/** Where a call's steps may take their frames from windows of frames loaded together instead of one load per
    position: going forward at a step of at most 4. A window never reaches outside the frames the call reads. */
struct ReaderWindow
{
    [[gnu::always_inline]] ReaderWindow(const ReaderWalk& walk, std::uint32_t count) noexcept
        : lastFrame(((walk.offset + static_cast<std::int64_t>(count - 1) * walk.increment) >> 32) + 1),
          open(walk.increment > 0 && walk.increment <= std::int64_t{1} << 32),
          wide(walk.increment > std::int64_t{1} << 32 && walk.increment <= std::int64_t{2} << 32),
          paired(walk.increment > std::int64_t{2} << 32 && walk.increment <= std::int64_t{4} << 32)
    {
    }

    std::int64_t lastFrame;
    /** Whether the step allows windows of eight frames and the eight after them. */
    bool open;
    /** Whether it allows windows of sixteen frames instead: a step above 1 and up to 2, whose eight positions
        and the frames after them lie within sixteen frames from lane 0's. */
    bool wide;
    /** Whether it allows windows of the pairs of frames starting in thirty-two: a step above 2 and up to 4. */
    bool paired;
};

/** The positions of eight lanes one after the other, from lane 0's `offset` from the walk's base at `base`,
    a frame `frame` values on: each Next reads a V at the frame of the next position. */
template <typename T>
struct ReaderLaneLoads
{
    template <typename V>
    [[gnu::always_inline]] V Next() noexcept
    {
        V value;
        std::memcpy(&value, base + (offset >> 32) * frame, sizeof value);
        offset += increment;
        // The next lane's position from this one's, by one add: left to itself, the compiler works each lane's
        // out from lane 0's with the step's multiples, which it keeps across the loop and spills.
        asm("" : "+r"(offset));
        return value;
    }

    const T* base;
    std::int64_t frame;
    std::int64_t offset;
    std::int64_t increment;
};

/** Eight 32-bit values, one from each position of a walk, by a load each. Eight loads and inserts cost less
    than gathers of the same values on the processors this runs on (a quarter to a half less on Zen 3). */
template <typename T>
__attribute__((target("avx2"), always_inline)) inline __m256i
ReaderLoadEight32(const T* base, std::int64_t frame, std::int64_t offset, std::int64_t increment) noexcept
{
    ReaderLaneLoads<T> lanes{base, frame, offset, increment};
    __m128i low = _mm_cvtsi32_si128(lanes.template Next<int>());
    low = _mm_insert_epi32(low, lanes.template Next<int>(), 1);
    low = _mm_insert_epi32(low, lanes.template Next<int>(), 2);
    low = _mm_insert_epi32(low, lanes.template Next<int>(), 3);
    __m128i high = _mm_cvtsi32_si128(lanes.template Next<int>());
    high = _mm_insert_epi32(high, lanes.template Next<int>(), 1);
    high = _mm_insert_epi32(high, lanes.template Next<int>(), 2);
    high = _mm_insert_epi32(high, lanes.template Next<int>(), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

/** The same for 16-bit values, as floats. */
__attribute__((target("avx2"), always_inline)) inline __m256
ReaderLoadEight16(const std::int16_t* base, std::int64_t offset, std::int64_t increment) noexcept
{
    ReaderLaneLoads<std::int16_t> lanes{base, 1, offset, increment};
    __m128i values = _mm_cvtsi32_si128(lanes.Next<std::int16_t>());
    values = _mm_insert_epi16(values, lanes.Next<std::int16_t>(), 1);
    values = _mm_insert_epi16(values, lanes.Next<std::int16_t>(), 2);
    values = _mm_insert_epi16(values, lanes.Next<std::int16_t>(), 3);
    values = _mm_insert_epi16(values, lanes.Next<std::int16_t>(), 4);
    values = _mm_insert_epi16(values, lanes.Next<std::int16_t>(), 5);
    values = _mm_insert_epi16(values, lanes.Next<std::int16_t>(), 6);
    values = _mm_insert_epi16(values, lanes.Next<std::int16_t>(), 7);
    return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(values));
}

/** The same for 64-bit values: their low 32 bits in `low`, their high 32 bits in `high`, in lane order. */
struct ReaderHalves
{
    __m256 low;
    __m256 high;
};

template <typename T>
__attribute__((target("avx2"), always_inline)) inline ReaderHalves
ReaderLoadEight64(const T* base, std::int64_t frame, std::int64_t offset, std::int64_t increment) noexcept
{
    ReaderLaneLoads<T> lanes{base, frame, offset, increment};
    auto two = [&]() __attribute__((target("avx2"), always_inline))
    {
        const __m128i first = _mm_cvtsi64_si128(lanes.template Next<long long>());
        return _mm_insert_epi64(first, lanes.template Next<long long>(), 1);
    };
    // Lanes 0, 1, 4, 5 and 2, 3, 6, 7, so that one shuffle per half puts them in order.
    const __m128i lanes01 = two();
    const __m128i lanes23 = two();
    const __m128i lanes45 = two();
    const __m128i lanes67 = two();
    const __m256 first =
        _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(lanes01), lanes45, 1));
    const __m256 second =
        _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(lanes23), lanes67, 1));
    return {_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))};
}

/** Calls eight(offset, fraction, at) for each eight output frames from `at`, of a call of at least eight from
    lane 0's offset `offset`, when the loads need no frame lanes: only lane 0's offset and the lanes' fractions
    move from eight to eight, by adds. A count off a multiple of eight ends with the eight frames up to the
    count, as ReaderEights does. */
template <class Eight>
__attribute__((target("avx2"), always_inline)) inline void
ReaderStepFractionEights(std::int64_t offset, std::int64_t increment, std::uint32_t count, Eight&& eight) noexcept
{
    const std::int64_t eightSteps = increment * 8;
    const __m256i fractionStep = _mm256_set1_epi32(static_cast<std::int32_t>(eightSteps));
    __m256i fraction = FractionLanes(offset, increment);
    std::int64_t from = offset;
    // A 64-bit count: the eights' offsets into the caller's arrays need no widening of their own.
    const std::size_t whole = count & ~7u;
    for (std::size_t at = 0; at != whole;
         at += 8, from += eightSteps, fraction = _mm256_add_epi32(fraction, fractionStep))
        eight(from, fraction, at);
    if ((count & 7u) != 0)
    {
        const std::int64_t last = offset + static_cast<std::int64_t>(count - 8) * increment;
        eight(last, FractionLanes(last, increment), count - 8);
    }
}

/** The lanes of eight positions one step apart, as a window's eights read them: their fractions, and their
    frames counted from lane 0's, moved eight steps on by an add. Lane k's frame counted from lane 0's is the
    upper half of k x the step, plus one where its fraction's sum carried: where the sum wrapped below the
    lower half of k x the step. */
struct ReaderWindowLanes
{
    __attribute__((target("avx2"), always_inline)) ReaderWindowLanes(std::int64_t offset,
                                                                     std::int64_t increment) noexcept
    {
        // k x the step's lower half in 64 bits, for the even k and the odd k (the multiply takes each 64-bit
        // lane's lower half), gives the lower halves of k x the step and what they carry into the upper.
        const __m256i stepLow = _mm256_set1_epi32(static_cast<std::int32_t>(increment));
        const __m256i even = _mm256_mul_epu32(stepLow, _mm256_setr_epi64x(0, 2, 4, 6));
        const __m256i odd = _mm256_mul_epu32(stepLow, _mm256_setr_epi64x(1, 3, 5, 7));
        const __m256i lower = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
        const __m256i carried = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
        const __m256i stepHigh = _mm256_set1_epi32(static_cast<std::int32_t>(increment >> 32));
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        upper = _mm256_add_epi32(carried, _mm256_mullo_epi32(stepHigh, lanes));
        biasedLower = _mm256_xor_si256(lower, _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u)));
        fraction = _mm256_add_epi32(lower, _mm256_set1_epi32(static_cast<std::int32_t>(offset)));
        fractionStep = _mm256_slli_epi32(stepLow, 3);
    }
    /** The frames counted from lane 0's (all ones, -1, where the fraction carried). */
    [[nodiscard]] __attribute__((target("avx2"), always_inline)) __m256i Frames() const noexcept
    {
        const __m256i biased =
            _mm256_xor_si256(fraction, _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u)));
        return _mm256_sub_epi32(upper, _mm256_cmpgt_epi32(biasedLower, biased));
    }
    __attribute__((target("avx2"), always_inline)) void Advance() noexcept
    {
        fraction = _mm256_add_epi32(fraction, fractionStep);
    }

    __m256i fraction;
    __m256i fractionStep;
    __m256i upper;
    __m256i biasedLower;
};

/** Calls window(start, index, fraction, at) for each eight output frames from `at` of a call of at least
    eight, forward: `start` a window's first frame from the walk's base, `index` the lanes' frames counted from
    it and `fraction` their 32-bit fractions. A window holds the `Span` frames after its start too and reads no
    frame outside the call's own: it starts at lane 0's frame, and for the last eights, whose windows would
    reach past the call's last frame, `Span` frames before that one. A call that reads fewer frames than that
    calls loaded(offset, fraction, at) for each eight instead, from lane 0's offset, as does the last eight of
    a count off a multiple of eight (up to the count, as ReaderEights does). */
template <std::int64_t Span, class Window, class Loaded>
__attribute__((target("avx2"), always_inline)) inline void
ReaderStepWindows(const ReaderWalk& walk, std::uint32_t count, Window&& window, Loaded&& loaded) noexcept
{
    const std::int64_t increment = walk.increment;
    const std::int64_t lastStart = ReaderWindow(walk, count).lastFrame - Span;
    if (lastStart < 0)
    {
        ReaderStepFractionEights(walk.offset, increment, count, loaded);
        return;
    }
    const std::int64_t eightSteps = increment * 8;
    const std::size_t whole = count & ~7u;
    // All but the last one or two: counted once from the end, so that the loop tests nothing else.
    std::size_t early = whole;
    for (std::int64_t from = walk.offset + static_cast<std::int64_t>(whole - 8) * increment;
         early != 0 && (from >> 32) > lastStart; from -= eightSteps)
        early -= 8;
    ReaderWindowLanes lanes(walk.offset, increment);
    std::int64_t offset = walk.offset;
    std::size_t at = 0;
    for (; at != early; at += 8, offset += eightSteps, lanes.Advance())
        window(offset >> 32, lanes.Frames(), lanes.fraction, at);
    for (; at != whole; at += 8, offset += eightSteps, lanes.Advance())
    {
        const auto shift = static_cast<std::int32_t>((offset >> 32) - lastStart);
        window(lastStart, _mm256_add_epi32(lanes.Frames(), _mm256_set1_epi32(shift)), lanes.fraction, at);
    }
    if ((count & 7u) != 0)
    {
        const std::int64_t last = walk.offset + static_cast<std::int64_t>(count - 8) * increment;
        loaded(last, FractionLanes(last, increment), count - 8);
    }
}

/** Two channels. A stereo frame is one 32-bit word, so a window's words at the lanes' indices are the lanes'
    frames, both channels at once: at a step of at most 1, a permute of the eight words from lane 0's frame
    and one of the eight after it. Faster steps take a 64-bit load per position (the frame and the next): a
    window of sixteen words takes twice the permutes and two blends, fewer instructions than the loads but
    more time on Zen 3, where the permutes queue and the loads do not. */
template <class Emit>
__attribute__((target("avx2"), always_inline)) inline void
StereoLinearInt16Eights(const std::int16_t* data, std::uint32_t count, const ReaderWalk& walk,
                        Emit&& emit) noexcept
{
    const std::int16_t* const base = data + walk.base * 2;
    const std::int64_t increment = walk.increment;
    auto store = [&](__m256i now, __m256i after, __m256 fractions, std::size_t at)
        __attribute__((target("avx2"), always_inline))
    {
        emit(at, ReaderWideLerp(WideLowHalves(now), WideLowHalves(after), fractions),
             ReaderWideLerp(WideHighHalves(now), WideHighHalves(after), fractions));
    };
    auto loaded = [&](std::int64_t offset, __m256i fraction, std::size_t at)
        __attribute__((target("avx2"), always_inline))
    {
        const ReaderHalves frames = ReaderLoadEight64(base, 2, offset, increment);
        store(_mm256_castps_si256(frames.low), _mm256_castps_si256(frames.high), Fractions(fraction), at);
    };
    const ReaderWindow window(walk, count);
    if (window.open)
        ReaderStepWindows<8>(
            walk, count,
            [&](std::int64_t frame, __m256i index, __m256i fraction, std::size_t at)
                __attribute__((target("avx2"), always_inline))
            {
                const std::int16_t* const words = base + frame * 2;
                store(_mm256_permutevar8x32_epi32(ReaderEightPairs(words), index),
                      _mm256_permutevar8x32_epi32(ReaderEightPairs(words + 2), index), Fractions(fraction),
                      at);
            },
            loaded);
    else
        ReaderStepFractionEights(walk.offset, increment, count, loaded);
}

/** One channel. At a step of at most 1 a window's values are its frames at the lanes' indices, one permute per
    value (a little cheaper than the loads); up to 2 they are those of a window of sixteen frames, two
    permutes and a blend per value; up to 4 the lanes' pairs of frames are those of a window of thirty-two,
    four permutes and three blends for both values (both far cheaper than the loads). */
template <class Emit>
__attribute__((target("avx2"), always_inline)) inline void
MonoLinearInt16Eights(const std::int16_t* data, std::uint32_t count, const ReaderWalk& walk,
                      Emit&& emit) noexcept
{
    const std::int16_t* const base = data + walk.base;
    const std::int64_t increment = walk.increment;
    auto emitOne = [&](std::size_t at, __m256 values) __attribute__((target("avx2"), always_inline))
    { emit(at, values, values); };
    auto storePair = [&](__m256i pair, __m256 fractions, std::size_t at)
        __attribute__((target("avx2"), always_inline))
    { emitOne(at, ReaderWideLerp(WideLowHalves(pair), WideHighHalves(pair), fractions)); };
    auto loaded = [&](std::int64_t offset, __m256i fraction, std::size_t at)
        __attribute__((target("avx2"), always_inline))
    {
        // One 32-bit load holds a frame and the next.
        storePair(ReaderLoadEight32(base, 1, offset, increment), Fractions(fraction), at);
    };
    // The windows' eights, from lane 0's frame or the window's start (`frame`, from the walk's base).
    auto open = [&](std::int64_t frame, __m256i index, __m256i fraction, std::size_t at)
        __attribute__((target("avx2"), always_inline))
    {
        const __m256 now = ReaderPickOfEight(base + frame, index);
        const __m256 after = ReaderPickOfEight(base + frame + 1, index);
        emitOne(at, ReaderLerp(now, after, Fractions(fraction), kInt16Scale));
    };
    auto wide = [&](std::int64_t frame, __m256i index, __m256i fraction, std::size_t at)
        __attribute__((target("avx2"), always_inline))
    {
        const __m256 low = ReaderEightFrames(base + frame);
        const __m256 high = ReaderEightFrames(base + frame + 8);
        const __m256i after = _mm256_add_epi32(index, _mm256_set1_epi32(1));
        emitOne(at, ReaderLerp(ReaderPickOfSixteen(low, high, index), ReaderPickOfSixteen(low, high, after),
                               Fractions(fraction), kInt16Scale));
    };
    auto paired = [&](std::int64_t frame, __m256i index, __m256i fraction, std::size_t at)
        __attribute__((target("avx2"), always_inline))
    {
        const std::int16_t* const frames = base + frame;
        const __m256i even[2] = {ReaderEightPairs(frames), ReaderEightPairs(frames + 16)};
        const __m256i odd[2] = {ReaderEightPairs(frames + 1), ReaderEightPairs(frames + 17)};
        storePair(ReaderPickPairOfThirtyTwo(even, odd, index), Fractions(fraction), at);
    };
    const ReaderWindow window(walk, count);
    if (window.open)
        ReaderStepWindows<8>(walk, count, open, loaded);
    else if (window.wide)
        ReaderStepWindows<15>(walk, count, wide, loaded);
    else if (window.paired)
        ReaderStepWindows<32>(walk, count, paired, loaded);
    else
        ReaderStepFractionEights(walk.offset, increment, count, loaded);
}

/** The walk from `start` with the processor's rounding instruction, which FloorOf's baseline lacks: the same
    floor. */
__attribute__((target("avx2"), always_inline)) inline ReaderWalk SteadyWalk(double start, double step) noexcept
{
    const __m128d at = _mm_set_sd(start);
    return ReaderWalk(start, _mm_cvtsd_f64(_mm_floor_sd(at, at)), step);
}

/** Linear over Channels (1 or 2) interleaved 16-bit channels: count (at least 8) frames of `walk` as
    emit(at, left, right) for the eight output frames from `at` (one channel's values as both). A count off a
    multiple of eight ends with the eight frames up to the count, which overlap the eight before (the same
    positions, so the same values). */
template <std::uint32_t Channels, class Emit>
__attribute__((target("avx2"), always_inline)) inline void
LinearInt16Eights(const std::int16_t* data, std::uint32_t count, const ReaderWalk& walk, Emit&& emit) noexcept
{
    if constexpr (Channels == 1)
        MonoLinearInt16Eights(data, count, walk, emit);
    else
        StereoLinearInt16Eights(data, count, walk, emit);
}

/** The read FindSteadySampleRead(true, Channels, kInterpolationLinear, count, step) gives, for a count that is
    a multiple of eight (no eight overlaps another), its frames handed to emit(at, left, right) eight at a time
    as LinearInt16Eights does, and `position` moved on as the read moves it. Only where that call gives a read:
    for a voice's mix fused with its read (the same floats, neither stored nor loaded again). */
template <std::uint32_t Channels, class Emit>
__attribute__((target("avx2"), always_inline)) inline void
ReadSteadyLinearInt16Eights(const std::int16_t* data, double& position, std::uint32_t count, double step,
                            Emit&& emit) noexcept
{
    // The count known whole eights, so that no test for a last, overlapping eight is built in.
    LinearInt16Eights<Channels>(data, count & ~7u, SteadyWalk(position, step), emit);
    position += static_cast<double>(count) * step;
}
} // namespace vyr::reader_lanes
