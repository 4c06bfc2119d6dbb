// What every line delay holds where it is used, whatever modulation carries: a feedback past 1 repeats at
// unity instead of growing without bound.
#include "Vyr/Effects/Delays/FatDelay.h"
#include "Vyr/Effects/Delays/FxDelay.h"
#include "Vyr/Effects/Delays/PingPongDelay.h"
#include "Vyr/Effects/Delays/StereoDelay.h"

#include "DelayTestSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Gives each delay type a feedback of 5 through its parameters and checks that half a second of
// noise comes back within a fixed bound. Repeats at a gain of 5 would reach about 5^50, or 9e34,
// so a loop without a limit can't stay under it.
TEST(DelayGuardsTest, AFeedbackCarriedPastOneStaysBounded)
{
    vyr::RegisterEffectElementTypes();
    struct Case
    {
        const char* type;
        vyr::ParameterId feedback;
        vyr::ParameterId time;
    };
    const Case cases[] = {
        {"StereoDelay", vyr::StereoDelay::GetFeedbackId(), vyr::StereoDelay::GetLeftDelayTimeId()},
        {"PingPongDelay", vyr::PingPongDelay::GetFeedbackId(), vyr::PingPongDelay::GetDelayTimeId()},
        {"FatDelay", vyr::FatDelay::GetFeedbackId(), vyr::FatDelay::GetDelayTimeId()},
        {"FxDelay", vyr::FxDelay::GetFeedbackId(), vyr::FxDelay::GetDelayTimeId()},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<vyr::Element> delay = vyr::ElementFactory::Instance().Create(vyr::String(c.type));
        ASSERT_NE(delay, nullptr) << c.type;
        // At 48 kHz 0.01 s is 480 samples, so the 24000 samples of noise cover 50 passes of the
        // loop.
        delay->SetParameter(c.time, 0.01f);
        delay->SetParameter(c.feedback, 5.0f);
        vyr::test::effects::EffectHarness harness(delay, vyr::ChannelLayout::Stereo);
        const auto out = harness.Run({vyr::test::effects::Noise(24000, 6, 0.5f)}, 512);
        float peak = 0.0f;
        // std::max drops a NaN given as its second argument, so a sample that is not finite counts
        // as 1e30 and fails the bound.
        for (const auto& channel : out)
            for (float x : channel)
                peak = std::max(peak, std::isfinite(x) ? std::abs(x) : 1e30f);
        EXPECT_LT(peak, 200.0f) << c.type << ": at most unity repeats of 50 passes of the input";
    }
}
} // namespace
