/*
 * Filters audio through first-order sections, one-poles and allpasses, and designs coefficients
 * for them from frequencies in cycles per sample. Two sections in series can run for up to sixteen
 * chains at once: coefficients and states are gathered into SIMD lanes, a kernel chosen by chain
 * count and AVX support filters the block, and the states alone are scattered back. The processing
 * loops hold their states in locals and store them at the end, so the next block continues from
 * there. The design functions fix a section's gain at DC and at Nyquist, and two such sections can
 * be multiplied out into one biquad.
 */
#include "Vyr/DSP/FirstOrderSections.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <immintrin.h>

namespace vyr
{
// Transposed direct form II: between samples the state holds x * b1 - y * a1, so one float is the
// section's whole memory. With b0 = b1 = 0.5 and a1 = 0, an impulse of 1 gives 0.5, 0.5, 0.
void FirstOrderSection::Process(float* buffer, std::size_t n) noexcept
{
    // A local, because a store to buffer might alias the member s and force it through memory on
    // every sample.
    float state = s;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float y = x * b0 + state;
        state = x * b1 - y * a1;
        buffer[i] = y;
    }
    s = state;
}

// Runs two independent chains in one loop, so that the CPU can overlap their arithmetic while each
// waits on its own feedback. The four sections must be distinct objects: states are read at the
// start and written at the end, so a section passed twice would keep just the last write.
void FirstOrderSection::ProcessTwoInSeriesOnTwo(FirstOrderSection& firstA, FirstOrderSection& secondA,
                                                float* a, FirstOrderSection& firstB,
                                                FirstOrderSection& secondB, float* b, std::size_t n) noexcept
{
    // Each section's one step, as Process takes it.
    const auto step = [](const FirstOrderSection& f, float x, float& state) noexcept
    {
        const float y = x * f.b0 + state;
        state = x * f.b1 - y * f.a1;
        return y;
    };
    float s1 = firstA.s;
    float s2 = secondA.s;
    float s3 = firstB.s;
    float s4 = secondB.s;
    // Copies, so that writes to a and b cannot alias the coefficients and make the loop reload
    // them.
    const FirstOrderSection f1 = firstA;
    const FirstOrderSection f2 = secondA;
    const FirstOrderSection f3 = firstB;
    const FirstOrderSection f4 = secondB;
    for (std::size_t i = 0; i < n; ++i)
    {
        // The inner step comes first: the second section filters the first one's output of the
        // same sample, so the series adds no delay.
        a[i] = step(f2, step(f1, a[i], s1), s2);
        b[i] = step(f4, step(f3, b[i], s3), s4);
    }
    firstA.s = s1;
    secondA.s = s2;
    firstB.s = s3;
    secondB.s = s4;
}

namespace
{
/** Eight chains' coefficients and states, lane k for chain k: first b0, b1, a1, second b0, b1, a1. */
struct LaneSections
{
    // With 32-byte alignment and eight floats to a row, one aligned AVX load takes a whole row,
    // and an aligned SSE load takes the half at lane 0 or 4.
    alignas(32) float coefficients[6][FirstOrderSection::kMaxLanes];
    alignas(32) float states[2][FirstOrderSection::kMaxLanes];
};

/** Where each lane reads and writes a stretch: lanes without a chain read zeros and write a scrap buffer. */
struct LaneRows
{
    // Cutting the block into stretches keeps the zero and scrap rows small whatever n is: 150
    // samples run as 64, 64 and 22.
    static constexpr std::size_t kStretch = 64;
    alignas(32) float zeros[kStretch] = {};
    alignas(32) float scrap[kStretch];
    float* rows[FirstOrderSection::kMaxLanes];
    const float* in[FirstOrderSection::kMaxLanes];

