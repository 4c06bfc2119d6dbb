// The tilt: the measured response about the pivot, mirrored tilts, a pivot that moves without changing the
// end gains, unity at 0 dB, the shared "Freq", the generic order, and stability where the pivot lies above
// half the rate.
#include "EqResponse.h"

#include "Vyr/Effects/EQ/TiltFilter.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tilt_filter_test
{
using vyr::TiltFilter;
using vyr::test::effects::MeasureDb;

std::shared_ptr<TiltFilter> MakeTilt(float tilt, float pivot = 1000.0f)
{
    vyr::RegisterEffectElementTypes();
    auto eq = std::make_shared<TiltFilter>();
    eq->SetParameter(TiltFilter::GetTiltId(), tilt);
    eq->SetParameter(vyr::FilterParameters::FreqId(), pivot);
    return eq;
}

TEST(TiltFilterTest, TheTiltMeasuresAsDesignedAndMirrors)
{
    struct Case
    {
        float hertz;
        double db;
    };
    // +6 dB about 1 kHz at 48 kHz; -6 dB is the mirror image.
    for (const Case& c :
         {Case{5.0f, -6.0}, Case{100.0f, -5.8}, Case{1000.0f, 0.0}, Case{10000.0f, 5.9}, Case{23000.0f, 6.0}})
    {
        EXPECT_NEAR(MeasureDb(MakeTilt(6.0f), c.hertz), c.db, 0.1) << c.hertz << " Hz";
        EXPECT_NEAR(MeasureDb(MakeTilt(-6.0f), c.hertz), -c.db, 0.1) << "mirrored, " << c.hertz << " Hz";
    }
    EXPECT_NEAR(MeasureDb(MakeTilt(0.0f), 300.0f), 0.0, 1e-3);
}

TEST(TiltFilterTest, MovingThePivotKeepsTheEndGains)
{
    auto eq = MakeTilt(4.0f, 300.0f);
    EXPECT_NEAR(MeasureDb(eq, 300.0f), 0.0, 0.1);
    EXPECT_NEAR(MeasureDb(eq, 5.0f), -4.0, 0.1);
    EXPECT_NEAR(MeasureDb(eq, 23000.0f), 4.0, 0.1);
}

TEST(TiltFilterTest, BindsTheSharedFreqAndListsTiltFirst)
{
    auto eq = MakeTilt(2.0f, 500.0f);
    EXPECT_EQ(eq->GetParameterId("Freq"), vyr::FilterParameters::FreqId());
    EXPECT_EQ(eq->GetParameterId("Q"), 0u) << "the tilt has no resonance";
    EXPECT_EQ(eq->ResolveParameterId(vyr::Element::GetGenericIds().GetId(0)), TiltFilter::GetTiltId());
    EXPECT_EQ(eq->ResolveParameterId(vyr::Element::GetGenericIds().GetId(1)),
              vyr::FilterParameters::FreqId());
    EXPECT_EQ(eq->GetTypeName().Get(), vyr::String("Tilt"));
}

TEST(TiltFilterTest, StableWhereThePivotLiesAboveHalfTheRate)
{
    // 20 kHz at 32 kHz: the pole would leave the unit circle; the design is held below 0.49 of the rate.
    auto eq = MakeTilt(6.0f, 20000.0f);
    const double db = MeasureDb(eq, 1000.0f, 32000.0f);
    EXPECT_TRUE(std::isfinite(db));
    EXPECT_NEAR(db, -6.0, 0.5) << "below the pivot: the low end's gain";
}
} // namespace tilt_filter_test
