/*
 * Checks the tables that describe channel layouts and the matrices and gains for mixing one layout
 * into another. Layouts and channel types are mostly given as plain numbers and cast, so the tests
 * can also ask for numbers the tables do not hold. The first tests cover channel counts, names and
 * the guess from a file name. The mix tests read each matrix through Matrix, whose size comes from
 * those channel counts, so a wrong count upsets them too.
 */
#include "Vyr/Utils/ChannelLayout.h"
#include "Vyr/Utils/ChannelLayoutMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using vyr::ChannelLayout;
using vyr::ChannelType;

// Turns any number into a layout, including ones without an entry such as -1 and 99, which the
// functions must answer without failing.
ChannelLayout Layout(int code)
{
    return static_cast<ChannelLayout>(code);
}

// One over the square root of two: a signal scaled by it keeps half its power. It is rounded to
// float once here, so coefficients can be compared with it exactly.
constexpr float kHalfPower = static_cast<float>(0.70710678118654752440);
// The layouts that can be mixed into one another, which gives 81 pairs. Layouts 13 and 14 have
// channels but no matrices, so they are left out.
const int kMixLayouts[] = {1, 2, 3, 4, 5, 6, 7, 8, 12};

// Joining the names checks count, order and spelling at once, since a missing, extra or misplaced
// channel changes the string. Layouts with no channels give an empty string because the loop does
// not run.
TEST(ChannelLayout, ChannelCountsAndNamesFollowTheLayoutTable)
{
    struct Case
    {
        int layout;
        std::string shortNames; // channel names joined by spaces
    };
    const Case cases[] = {
        {0, ""},
        {1, "M"},
        {2, "L R"},
        {3, "L R C"},
        {4, "L R Ls Rs"},
        {5, "L R C Ls Rs"},
        {6, "L R C LFE Ls Rs"},
        {7, "L R C LFE Ls Rs Cs"},
        {8, "L R C LFE Ls Rs Lc Rc"},
        {9, ""},
        {10, ""},
        {11, ""},
        {12, "L R C Left LFE Right LFE Ls Rs Cs Lc Rc LH RH"},
        {13, "L R C Cs"},
        {14, "W X Y Z"},
        {15, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layout);
        std::string names;
        const int count = vyr::GetNumChannels(Layout(c.layout));
        for (int k = 0; k < count; ++k)
            names += (k > 0 ? " " : "") + std::string(vyr::GetChannelName(Layout(c.layout), k, true));
        EXPECT_EQ(names, c.shortNames);
    }
}