    void Point(float* const* buffers, std::size_t chains, std::size_t from) noexcept
    {
        for (std::size_t k = 0; k < FirstOrderSection::kMaxLanes; ++k)
        {
            // from moves just the real rows; zeros and scrap are reused from their start in each
            // stretch. Entries of buffers at or past chains are not read, so the caller's array
            // needs no more than chains pointers.
            rows[k] = k < chains ? buffers[k] + from : scrap;
            in[k] = k < chains ? rows[k] : zeros;
        }
    }
};

/** Each section's step as Process takes it, in every lane at once. */
inline __m128 LaneStep(__m128 x, __m128 b0, __m128 b1, __m128 a1, __m128& s) noexcept
{
    // y needs the old state, so it is computed before s is replaced.
    const __m128 y = _mm_add_ps(_mm_mul_ps(x, b0), s);
    s = _mm_sub_ps(_mm_mul_ps(x, b1), _mm_mul_ps(y, a1));
    return y;
}

/** Four lanes (chains first .. first + 3) on their own: twelve registers of coefficients and states. */
void RunFourLanes(LaneSections& sections, float* const* buffers, std::size_t chains, std::size_t first,
                  std::size_t n) noexcept
{
    // first must be 0 or 4: _mm_load_ps needs 16-byte alignment, which the rows have at these
    // offsets.
    const auto lane = [&](int row) { return _mm_load_ps(&sections.coefficients[row][first]); };
    const __m128 fb0 = lane(0), fb1 = lane(1), fa1 = lane(2), gb0 = lane(3), gb1 = lane(4), ga1 = lane(5);
    __m128 fs = _mm_load_ps(&sections.states[0][first]);
    __m128 gs = _mm_load_ps(&sections.states[1][first]);
    // Each call moves fs and gs on by one sample, so the calls must come in time order.
    const auto both = [&](__m128 x) noexcept
    { return LaneStep(LaneStep(x, fb0, fb1, fa1, fs), gb0, gb1, ga1, gs); };
    LaneRows lanes;
    for (std::size_t from = 0; from < n; from += LaneRows::kStretch)
    {
        const std::size_t len = std::min(LaneRows::kStretch, n - from);
        lanes.Point(buffers, chains, from);
        // Point sets up all eight lanes, and this group takes four of them. With chains = 6 and
        // first = 4, its first two lanes are chains 4 and 5, and the other two read zeros and
        // write scrap.
        float* const* rows = lanes.rows + first;
        const float* const* in = lanes.in + first;
        std::size_t i = 0;
        // Four samples at a time, turned so that a register holds one sample of each chain.
        for (; i + 4 <= len; i += 4)
        {
            __m128 r0 = _mm_loadu_ps(in[0] + i);
            __m128 r1 = _mm_loadu_ps(in[1] + i);
            __m128 r2 = _mm_loadu_ps(in[2] + i);
            __m128 r3 = _mm_loadu_ps(in[3] + i);
            // Feedback ties each sample to the one before it in the same chain, so the parallel
            // work has to be across chains, not along time.
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            r0 = both(r0);
            r1 = both(r1);
            r2 = both(r2);
            r3 = both(r3);
            // The transpose is its own inverse: a second one gives back one row of four samples
            // per chain.
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(rows[0] + i, r0);
            _mm_storeu_ps(rows[1] + i, r1);
            _mm_storeu_ps(rows[2] + i, r2);
            _mm_storeu_ps(rows[3] + i, r3);
        }
        // At most three samples are left, and only in the last stretch, since kStretch is a
        // multiple of four.
        for (; i < len; ++i)
        {
            alignas(16) float y[4];
            _mm_store_ps(y, both(_mm_setr_ps(in[0][i], in[1][i], in[2][i], in[3][i])));
            for (int k = 0; k < 4; ++k)
                rows[k][i] = y[k];
        }
    }
    _mm_store_ps(&sections.states[0][first], fs);
    _mm_store_ps(&sections.states[1][first], gs);
}

/** LaneStep through both sections, eight lanes. */
__attribute__((target("avx"))) inline __m256 StepTwoAvx(__m256 x, __m256 fb0, __m256 fb1, __m256 fa1, __m256& fs,
                                                       __m256 gb0, __m256 gb1, __m256 ga1, __m256& gs) noexcept
{
    const __m256 y = _mm256_add_ps(_mm256_mul_ps(x, fb0), fs);
    fs = _mm256_sub_ps(_mm256_mul_ps(x, fb1), _mm256_mul_ps(y, fa1));
    // The second section is fed y, not x. Both states are references that move on one sample per
    // call, so callers must step through time in order.
    const __m256 z = _mm256_add_ps(_mm256_mul_ps(y, gb0), gs);
    gs = _mm256_sub_ps(_mm256_mul_ps(y, gb1), _mm256_mul_ps(z, ga1));
    return z;
}

/** All eight lanes in one AVX register each: coefficients and states fit the sixteen registers. */
__attribute__((target("avx"))) void RunEightLanesAvx(LaneSections& sections, float* const* buffers,
                                                    std::size_t chains, std::size_t n) noexcept
{
    const float(&c)[6][FirstOrderSection::kMaxLanes] = sections.coefficients;
    const __m256 fb0 = _mm256_load_ps(c[0]), fb1 = _mm256_load_ps(c[1]), fa1 = _mm256_load_ps(c[2]);
    const __m256 gb0 = _mm256_load_ps(c[3]), gb1 = _mm256_load_ps(c[4]), ga1 = _mm256_load_ps(c[5]);
    __m256 fs = _mm256_load_ps(sections.states[0]);
    __m256 gs = _mm256_load_ps(sections.states[1]);
    LaneRows lanes;
    for (std::size_t from = 0; from < n; from += LaneRows::kStretch)
    {
        const std::size_t len = std::min(LaneRows::kStretch, n - from);
        lanes.Point(buffers, chains, from);
        float* const* rows = lanes.rows;
        const float* const* in = lanes.in;
        std::size_t i = 0;
        for (; i + 4 <= len; i += 4)
        {
            // The l registers take chains 0 to 3 and the h registers chains 4 to 7, because
            // _MM_TRANSPOSE4_PS works on four-float registers.
            __m128 l0 = _mm_loadu_ps(in[0] + i), l1 = _mm_loadu_ps(in[1] + i), l2 = _mm_loadu_ps(in[2] + i),
                   l3 = _mm_loadu_ps(in[3] + i);
            __m128 h0 = _mm_loadu_ps(in[4] + i), h1 = _mm_loadu_ps(in[5] + i), h2 = _mm_loadu_ps(in[6] + i),
                   h3 = _mm_loadu_ps(in[7] + i);
            _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
            _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
            // _mm256_set_m128 takes the high half first. Lane k of x[j] is then chain k at sample
            // i + j, the lane order in which the coefficients were loaded.
            __m256 x[4] = {_mm256_set_m128(h0, l0), _mm256_set_m128(h1, l1), _mm256_set_m128(h2, l2),
                           _mm256_set_m128(h3, l3)};
            for (__m256& v : x)
                v = StepTwoAvx(v, fb0, fb1, fa1, fs, gb0, gb1, ga1, gs);
            // Splits each vector into its chain groups again, so that the same transposes can turn
            // samples back into rows.
            l0 = _mm256_castps256_ps128(x[0]), l1 = _mm256_castps256_ps128(x[1]);
            l2 = _mm256_castps256_ps128(x[2]), l3 = _mm256_castps256_ps128(x[3]);
            h0 = _mm256_extractf128_ps(x[0], 1), h1 = _mm256_extractf128_ps(x[1], 1);
            h2 = _mm256_extractf128_ps(x[2], 1), h3 = _mm256_extractf128_ps(x[3], 1);
            _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
            _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
            _mm_storeu_ps(rows[0] + i, l0), _mm_storeu_ps(rows[1] + i, l1), _mm_storeu_ps(rows[2] + i, l2);
            _mm_storeu_ps(rows[3] + i, l3), _mm_storeu_ps(rows[4] + i, h0), _mm_storeu_ps(rows[5] + i, h1);
            _mm_storeu_ps(rows[6] + i, h2), _mm_storeu_ps(rows[7] + i, h3);
        }
        for (; i < len; ++i)
        {
            // y is input and output in turn: one sample of each lane is gathered, filtered and
            // scattered.
            alignas(32) float y[FirstOrderSection::kMaxLanes];
            for (std::size_t k = 0; k < FirstOrderSection::kMaxLanes; ++k)
                y[k] = in[k][i];
            _mm256_store_ps(y, StepTwoAvx(_mm256_load_ps(y), fb0, fb1, fa1, fs, gb0, gb1, ga1, gs));
            for (std::size_t k = 0; k < FirstOrderSection::kMaxLanes; ++k)
                rows[k][i] = y[k];
        }
    }
    _mm256_store_ps(sections.states[0], fs);
    _mm256_store_ps(sections.states[1], gs);
    // Clears the upper register halves, so that SSE code running afterwards pays no penalty for
    // the change from AVX.
    _mm256_zeroupper();
}

/** Sixteen chains in two groups of eight, each group's chain g + 2k + h in lane k + 4h of its vector: rows
    loaded two to a vector (one per half) come out of an in-half transpose in that order, sparing the
    cross-half shuffles. Coefficients first b0, b1, a1, second b0, b1, a1, then the two states. */
struct WideLaneSections
{
    static constexpr std::size_t kLanes = FirstOrderSection::kMaxWideLanes;
    alignas(32) float values[8][kLanes];

