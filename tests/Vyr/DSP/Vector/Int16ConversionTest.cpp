// 16-bit to float conversion: every one of the 65536 values on each path, counts around each
// path's step sizes with misaligned buffers, and the start-up choice of path.

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/DSP/Vector/Int16Kernels.h"
#include "Vyr/DSP/Vector/VectorLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Converter = void (*)(const std::int16_t*, float*, std::size_t);

// Runs the same inputs through two kernels called directly and through the dispatching function
// with its path forced each way. The chosen path is shared by the whole process, so whatever
// forces it must put the processor's own choice back. The last three tests read that choice and
// would otherwise depend on the order of the run.
struct ConverterCase
{
    const char* name;
    Converter convert;
    bool needsAvx2;
};

void ViaForcedBaseline(const std::int16_t* src, float* dst, std::size_t n)
{
    // A failed ASSERT returns from this helper only. The caller then goes on with an unconverted
    // dst, and its comparisons fail as well.
    ASSERT_TRUE(vyr::SetInt16ConversionPath(vyr::Int16ConversionPath::Baseline));
    vyr::VecConvertInt16ToFloat(src, dst, n);
}

void ViaForcedAvx2(const std::int16_t* src, float* dst, std::size_t n)
{
    ASSERT_TRUE(vyr::SetInt16ConversionPath(vyr::Int16ConversionPath::Avx2));
    vyr::VecConvertInt16ToFloat(src, dst, n);
}

const ConverterCase kConverters[] = {
    {"Sse2", &vyr::ConvertInt16ToFloatSse2, false},
    {"Avx", &vyr::ConvertInt16ToFloatAvx, true},
    {"ForcedBaseline", &ViaForcedBaseline, false},
    {"ForcedAvx2", &ViaForcedAvx2, true},
};

class Int16ToFloat : public testing::TestWithParam<ConverterCase>
{
  protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs.
        if (GetParam().needsAvx2 && !vyr::CpuSupportsAvx2())
            GTEST_SKIP() << "no AVX2 on this processor";
    }

    void TearDown() override
    {
        vyr::SetInt16ConversionPath(vyr::CpuSupportsAvx2() ? vyr::Int16ConversionPath::Avx2
                                                           : vyr::Int16ConversionPath::Baseline);
    }
};

TEST_P(Int16ToFloat, EveryValueIsScaledExactly)
{
    std::vector<std::int16_t> src;
    // The counter is an int because a 16-bit one could never exceed 32767, and the loop would not
    // end.
    for (int v = -32768; v <= 32767; ++v)
        src.push_back(static_cast<std::int16_t>(v));
    std::vector<float> dst(src.size());
    GetParam().convert(src.data(), dst.data(), src.size());
    // Dividing by 32768, a power of two, is exact in float for every 16-bit value, so equality
    // needs no tolerance.
    for (std::size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(dst[i], static_cast<float>(src[i]) / 32768.0f) << "value " << src[i];
    EXPECT_EQ(dst.front(), -1.0f);
    EXPECT_EQ(dst.back(), 0.999969482421875f);
}

TEST_P(Int16ToFloat, ConvertsExactlyTheCountAtAnyAlignment)
{
    // Lies outside the converter's output range of -1 to just below 1, so an untouched element
    // cannot pass for a converted one.
    constexpr float kSentinel = 99.0f;
    // The counts fall below, on and just above 8 and 32; 40 leaves 8 over after one block of 32.
    for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 31u, 32u, 33u, 40u, 1000u})
        for (std::size_t offset = 0; offset < 4; ++offset)
        {
            SCOPED_TRACE(testing::Message() << "n " << n << ", offset " << offset);
            std::vector<std::int16_t> src(n + 8);
            // The cast keeps the low 16 bits of the product, which mixes signs and sizes: i = 1
            // gives 31153 and i = 2 gives -3230.
            for (std::size_t i = 0; i < src.size(); ++i)
                src[i] = static_cast<std::int16_t>(i * 2654435761u);
            std::vector<float> dst(n + 8, kSentinel);
            // Offsets 0, 1, 2, 3 start the output at 3, 2, 1, 3, so source and destination are
            // shifted differently. At least one sentinel stays in front and five behind, to reveal
            // writes outside the n elements.
            GetParam().convert(src.data() + offset, dst.data() + 3 - offset % 3, n);
            const std::size_t start = 3 - offset % 3;
            for (std::size_t i = 0; i < dst.size(); ++i)
            {
                const bool inside = i >= start && i < start + n;
                const float expected =
                    inside ? static_cast<float>(src[offset + i - start]) / 32768.0f : kSentinel;
                ASSERT_EQ(dst[i], expected) << "index " << i;
            }
        }
}

std::string ConverterName(const testing::TestParamInfo<ConverterCase>& param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Vector, Int16ToFloat, testing::ValuesIn(kConverters), ConverterName);

// Nothing in this test initialises the layer: the suite's start did, as the product's start does.
TEST(Int16ConversionPath, TheProcessorsPathIsChosenBeforeAnyTestRuns)
{
    EXPECT_EQ(vyr::GetInt16ConversionPath(),
              vyr::CpuSupportsAvx2() ? vyr::Int16ConversionPath::Avx2 : vyr::Int16ConversionPath::Baseline);
}

TEST(Int16ConversionPath, StartUpChoosesAvx2ExactlyWhenTheProcessorHasIt)
{
    vyr::InitVectorLibrary();
    EXPECT_EQ(vyr::GetInt16ConversionPath(),
              vyr::CpuSupportsAvx2() ? vyr::Int16ConversionPath::Avx2 : vyr::Int16ConversionPath::Baseline);
}

TEST(Int16ConversionPath, ForcingStaysAfterInitialisation)
{
    ASSERT_TRUE(vyr::SetInt16ConversionPath(vyr::Int16ConversionPath::Baseline));
    // A repeated initialisation must not choose again: with AVX2 present, a fresh choice would
    // replace the forced Baseline.
    vyr::InitVectorLibrary();
    EXPECT_EQ(vyr::GetInt16ConversionPath(), vyr::Int16ConversionPath::Baseline);
    // Unsupported paths are refused rather than crashing the first conversion.
    EXPECT_EQ(vyr::SetInt16ConversionPath(vyr::Int16ConversionPath::Avx2), vyr::CpuSupportsAvx2());
    // This test has no fixture to restore the path, so it does so itself.
    vyr::SetInt16ConversionPath(vyr::CpuSupportsAvx2() ? vyr::Int16ConversionPath::Avx2
                                                       : vyr::Int16ConversionPath::Baseline);
}
} // namespace