// A channel index outside a known layout falls back to the layout's first channel: Left for 2,
// Mono for 1, W for 14. A layout without channels gives NoChannel even for index 0.
TEST(ChannelLayout, ChannelTypeOutsideTheLayout)
{
    struct Case
    {
        int layout;
        int channel;
        ChannelType expected;
    };
    const Case cases[] = {
        {2, 5, ChannelType::Left},      {2, -1, ChannelType::Left},      {1, 1, ChannelType::Mono},
        {14, 0, ChannelType::W},        {14, 4, ChannelType::W},         {6, 3, ChannelType::Lfe},
        {0, 0, ChannelType::NoChannel}, {10, 0, ChannelType::NoChannel}, {99, 0, ChannelType::NoChannel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyr::GetChannelType(Layout(c.layout), c.channel), c.expected)
            << "layout " << c.layout << " channel " << c.channel;
}

// Type numbers outside 0 to 17 give an empty string and not a null pointer. EXPECT_STREQ tells
// these two apart, so callers can use the result as text without a check.
TEST(ChannelLayout, ShortAndLongNames)
{
    struct Case
    {
        int type;
        const char* shortName;
        const char* longName;
    };
    const Case cases[] = {
        {0, "M", "Mono"},
        {3, "C", "Center"},
        {4, "Lc", "Left Center"},
        {7, "Left LFE", "Left LFE"},
        {9, "LH", "Left High"},
        {11, "Cs", "Center Surround"},
        {13, "Rs", "Right Surround"},
        {17, "Z", "Z"},
        {18, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(vyr::GetChannelName(static_cast<ChannelType>(c.type), true), c.shortName);
        EXPECT_STREQ(vyr::GetChannelName(static_cast<ChannelType>(c.type), false), c.longName);
    }
}

// The mark for the channel stands after a dot, a hyphen or an opening bracket, and its case does
// not matter: ".L.", "-L." and "(l)." all mean Left. Several marks can share a channel, as Ls and
// rl do. A name without a known mark falls back to Mono, so Mono can also mean that nothing was
// recognised.
TEST(ChannelLayout, ChannelFromSplitFileName)
{
    struct Case
    {
        const char* name;
        ChannelType expected;
    };
    const Case cases[] = {
        {"piano.L.wav", ChannelType::Left},
        {"piano-L.wav", ChannelType::Left},
        {"piano(l).aif", ChannelType::Left},
        {"piano.fl", ChannelType::Left}, // the whole name ends with the suffix
        {"piano.R.wav", ChannelType::Right},
        {"piano.Fc.wav", ChannelType::Center},
        {"piano.Ls.aif", ChannelType::LeftSurround},
        {"piano-rl.wav", ChannelType::LeftSurround},
        {"piano.Rs.aif", ChannelType::RightSurround},
        {"piano(RR).wav", ChannelType::RightSurround},
        {"piano.S.wav", ChannelType::CenterSurround},
        {"piano-rc.wav", ChannelType::CenterSurround},
        {"piano.LFE.wav", ChannelType::Lfe},
        {"piano.w.wav", ChannelType::W},
        {"piano.Y.wav", ChannelType::Y},
        {"piano.Z.wav", ChannelType::Z},
        {"piano.X.wav", ChannelType::Mono}, // no suffix names X
        {"pianoL", ChannelType::Mono},      // no dot
        {"piano-L", ChannelType::Mono},
        {"piano.wav", ChannelType::Mono},
        {"", ChannelType::Mono},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyr::GetChannelTypeFromFileName(c.name), c.expected) << c.name;
}

// Copies a matrix into a vector, or gives an empty one when the pair has none, so that a missing
// matrix fails a comparison instead of being read through null.
std::vector<float> Matrix(int source, int target)
{
    const float* matrix = vyr::GetChannelMixMatrix(Layout(source), Layout(target));
    if (matrix == nullptr)
        return {};
    // The pointer carries no length, so the size is source channels times target channels: 2 into
    // 6 has 12 coefficients.
    const int size = vyr::GetNumChannels(Layout(source)) * vyr::GetNumChannels(Layout(target));
    return std::vector<float>(matrix, matrix + size);
}

// Each row belongs to a source channel and each column to a target channel. In 6 into 2 the third
// row is h, h: the centre goes to both sides at half power. In 2 into 6 the first row sends L to L
// in full and to C at h.
TEST(ChannelMix, StatedMatrices)
{
    const float h = kHalfPower;
    struct Case
    {
        int source;
        int target;
        std::vector<float> rows;
    };
    const Case cases[] = {
        {1, 2, {1, 1}},
        {1, 4, {1, 1, 0, 0}},
        {1, 3, {0, 0, 1}},
        {1, 6, {0, 0, 1, 0, 0, 0}},
        {2, 1, {1, 1}},
        {6, 1, {1, 1, 1, 1, 1, 1}},
        {2, 6, {1, 0, h, 0, 0, 0, /**/ 0, 1, h, 0, 0, 0}},
        {6, 2, {1, 0, /**/ 0, 1, /**/ h, h, /**/ h, h, /**/ 1, 0, /**/ 0, 1}},
        {4, 2, {1, 0, /**/ 0, 1, /**/ 1, 0, /**/ 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Matrix(c.source, c.target), c.rows) << c.source << " into " << c.target;
}

TEST(ChannelMix, EveryMatrixIsWellFormed)
{
    for (int source : kMixLayouts)
        for (int target : kMixLayouts)
        {
            SCOPED_TRACE(std::to_string(source) + " into " + std::to_string(target));
            const std::vector<float> matrix = Matrix(source, target);
            const int sourceChannels = vyr::GetNumChannels(Layout(source));
            const int targetChannels = vyr::GetNumChannels(Layout(target));
            // Must stop the test on failure, because the loops below index the matrix and an empty
            // one would be read out of bounds.
            ASSERT_EQ(matrix.size(), static_cast<std::size_t>(sourceChannels * targetChannels));
            for (int j = 0; j < sourceChannels; ++j)
            {
                float reach = 0.0f;
                for (int i = 0; i < targetChannels; ++i)
                {
                    // Rows lie one after another. In 6 into 2, source channel 3 (LFE) and target
                    // channel 1 (R) meet at 3 * 2 + 1 = 7.
                    const float coefficient = matrix[static_cast<std::size_t>(j * targetChannels + i)];
                    EXPECT_TRUE(coefficient == 0.0f || coefficient == kHalfPower || coefficient == 1.0f);
                    if (source == target)
                    {
                        // A layout mixed into itself must pass each channel through unchanged, so
                        // the matrix is the identity.
                        EXPECT_EQ(coefficient, i == j ? 1.0f : 0.0f);
                    }
                    reach += coefficient;
                }
                // The allowed coefficients are never negative, so they cannot cancel out: a row
                // sum of zero means that no target channel receives this source channel.
                EXPECT_GT(reach, 0.0f) << "source channel " << j << " is dropped";
            }
        }
}

// One unsupported side is enough to leave a pair without a matrix, so each layout is tried as
// source and as target. The gain is then 0 and not 1, which means that a caller who multiplies by
// it unchecked gets silence.
TEST(ChannelMix, UnsupportedLayoutsHaveNoMatrixAndNoGain)
{
    const int unsupported[] = {0, 9, 10, 11, 13, 14, 42, -3};
    for (int layout : unsupported)
    {
        SCOPED_TRACE(layout);
        EXPECT_EQ(vyr::GetChannelMixMatrix(Layout(layout), ChannelLayout::Stereo), nullptr);
        EXPECT_EQ(vyr::GetChannelMixMatrix(ChannelLayout::Stereo, Layout(layout)), nullptr);
        EXPECT_EQ(vyr::GetChannelMixGain(Layout(layout), ChannelLayout::Stereo), 0.0f);
        EXPECT_EQ(vyr::GetChannelMixGain(ChannelLayout::Stereo, Layout(layout)), 0.0f);
    }
}

// The gain makes up for channels that add up. Into mono, the listed cases with n source channels
// give one over the square root of n: 4 channels give 0.5. Mixing a layout into itself needs no
// correction, and neither does 2 into 6.
TEST(ChannelMix, CompensationGains)
{
    struct Case
    {
        int source;
        int target;
        double gain;
    };
    const Case cases[] = {
        {1, 1, 1.0},
        {1, 2, 1 / std::sqrt(2.0)},
        {2, 1, 1 / std::sqrt(2.0)},
        {3, 1, 1 / std::sqrt(3.0)},
        {4, 1, 0.5},
        {5, 2, 1 / std::sqrt(3.0)},
        {6, 1, 1 / std::sqrt(6.0)},
        {6, 4, 1 / std::sqrt(2.0)},
        {7, 2, std::sqrt(2.0 / 7.0)},
        {8, 4, 1 / std::sqrt(3.0)},
        {8, 12, 1 / std::sqrt(2.0)},
        {12, 4, std::sqrt(2.0) / 3},
        {12, 8, std::sqrt(2.0 / 5.0)},
        {12, 12, 1.0},
        {2, 6, 1.0},
    };
    // The expected value is worked out in double and rounded to float once, and the comparison is
    // exact, so the function must return that very float.
    for (const Case& c : cases)
        EXPECT_EQ(vyr::GetChannelMixGain(Layout(c.source), Layout(c.target)), static_cast<float>(c.gain))
            << c.source << " into " << c.target;
}
} // namespace