    static std::size_t LaneOf(std::size_t chain) noexcept
    {
        // Chains 0 to 7 land in lanes 0, 4, 1, 5, 2, 6, 3, 7: even chains in the low half, odd
        // ones in the high half. For chain 13, g = 1 and r = 5, giving lane 8 + 2 + 4 = 14. The
        // mapping is one to one, so filling by chain fills each lane once.
        const std::size_t g = chain / 8;
        const std::size_t r = chain % 8;
        return 8 * g + r / 2 + 4 * (r % 2);
    }
};

/** The in-half transpose of four vectors: half h of output s holds sample s of the four rows in half h. */
__attribute__((target("avx"))) inline void TransposeHalves(__m256& a, __m256& b, __m256& c, __m256& d) noexcept
{
    // In each half t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1, so the first shuffle gives a0 b0 c0 d0
    // and the second a1 b1 c1 d1; t1 and t3 do the same for samples 2 and 3. Applying the whole
    // function twice restores the rows.
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

/** Four samples of rows r and r + 1, one to each half. */
__attribute__((target("avx"))) inline __m256 LoadRowPair(const float* const* rows, int r, std::size_t i) noexcept
{
    // The intrinsic takes the high half's address first, so row r fills the low half and row r + 1
    // the high half, matching LaneOf's split into even and odd.
    return _mm256_loadu2_m128(rows[r + 1] + i, rows[r] + i);
}

// Inverse of LoadRowPair, with the same address order; swapping it in one of the two would
// exchange neighbouring chains.
__attribute__((target("avx"))) inline void StoreRowPair(float* const* rows, int r, std::size_t i, __m256 x) noexcept
{
    _mm256_storeu2_m128(rows[r + 1] + i, rows[r] + i, x);
}

// The a vectors carry chains 0 to 7 and the b vectors chains 8 to 15. Their steps alternate
// because each step waits for the states of the previous one in its group, while the other group's
// step is independent and can overlap it. chains must be at least 8: the unsigned chains - 8 would
// wrap below that, and Point would then take pointers past the end of buffers.
__attribute__((target("avx"))) void RunSixteenLanesAvx(WideLaneSections& sections, float* const* buffers,
                                                      std::size_t chains, std::size_t n) noexcept
{
    constexpr std::size_t kLanes = WideLaneSections::kLanes;
    const float(&v)[8][kLanes] = sections.values;
    const __m256 fb0a = _mm256_load_ps(v[0]), fb1a = _mm256_load_ps(v[1]), fa1a = _mm256_load_ps(v[2]);
    const __m256 gb0a = _mm256_load_ps(v[3]), gb1a = _mm256_load_ps(v[4]), ga1a = _mm256_load_ps(v[5]);
    const __m256 fb0b = _mm256_load_ps(v[0] + 8), fb1b = _mm256_load_ps(v[1] + 8), fa1b = _mm256_load_ps(v[2] + 8);
    const __m256 gb0b = _mm256_load_ps(v[3] + 8), gb1b = _mm256_load_ps(v[4] + 8), ga1b = _mm256_load_ps(v[5] + 8);
    __m256 fsa = _mm256_load_ps(v[6]), gsa = _mm256_load_ps(v[7]);
    __m256 fsb = _mm256_load_ps(v[6] + 8), gsb = _mm256_load_ps(v[7] + 8);
    LaneRows lanes[2];
    for (std::size_t from = 0; from < n; from += LaneRows::kStretch)
    {
        const std::size_t len = std::min(LaneRows::kStretch, n - from);
        // With 11 chains, the first group has eight real rows and the second three, its other five
        // lanes running on zeros and scrap.
        lanes[0].Point(buffers, std::min<std::size_t>(chains, 8), from);
        lanes[1].Point(buffers + 8, chains - 8, from);
        const float* const* inA = lanes[0].in;
        const float* const* inB = lanes[1].in;
        float* const* outA = lanes[0].rows;
        float* const* outB = lanes[1].rows;
        std::size_t i = 0;
        for (; i + 4 <= len; i += 4)
        {
            // Each load holds four samples of two neighbouring rows. After the transpose, a0 holds
            // sample i of rows 0, 2, 4, 6 in its low half and of rows 1, 3, 5, 7 in its high half,
            // which is LaneOf's order.
            __m256 a0 = LoadRowPair(inA, 0, i), a1 = LoadRowPair(inA, 2, i), a2 = LoadRowPair(inA, 4, i),
                   a3 = LoadRowPair(inA, 6, i);
            __m256 b0 = LoadRowPair(inB, 0, i), b1 = LoadRowPair(inB, 2, i), b2 = LoadRowPair(inB, 4, i),
                   b3 = LoadRowPair(inB, 6, i);
            TransposeHalves(a0, a1, a2, a3);
            TransposeHalves(b0, b1, b2, b3);
            a0 = StepTwoAvx(a0, fb0a, fb1a, fa1a, fsa, gb0a, gb1a, ga1a, gsa);
            b0 = StepTwoAvx(b0, fb0b, fb1b, fa1b, fsb, gb0b, gb1b, ga1b, gsb);
            a1 = StepTwoAvx(a1, fb0a, fb1a, fa1a, fsa, gb0a, gb1a, ga1a, gsa);
            b1 = StepTwoAvx(b1, fb0b, fb1b, fa1b, fsb, gb0b, gb1b, ga1b, gsb);
            a2 = StepTwoAvx(a2, fb0a, fb1a, fa1a, fsa, gb0a, gb1a, ga1a, gsa);
            b2 = StepTwoAvx(b2, fb0b, fb1b, fa1b, fsb, gb0b, gb1b, ga1b, gsb);
            a3 = StepTwoAvx(a3, fb0a, fb1a, fa1a, fsa, gb0a, gb1a, ga1a, gsa);
            b3 = StepTwoAvx(b3, fb0b, fb1b, fa1b, fsb, gb0b, gb1b, ga1b, gsb);
            TransposeHalves(a0, a1, a2, a3);
            TransposeHalves(b0, b1, b2, b3);
            StoreRowPair(outA, 0, i, a0), StoreRowPair(outA, 2, i, a1), StoreRowPair(outA, 4, i, a2);
            StoreRowPair(outA, 6, i, a3), StoreRowPair(outB, 0, i, b0), StoreRowPair(outB, 2, i, b1);
            StoreRowPair(outB, 4, i, b2), StoreRowPair(outB, 6, i, b3);
        }
        for (; i < len; ++i)
        {
            alignas(32) float y[kLanes];
            // No transpose sorts the lanes here, so LaneOf must place each sample beside its
            // chain's coefficients: chain 1 goes to lane 4.
            for (std::size_t k = 0; k < kLanes; ++k)
                y[WideLaneSections::LaneOf(k)] = k < 8 ? inA[k][i] : inB[k - 8][i];
            const __m256 ya = StepTwoAvx(_mm256_load_ps(y), fb0a, fb1a, fa1a, fsa, gb0a, gb1a, ga1a, gsa);
            const __m256 yb = StepTwoAvx(_mm256_load_ps(y + 8), fb0b, fb1b, fa1b, fsb, gb0b, gb1b, ga1b, gsb);
            _mm256_store_ps(y, ya);
            _mm256_store_ps(y + 8, yb);
            for (std::size_t k = 0; k < kLanes; ++k)
                (k < 8 ? outA[k] : outB[k - 8])[i] = y[WideLaneSections::LaneOf(k)];
        }
    }
    _mm256_store_ps(sections.values[6], fsa);
    _mm256_store_ps(sections.values[7], gsa);
    _mm256_store_ps(sections.values[6] + 8, fsb);
    _mm256_store_ps(sections.values[7] + 8, gsb);
    _mm256_zeroupper();
}

// Tested at run time, since the AVX functions would stop with an illegal instruction on a CPU
// without it. The init call comes first because this runs during static initialization, possibly
// before the compiler's own CPU detection. Code that runs before this line sees false and takes
// the SSE path.
const bool kLanesWithAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
} // namespace

// Chains past kMaxLanes are left unfiltered by the clamp. No section may appear twice among first
// and second: each lane works on its own copy of the state, and the last one written back would
// win.
void FirstOrderSection::ProcessTwoInSeriesInLanes(FirstOrderSection* const* first, FirstOrderSection* const* second,
                                                  float* const* buffers, std::size_t chains, std::size_t n) noexcept
{
    chains = std::min(chains, kMaxLanes);
    if (chains == 0 || n == 0)
        return;
    // Lanes without a chain: identity sections on zeros.
    LaneSections sections;
    // Idle lanes are filled too, because the kernels load whole groups of lanes and sections
    // starts out uninitialized.
    for (std::size_t k = 0; k < kMaxLanes; ++k)
    {
        const FirstOrderSection f = k < chains ? *first[k] : FirstOrderSection{};
        const FirstOrderSection g = k < chains ? *second[k] : FirstOrderSection{};
        const float values[6] = {f.b0, f.b1, f.a1, g.b0, g.b1, g.a1};
        for (int row = 0; row < 6; ++row)
            sections.coefficients[row][k] = values[row];
        sections.states[0][k] = f.s;
        sections.states[1][k] = g.s;
    }
    // Up to four chains fit one SSE pass, where AVX would only add idle lanes. Six chains take one
    // AVX pass or, without AVX, two SSE passes over the block, from lanes 0 and 4.
    if (kLanesWithAvx && chains > 4)
        RunEightLanesAvx(sections, buffers, chains, n);
    else
        for (std::size_t lane = 0; lane < chains; lane += 4)
            RunFourLanes(sections, buffers, chains, lane, n);
    for (std::size_t k = 0; k < chains; ++k)
    {
        first[k]->s = sections.states[0][k];
        second[k]->s = sections.states[1][k];
    }
}

void FirstOrderSection::ProcessTwoInSeriesInWideLanes(FirstOrderSection* const* first,
                                                      FirstOrderSection* const* second, float* const* buffers,
                                                      std::size_t chains, std::size_t n) noexcept
{
    chains = std::min(chains, kMaxWideLanes);
    // Eight chains or fewer gain nothing from the wide kernel, which also relies on chains being
    // above 8. Without AVX, 11 chains run here as groups of 8 and 3.
    if (chains <= kMaxLanes || !kLanesWithAvx)
    {
        for (std::size_t from = 0; from < chains; from += kMaxLanes)
            ProcessTwoInSeriesInLanes(first + from, second + from, buffers + from,
                                      std::min(kMaxLanes, chains - from), n);
        return;
    }
    if (n == 0)
        return;
    // Lanes without a chain: identity sections on zeros.
    WideLaneSections sections;
    for (std::size_t k = 0; k < kMaxWideLanes; ++k)
    {
        const FirstOrderSection f = k < chains ? *first[k] : FirstOrderSection{};
        const FirstOrderSection g = k < chains ? *second[k] : FirstOrderSection{};
        const float values[8] = {f.b0, f.b1, f.a1, g.b0, g.b1, g.a1, f.s, g.s};
        const std::size_t lane = WideLaneSections::LaneOf(k);
        for (int row = 0; row < 8; ++row)
            sections.values[row][lane] = values[row];
    }
    RunSixteenLanesAvx(sections, buffers, chains, n);
    for (std::size_t k = 0; k < chains; ++k)
    {
        // States must come back through the mapping that placed them: lane 1, for example, holds
        // chain 2.
        first[k]->s = sections.values[6][WideLaneSections::LaneOf(k)];
        second[k]->s = sections.values[7][WideLaneSections::LaneOf(k)];
    }
}

// Glides linearly from the current coefficients to target's while this section's own state runs
// on; target's state is not used. The first sample still has the old values and the last is one
// step short: b0 going from 0 to 1 over n = 4 takes 0, 0.25, 0.5, 0.75. Since a1 stays between its
// two end values, the ramp is stable if both ends are.
void FirstOrderSection::ProcessRamped(float* buffer, const FirstOrderSection& target, std::size_t n) noexcept
{
    if (n > 0)
    {
        const float perSample = 1.0f / static_cast<float>(n);
        const float stepB0 = (target.b0 - b0) * perSample;
        const float stepB1 = (target.b1 - b1) * perSample;
        const float stepA1 = (target.a1 - a1) * perSample;
        float state = s;
        float rampB0 = b0;
        float rampB1 = b1;
        float rampA1 = a1;
        for (std::size_t i = 0; i < n; ++i)
        {
            const float x = buffer[i];
            const float y = x * rampB0 + state;
            state = x * rampB1 - rampA1 * y;
            buffer[i] = y;
            rampB0 += stepB0;
            rampB1 += stepB1;
            rampA1 += stepA1;
        }
        s = state;
    }
    // Ends on target's own values rather than the summed steps, so rounding does not build up from
    // ramp to ramp. Being outside the if, it also applies when n is 0.
    CopyCoefficients(target);
}

// A bilinear first-order shelf, for f between 0 and 0.5: (b0 + b1) / (1 + a1) equals dcGain and
// (b0 - b1) / (1 - a1) equals nyquistGain. With f = 0.25, dcGain = 4 and nyquistGain = 1, r is 4
// and t is 0.5, so b0 = 2, b1 = 0.667 and a1 = -0.333.
FirstOrderSection FirstOrderSection::DesignShelf(double f, double dcGain, double nyquistGain) noexcept
{
    // Written as a negated test so that NaN is caught along with zero and negative gains; the tiny
    // floor keeps the ratio and its square root usable.
    if (!(dcGain > 0.0))
        dcGain = 1e-20;
    if (!(nyquistGain > 0.0))
        nyquistGain = 1e-20;
    const double g = nyquistGain;
    const double r = dcGain / g;
    // Dividing by sqrt(r) puts the geometric mean of the two gains, half the shelf in dB, exactly
    // at f.
    const double t = std::tan(M_PI * f) / std::sqrt(r);
    FirstOrderSection section;
    section.b0 = static_cast<float>(g * (r * t + 1.0) / (t + 1.0));
    section.b1 = static_cast<float>(g * (r * t - 1.0) / (t + 1.0));
    section.a1 = static_cast<float>((t - 1.0) / (t + 1.0));
    return section;
}

// A low-pass with gain 1 at DC and m at Nyquist, where m is the gain an analog one-pole with
// corner f has at 0.5; a plain bilinear design would fall to zero there. With f = 0.25, t is 1 and
// m 0.447, so b0 = 0.724, b1 = 0.276 and a1 = 0. f must lie between 0 and 0.5: at 0, a1 becomes -1
// and the pole reaches the unit circle.
FirstOrderSection FirstOrderSection::DesignFromFrequency(double f) noexcept
{
    const double t = std::tan(M_PI * f);
    const double m = 1.0 / std::sqrt((0.5 / f) * (0.5 / f) + 1.0);
    FirstOrderSection section;
    section.b0 = static_cast<float>((t + m) / (t + 1.0));
    section.b1 = static_cast<float>((t - m) / (t + 1.0));
    section.a1 = static_cast<float>((t - 1.0) / (t + 1.0));
    return section;
}

// The high-pass counterpart, with the same pole: b0 and b1 cancel at DC, and the gain at Nyquist
// is that of an analog one-pole high-pass at 0.5. f must be above 0, or m becomes infinity over
// infinity.
FirstOrderSection FirstOrderSection::DesignFromFrequencyAlt(double f) noexcept
{
    const double t = std::tan(M_PI * f);
    const double m = (0.5 / f) / std::sqrt((0.5 / f) * (0.5 / f) + 1.0);
    FirstOrderSection section;
    section.b0 = static_cast<float>(m / (t + 1.0));
    section.b1 = static_cast<float>(-m / (t + 1.0));
    section.a1 = static_cast<float>((t - 1.0) / (t + 1.0));
    return section;
}

// Multiplies the two transfer functions, so the order of p and q does not matter; their states are
// not carried over. The denominators' leading 1 is implied, which is why a1 is a plain sum.
// Numerators (1, 0.5) and (1, -0.5) give 1, 0, -0.25.
void CombineFirstOrderSections(BiquadCoefficients& out, const FirstOrderSection& p,
                               const FirstOrderSection& q) noexcept
{
    out.b0 = p.b0 * q.b0;
    out.b1 = q.b0 * p.b1 + p.b0 * q.b1;
    out.b2 = p.b1 * q.b1;
    out.a1 = p.a1 + q.a1;
    out.a2 = p.a1 * q.a1;
}

// Each shelf is designed relative to the middle, which both leave near 1 if the frequencies are
// well apart. Gains of 2, 4 and 1 make one shelf rise from 0.5 to 1 and the other fall from 1 to
// 0.25; times 4, that is 2, 4, 1 again. midGain is a divisor and must not be zero.
void DesignShelfPairLinear(BiquadCoefficients& out, double lowGain, double midGain, double highGain,
                           double lowFreq, double highFreq) noexcept
{
    const FirstOrderSection first = FirstOrderSection::DesignShelf(lowFreq, lowGain / midGain, 1.0);
    const FirstOrderSection second = FirstOrderSection::DesignShelf(highFreq, 1.0, highGain / midGain);
    CombineFirstOrderSections(out, first, second);
    // Scaling the numerator alone changes the level and leaves the poles where they are.
    out.b0 *= midGain;
    out.b1 *= midGain;
    out.b2 *= midGain;
}

void DesignShelfPair(BiquadCoefficients& out, double lowGainDb, double midGainDb, double highGainDb,
                     double lowFreq, double highFreq) noexcept
{
    DesignShelfPairLinear(out, std::pow(10.0, lowGainDb / 20.0), std::pow(10.0, midGainDb / 20.0),
                          std::pow(10.0, highGainDb / 20.0), lowFreq, highFreq);
}

// The state moves the fraction 1 - c of the way to each input: with c = 0.75, a step of 1 from
// rest gives 0.25, then 0.4375. src and dst may be the same buffer.
void OnePoleFilter::ProcessLowPass(const float* src, float* dst, std::size_t n) noexcept
{
    const float k = 1.0f - c;
    float state = s;
    for (std::size_t i = 0; i < n; ++i)
    {
        state = state + (src[i] - state) * k;
        dst[i] = state;
    }
    s = state;
}

// Outputs what the low-pass would remove. Both methods keep their memory in s, so one object can
// serve just one of them on one signal.
void OnePoleFilter::ProcessHighPass(const float* src, float* dst, std::size_t n) noexcept
{
    const float k = 1.0f - c;
    float state = s;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = src[i];
        state = state + (x - state) * k;
        dst[i] = x - state;
    }
    s = state;
}

