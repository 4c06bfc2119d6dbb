// The flush-to-zero guard: denormals vanish inside it, and the caller's floating-point state comes
// back on every way out, on the calling thread only.

#include "Vyr/DSP/Vector/FlushToZero.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>

namespace
{
constexpr std::uint32_t kDenormalBits = vyr::kDenormalsAreZeroBit | vyr::kFlushToZeroBit;

// Through volatile, so that the compiler cannot fold the arithmetic at build time.
float HalveSmallestNormal()
{
    volatile float smallest = std::numeric_limits<float>::min();
    volatile float half = 0.5f;
    return smallest * half;
}

float AddDenormal()
{
    volatile float denormal = std::numeric_limits<float>::denorm_min();
    volatile float zero = 0.0f;
    return denormal + zero;
}

/** Runs the test with denormals on, whatever the test runner's state, and restores it after. */
class FlushToZero : public testing::Test
{
  protected:
    void SetUp() override
    {
        original = _mm_getcsr();
        _mm_setcsr(original & ~kDenormalBits);
    }
    void TearDown() override { _mm_setcsr(original); }

    std::uint32_t original = 0;
};

TEST_F(FlushToZero, BeginAndEndSwitchDenormalsOffAndBack)
{
    ASSERT_GT(HalveSmallestNormal(), 0.0f);
    const std::uint32_t before = _mm_getcsr();

    std::uint32_t saved = 0;
    vyr::BeginFlushToZero(saved);
    EXPECT_EQ(saved, before);
    EXPECT_EQ(_mm_getcsr() & kDenormalBits, kDenormalBits);
    EXPECT_EQ(HalveSmallestNormal(), 0.0f); // flush to zero: denormal results
    EXPECT_EQ(AddDenormal(), 0.0f);         // denormals are zero: denormal inputs
    vyr::EndFlushToZero(saved);

    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_GT(HalveSmallestNormal(), 0.0f);
}

TEST_F(FlushToZero, ScopeRestoresOnReturnAndOnException)
{
    // A rounding mode the guard must carry through untouched (bits 13-14: round towards zero).
    _mm_setcsr(_mm_getcsr() | 0x6000);
    const std::uint32_t before = _mm_getcsr();
    {
        vyr::ScopedFlushToZero guard;
        EXPECT_EQ(_mm_getcsr() & 0x6000, 0x6000u);
        EXPECT_EQ(HalveSmallestNormal(), 0.0f);
    }
    EXPECT_EQ(_mm_getcsr(), before);

    EXPECT_THROW(
        {
            vyr::ScopedFlushToZero guard;
            throw std::runtime_error("render failed");
        },
        std::runtime_error);
    EXPECT_EQ(_mm_getcsr(), before);
}

TEST_F(FlushToZero, NestedScopesRestoreTheirOwnEntryState)
{
    const std::uint32_t before = _mm_getcsr();
    {
        vyr::ScopedFlushToZero outer;
        const std::uint32_t inOuter = _mm_getcsr();
        {
            vyr::ScopedFlushToZero inner;
        }
        EXPECT_EQ(_mm_getcsr(), inOuter);
    }
    EXPECT_EQ(_mm_getcsr(), before);
}

TEST_F(FlushToZero, OtherThreadsKeepTheirSetting)
{
    // The thread starts before the guard: a new thread inherits its creator's setting.
    std::atomic<bool> go{false};
    float onOtherThread = 0.0f;
    std::thread other(
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            onOtherThread = HalveSmallestNormal();
        });
    {
        vyr::ScopedFlushToZero guard;
        go.store(true);
        other.join();
    }
    EXPECT_GT(onOtherThread, 0.0f);
}
} // namespace
