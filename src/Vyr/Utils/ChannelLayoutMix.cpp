/*
 * Supplies the coefficients and the compensation gain for converting audio between channel
 * layouts. FillRow decides where one source channel goes, MakeMatrix stacks those rows for one
 * pair of layouts, and MakeMatrices does so for all pairs at compile time. At run time the two
 * public functions only turn the layouts into table indices and look up the result. The gain is
 * kept apart from the matrix: the coefficients do not include it.
 */
#include "Vyr/Utils/ChannelLayoutMix.h"

#include <array>
#include <cstddef>

namespace vyr
{
namespace
{
using T = ChannelType;

constexpr int kMaxChannels = 12;
constexpr int kLayoutCount = 9;                                          // 1 to 8 and 12
constexpr float kHalfPower = static_cast<float>(0.70710678118654752440); // 1/sqrt(2)

// LayoutAt is the inverse over 0 to 8, and both must change together. LrcCs and Ambisonic have no
// index and give -1.
constexpr int LayoutIndex(ChannelLayout layout) noexcept
{
    const auto code = static_cast<std::int32_t>(layout);
    if (code >= 1 && code <= 8)
        return code - 1;
    return code == 12 ? 8 : -1;
}

constexpr ChannelLayout LayoutAt(int index) noexcept
{
    return static_cast<ChannelLayout>(index == 8 ? 12 : index + 1);
}

constexpr int FindChannel(ChannelLayout layout, ChannelType type) noexcept
{
    const auto types = detail::ChannelTypesOf(layout);
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == type)
            return static_cast<int>(i);
    return -1;
}

// Rows are packed with the target's channel count as stride, not kMaxChannels: the weight from
// source channel j to target channel i is at j * targetChannels + i. Whatever no row sets stays 0.
struct MixMatrix
{
    std::array<float, kMaxChannels * kMaxChannels> coefficients{};
};

// Where one source channel goes in the target layout. Every target but mono holds L and R, so every
// source channel lands somewhere: kinds the target lacks fold onto their nearest neighbours.
constexpr void FillRow(ChannelLayout source, ChannelLayout target, ChannelType type, float* row) noexcept
{
    // Kinds the target lacks are skipped. The gain is assigned, not added, so two puts to the same
    // kind would keep only the last.
    const auto put = [&](ChannelType to, float gain)
    {
        if (const int i = FindChannel(target, to); i >= 0)
            row[i] = gain;
    };
    const bool targetHasCenter = FindChannel(target, T::Center) >= 0;

    // Handled first because mono has no Left or Right for the folding below to use. All source
    // channels enter at full weight; the gain table holds the matching reduction, such as
    // 1/sqrt(2) for stereo.
    if (target == ChannelLayout::Mono)
    {
        put(T::Mono, 1.0f);
        return;
    }
    if (type == T::Mono)
    {
        if (targetHasCenter)
            put(T::Center, 1.0f);
        else
        {
            put(T::Left, 1.0f);
            put(T::Right, 1.0f);
        }
        return;
    }
    if (FindChannel(target, type) >= 0)
    {
        // Stereo to Lrc gives the Left row {1, 0, 0.707} and the Right row {0, 1, 0.707}.
        put(type, 1.0f);
        // A source without a centre feeds the target's centre from its front pair.
        if ((type == T::Left || type == T::Right) && targetHasCenter && FindChannel(source, T::Center) < 0)
            put(T::Center, kHalfPower);
        return;
    }
    const bool targetHasSurrounds = FindChannel(target, T::LeftSurround) >= 0;
    const bool targetHasSplitLfe = FindChannel(target, T::LeftLfe) >= 0;
    const bool targetHasLfe = FindChannel(target, T::Lfe) >= 0;
    // Only kinds the target lacks get here. Left and Right never do, since each target other than
    // mono has both.
    switch (type)
    {
    case T::Center:
        // Split over two channels at 1/sqrt(2) each, the squares add up to 1, which keeps the
        // channel's power.
        put(T::Left, kHalfPower);
        put(T::Right, kHalfPower);
        break;
    case T::Lfe:
        put(targetHasSplitLfe ? T::LeftLfe : T::Left, kHalfPower);
        put(targetHasSplitLfe ? T::RightLfe : T::Right, kHalfPower);
        break;
    case T::LeftLfe:
        put(targetHasLfe ? T::Lfe : T::Left, kHalfPower);
        break;
    case T::RightLfe:
        put(targetHasLfe ? T::Lfe : T::Right, kHalfPower);
        break;
    case T::CenterSurround:
        put(targetHasSurrounds ? T::LeftSurround : T::Left, kHalfPower);
        put(targetHasSurrounds ? T::RightSurround : T::Right, kHalfPower);
        break;
    case T::LeftSurround:
    case T::LeftCenter:
    case T::LeftHigh:
        put(T::Left, 1.0f);
        break;
    case T::RightSurround:
    case T::RightCenter:
    case T::RightHigh:
        put(T::Right, 1.0f);
        break;
    // The ambisonic kinds would end here with an empty row, but LayoutAt yields no layout that
    // contains them.
    default:
        break;
    }
}

constexpr MixMatrix MakeMatrix(ChannelLayout source, ChannelLayout target) noexcept
{
    MixMatrix matrix;
    const int targetChannels = GetNumChannels(target);
    // Surround51 to Stereo fills six rows of two: L {1, 0}, R {0, 1}, C and LFE {0.707, 0.707}, Ls
    // {1, 0}, Rs {0, 1}.
    for (int j = 0; j < GetNumChannels(source); ++j)
        FillRow(source, target, GetChannelType(source, j), matrix.coefficients.data() + j * targetChannels);
    return matrix;
}

constexpr auto MakeMatrices() noexcept
{
    std::array<MixMatrix, kLayoutCount * kLayoutCount> matrices{};
    for (int s = 0; s < kLayoutCount; ++s)
        for (int t = 0; t < kLayoutCount; ++t)
            matrices[static_cast<std::size_t>(s * kLayoutCount + t)] = MakeMatrix(LayoutAt(s), LayoutAt(t));
    return matrices;
}

// As a constexpr object the table is built by the compiler, so look-ups need no start-up step or
// lock.
constexpr auto kMatrices = MakeMatrices();

// Compensation gains: rows by source layout, columns by target layout, both in the order 1 to 8, 12.
constexpr double kS2 = 0.70710678118654752440;  // 1/sqrt(2)
constexpr double kS3 = 0.57735026918962576451;  // 1/sqrt(3)
constexpr double kS6 = 0.40824829046386301637;  // 1/sqrt(6)
constexpr double kS7 = 0.37796447300922722721;  // 1/sqrt(7)
constexpr double kS27 = 0.53452248382484876278; // sqrt(2/7)
constexpr double kS8 = 0.35355339059327376220;  // 1/sqrt(8)
constexpr double kS12 = 0.28867513459481288225; // 1/sqrt(12)
constexpr double kS29 = 0.47140452079103168293; // sqrt(2)/3
constexpr double kS25 = 0.63245553203367586640; // sqrt(2/5)

// Written out by hand, not derived from kMatrices, so a changed weight in FillRow does not carry
// over. For Surround51 to Stereo, the left output takes weights 1, 0.707, 0.707 and 1; their
// squares add up to 3, and the entry is 1/sqrt(3).
constexpr double kGains[kLayoutCount][kLayoutCount] = {
    {1, kS2, 1, kS2, 1, 1, 1, 1, 1},
    {kS2, 1, 1, 1, 1, 1, 1, 1, 1},
    {kS3, 1, 1, 1, 1, 1, 1, 1, 1},
    {0.5, kS2, 1, 1, 1, 1, 1, 1, 1},
    {kS6, kS3, kS2, kS2, 1, 1, 1, 1, 1},
    {kS6, kS3, kS2, kS2, 1, 1, 1, 1, 1},
    {kS7, kS27, kS2, kS2, 1, 1, 1, 1, 1},
    {kS8, 0.5, kS2, kS3, kS2, kS2, kS2, 1, kS2},
    {kS12, kS6, 0.5, kS29, kS25, kS25, kS25, kS25, 1},
};
} // namespace

// The result points into static storage and must not be freed. It is null when either layout has
// no index, so callers have to test it.
const float* GetChannelMixMatrix(ChannelLayout source, ChannelLayout target) noexcept
{
    const int s = LayoutIndex(source);
    const int t = LayoutIndex(target);
    if (s < 0 || t < 0)
        return nullptr;
    return kMatrices[static_cast<std::size_t>(s * kLayoutCount + t)].coefficients.data();
}

float GetChannelMixGain(ChannelLayout source, ChannelLayout target) noexcept
{
    const int s = LayoutIndex(source);
    const int t = LayoutIndex(target);
    // Zero accompanies the null matrix for the same layouts; the test must come before the table
    // is indexed with -1.
    if (s < 0 || t < 0)
        return 0.0f;
    return static_cast<float>(kGains[s][t]);
}
} // namespace vyr