// Two independent signals share the loop so that their feedback chains overlap in the CPU. The
// four filters must be distinct objects, as their states are written back separately at the end.
void OnePoleFilter::ProcessHighThenLowPair(OnePoleFilter& highFirst, OnePoleFilter& lowFirst, float* first,
                                           OnePoleFilter& highSecond, OnePoleFilter& lowSecond, float* second,
                                           std::size_t n) noexcept
{
    const float hk1 = 1.0f - highFirst.c, lk1 = 1.0f - lowFirst.c;
    const float hk2 = 1.0f - highSecond.c, lk2 = 1.0f - lowSecond.c;
    float h1 = highFirst.s, l1 = lowFirst.s, h2 = highSecond.s, l2 = lowSecond.s;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = first[i];
        const float u = second[i];
        h1 = h1 + (x - h1) * hk1;
        h2 = h2 + (u - h2) * hk2;
        const float hx = x - h1;
        const float hu = u - h2;
        // The low-pass takes this sample's high-pass output, so h1 and hx have to be computed
        // first.
        l1 = l1 + (hx - l1) * lk1;
        l2 = l2 + (hu - l2) * lk2;
        first[i] = l1;
        second[i] = l2;
    }
    highFirst.s = h1;
    lowFirst.s = l1;
    highSecond.s = h2;
    lowSecond.s = l2;
}

