// The bloom reverb through the headless host at 48 kHz, as a user renders it: a short sine burst played one
// second in, into a part whose inserts hold a "Vadav" at Mix 1, decays in the time its settings give, and a
// pre-delay of 100 ms moves the reverb's onset by 4,800 samples.
#include "SineInsertRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
class VadavEndToEndTest : public SineInsertRenderTest
{
  protected:
    VadavEndToEndTest() : SineInsertRenderTest("vyr-vadav-e2e-", 100) {}

    std::vector<float> RenderReverb(const std::string& settings, const std::string& name)
    {
        const std::string insert = "<Vadav Name=\"Vadav\" Mix=\"1\" " + settings + "/>";
        return Render(SineStateWithInsert(insert, "1"), name, WriteA4BurstMidi(folder), "8");
    }
};

/** Seconds to fall by 60 dB: the backward-integrated energy's fall from -5 to -35 dB, doubled. */
double DecaySeconds(const std::vector<float>& x, float rate)
{
    std::vector<double> curve(x.size() + 1, 0.0);
    for (std::size_t n = x.size(); n-- > 0;)
        curve[n] = curve[n + 1] + static_cast<double>(x[n]) * x[n];
    std::size_t at5 = 0, at35 = 0;
    for (std::size_t n = 0; n < x.size() && at35 == 0; ++n)
    {
        const double db = 10.0 * std::log10(curve[n] / curve[0]);
        if (at5 == 0 && db <= -5.0)
            at5 = n;
        if (db <= -35.0)
            at35 = n;
    }
    return 2.0 * static_cast<double>(at35 - at5) / rate;
}

std::size_t FirstAudibleSample(const std::vector<float>& x)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > 1e-4f)
            return n;
    return x.size();
}

TEST_F(VadavEndToEndTest, TheTailDecaysAsSetAndThePreDelayMovesItsOnset)
{
    struct Case
    {
        float room, decay;
    };
    for (const Case c : {Case{20.0f, 1.0f}, Case{12.0f, 2.0f}})
    {
        const std::string settings =
            "RoomSize=\"" + std::to_string(c.room) + "\" DecayTime=\"" + std::to_string(c.decay) + "\"";
        const std::vector<float> out = RenderReverb(settings, "room" + std::to_string(static_cast<int>(c.room)));
        ASSERT_GE(out.size(), 48000u * 8u);
        const double expected = c.decay * c.room * 0.1;
        EXPECT_NEAR(DecaySeconds(out, 48000.0f), expected, 0.1 * expected) << c.room << " m, x " << c.decay;
    }
    const std::vector<float> direct = RenderReverb("PreDelay=\"0\"", "direct");
    const std::vector<float> delayed = RenderReverb("PreDelay=\"100\"", "delayed");
    ASSERT_LT(FirstAudibleSample(direct), direct.size()) << "the reverb is heard";
    EXPECT_GE(FirstAudibleSample(direct), 48000u) << "the burst starts one second in";
    EXPECT_EQ(FirstAudibleSample(delayed), FirstAudibleSample(direct) + 4800u);
}
} // namespace
} // namespace vyr::host
