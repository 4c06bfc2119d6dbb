#pragma once

// Vectors of any width in GCC's generic vector types, for kernels written once for four lanes (SSE, every
// x86-64 processor) and eight (AVX2, where present). Their arithmetic is the per-lane IEEE operation, so
// every width rounds as the scalar form does. Code on eight lanes runs only inside a function with the avx2
// target (callers check CpuSupportsAvx2()); elsewhere GCC would split it into pairs of SSE operations.

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

// Eight-lane values pass between always-inlined functions only: the note on their calling convention is moot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vyr::detail
{
template <std::uint32_t Width> struct Lanes
{
    typedef float Float __attribute__((vector_size(4 * Width)));
    typedef std::int32_t Int __attribute__((vector_size(4 * Width)));
    typedef std::uint32_t UInt __attribute__((vector_size(4 * Width)));
};

/** Four lanes: the SSE type itself, so the intrinsics take them as they are. */
template <> struct Lanes<4>
{
    using Float = __m128;
    typedef std::int32_t Int __attribute__((vector_size(16)));
    typedef std::uint32_t UInt __attribute__((vector_size(16)));
};

template <std::uint32_t Width> using FloatLanes = typename Lanes<Width>::Float;
template <std::uint32_t Width> using IntLanes = typename Lanes<Width>::Int;
/** Phases and other wrapping arithmetic. */
template <std::uint32_t Width> using UIntLanes = typename Lanes<Width>::UInt;

/** Each lane below 2^31 as a float (the signed conversion, which SSE2 has). */
template <std::uint32_t Width>
[[gnu::always_inline]] inline FloatLanes<Width> SmallToFloat(UIntLanes<Width> x) noexcept
{
    return __builtin_convertvector(std::bit_cast<IntLanes<Width>>(x), FloatLanes<Width>);
}

template <std::uint32_t Width>
[[gnu::always_inline]] inline FloatLanes<Width> LoadLanes(const float* p) noexcept
{
    FloatLanes<Width> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <std::uint32_t Width>
[[gnu::always_inline]] inline void StoreLanes(float* p, FloatLanes<Width> v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

/** Every lane x (-0 included, which 0 + x would turn into +0). */
template <std::uint32_t Width> [[gnu::always_inline]] inline FloatLanes<Width> SplatLanes(float x) noexcept
{
    FloatLanes<Width> v;
    for (std::uint32_t k = 0; k < Width; ++k)
        v[k] = x;
    return v;
}

/** min(a, b) lane by lane as minps takes it: a < b ? a : b (b where either is not a number). */
template <std::uint32_t Width>
[[gnu::always_inline]] inline FloatLanes<Width> MinLanes(FloatLanes<Width> a, FloatLanes<Width> b) noexcept
{
    if constexpr (Width == 4)
        return _mm_min_ps(a, b);
    else
        return a < b ? a : b;
}

/** The correctly rounded square root of each lane, four at a time. */
template <std::uint32_t Width>
[[gnu::always_inline]] inline FloatLanes<Width> SqrtLanes(FloatLanes<Width> x) noexcept
{
    if constexpr (Width == 4)
    {
        return _mm_sqrt_ps(x);
    }
    else
    {
        FloatLanes<Width> root;
        for (std::uint32_t k = 0; k < Width; k += 4)
        {
            __m128 part;
            std::memcpy(&part, reinterpret_cast<const float*>(&x) + k, sizeof part);
            part = _mm_sqrt_ps(part);
            std::memcpy(reinterpret_cast<float*>(&root) + k, &part, sizeof part);
        }
        return root;
    }
}

/** a x b + c lane by lane, rounded once (vfmadd), on eight lanes. Only inside a function with the avx2 and
    fma targets (callers check the processor): the builtin, unlike its intrinsic, may sit in the
    always-inlined helpers between. */
template <std::uint32_t Width>
[[gnu::always_inline]] inline FloatLanes<Width> FusedMultiplyAdd(FloatLanes<Width> a, FloatLanes<Width> b,
                                                                 FloatLanes<Width> c) noexcept
{
    static_assert(Width == 8);
    return __builtin_ia32_vfmaddps256(a, b, c);
}

/** The lanes of `x` where `mask` is set, 0 elsewhere. */
template <std::uint32_t Width>
[[gnu::always_inline]] inline FloatLanes<Width> KeepLanes(IntLanes<Width> mask, FloatLanes<Width> x) noexcept
{
    return std::bit_cast<FloatLanes<Width>>(mask & std::bit_cast<IntLanes<Width>>(x));
}
} // namespace vyr::detail

#pragma GCC diagnostic pop