// A frequency of 0 gives c = 1, at which the low-pass holds its state; 0.1 gives about 0.533, and
// higher frequencies bring c towards 0, where the input passes unchanged.
double OnePoleFilter::CoefficientFromFrequency(double normFreq) noexcept
{
    return std::exp(-2.0 * M_PI * normFreq);
}

float OnePoleFilter::CoefficientFromFrequency(float normFreq) noexcept
{
    return std::exp(-2.0f * static_cast<float>(M_PI) * normFreq);
}

// Finds the c at which the one-pole low-pass has gainDb at normFreq. For C = 0.25 (about -6 dB) at
// 0.25, b is -2, d is 0.75 and the discriminant 1.75, so c is about 0.451.
double OnePoleFilter::CoefficientForAttenuation(double gainDb, double normFreq) noexcept
{
    // At 0 dB d is zero and the formula below would be 0 / 0; c = 0 passes the signal unchanged.
    if (gainDb == 0.0)
        return 0.0;
    // |H|^2 = (1 - c)^2 / (1 - 2c cos w + c^2) = C, a quadratic in c whose roots multiply to 1: the smaller one.
    const double C = std::pow(10.0, gainDb / 10.0);
    const double b = 2.0 * C * std::cos(2.0 * M_PI * normFreq) - 2.0;
    const double d = 1.0 - C;
    const double discriminant = b * b - 4.0 * d * d;
    // Some boosts have no real root: C = 2 at normFreq 1/6 gives b = 0 and d = -1, hence -4. The
    // negated test also turns NaN into a pass-through.
    if (!(discriminant >= 0.0))
        return 0.0;
    return -(b + std::sqrt(discriminant)) / (2.0 * d);
}

// Realizes (c + z^-1) / (1 + c z^-1) with a single state: the mirrored coefficients make the gain
// 1 at every frequency. With c = 0.5 an impulse gives 0.5, 0.75, -0.375. Stability needs c between
// -1 and 1.
void FirstOrderAllpass::Process(float* buffer, std::size_t n) noexcept
{
    float state = s;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float y = c * x + state;
        state = x - c * y;
        buffer[i] = y;
    }
    s = state;
}

// Delay in samples at w radians per sample. With c = 0 the section is a pure one-sample delay: the
// lag equals w and the result is 1.
float FirstOrderAllpass::PhaseDelay(float c, float w) noexcept
{
    // lag / w would be 0 / 0 here, so the limit is returned: 1/3 for c = 0.5.
    if (w == 0.0f)
        return (1.0f - c) / (1.0f + c);
    // std::complex<float> division scales both parts by a power of two, so no part overflows.
    const std::complex<float> e(std::cos(w), -std::sin(w));
    const std::complex<float> h = (c + e) / (1.0f + c * e);
    const float phi = std::atan2(h.imag(), h.real());
    const float pi = static_cast<float>(M_PI);
    // This is -phi, except that a phase of +pi, which rounding can produce near w = pi, becomes a
    // lag of pi instead of -pi.
    const float lag = pi - std::fmod(phi + pi, 2.0f * pi);
    return lag / w;
}

void SecondOrderAllpass::Process(float* buffer, std::size_t n) noexcept
{
    float xm1 = x1;
    float xm2 = x2;
    float ym1 = y1;
    float ym2 = y2;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        // The numerator a2, a1, 1 is the denominator 1, a1, a2 reversed, which keeps the gain at
        // 1; changing one side alone would break that.
        const float y = a2 * x + a1 * xm1 + xm2 - (a2 * ym2 + a1 * ym1);
        // The older value of each pair is moved first, before the newer one is overwritten.
        xm2 = xm1;
        xm1 = x;
        ym2 = ym1;
        ym1 = y;
        buffer[i] = y;
    }
    x1 = xm1;
    x2 = xm2;
    y1 = ym1;
    y2 = ym2;
}

// Places a pole pair at radius r and angles of plus and minus 2 pi normFreq. Any width above -1
// keeps r below 1 and so the filter stable; a larger width moves the poles closer to the unit
// circle. Width 1 gives r = 0.368 and a last coefficient of 0.135.
SecondOrderAllpass::Coefficients SecondOrderAllpass::Design(float normFreq, float width) noexcept
{
    const float r = std::exp(-2.0f / (width + 1.0f));
    return {-2.0f * r * std::cos(2.0f * static_cast<float>(M_PI) * normFreq), r * r};
}
} // namespace vyr
