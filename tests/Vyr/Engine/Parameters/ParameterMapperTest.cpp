/*
 * Checks how parameter mappers convert between a position in 0..1 and a value in the parameter's
 * range, in both directions. Single conversions go through the local Map and Unmap helpers, which
 * turn the mappers' in-place calls into returned values. Tests that depend on host sync pass one
 * of two shared constant owners. With the synced one, a sync mapper picks a tempo division, from
 * 128 beats down to 1/24, and otherwise it follows its continuous curve. The last test ties block
 * conversion to single conversion.
 */
#include "Vyr/Engine/Parameters/BipolarLogMapper.h"
#include "Vyr/Engine/Parameters/ConformalMapper.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LinearParameterMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterOwner.h"
#include "Vyr/Engine/Parameters/SyncCurveMapper.h"
#include "Vyr/Engine/Parameters/SyncLinearParameterMapper.h"
#include "Vyr/Engine/Parameters/SyncLogMapper.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace vyr;

/** An owner that answers only the sync question. */
class SyncOwner : public ParameterOwner
{
public:
    explicit SyncOwner(bool synced) : synced_(synced) {}
    // The null results and the empty notification suffice as long as the mappers under test ask an
    // owner nothing but IsSyncedToHost.
    ParameterInfoBase* FindParameterInfo(ParameterId) const override { return nullptr; }
    ElementState* GetPrototypeState() const override { return nullptr; }
    void NotifyParameterChanged(ParameterId, bool) override {}
    bool IsSyncedToHost() const override { return synced_; }

private:
    bool synced_;
};

// The mapper overwrites its argument, so the position is taken by value: the caller's variable
// stays untouched and the result fits inside an expectation. Leaving out the element passes null,
// which the sync mappers must accept.
float Map(const ParameterMapper& mapper, float position, const ParameterOwner* element = nullptr)
{
    mapper.Map(element, position);
    return position;
}

float Unmap(const ParameterMapper& mapper, float value, const ParameterOwner* element = nullptr)
{
    mapper.Unmap(element, value);
    return value;
}

const SyncOwner kSynced(true);
const SyncOwner kNotSynced(false);

TEST(ParameterMapperTest, LinearMapsBothWays)
{
    const LinearParameterMapper mapper(ParameterRange{0.0f, 100.0f});
    EXPECT_FLOAT_EQ(Map(mapper, 0.25f), 25.0f);
    EXPECT_FLOAT_EQ(Unmap(mapper, 25.0f), 0.25f);
    // The middle of a range that crosses zero is zero: -24 + 0.5 * 48 = 0.
    const LinearParameterMapper negative(ParameterRange{-24.0f, 24.0f});
    EXPECT_FLOAT_EQ(Map(negative, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(Unmap(negative, -24.0f), 0.0f);
}

TEST(ParameterMapperTest, SyncLinearPicksDivisionsOnlyWhileSynced)
{
    // Not const, unlike the other mappers here, because SetDivisionRange changes it halfway
    // through the test.
    SyncLinearParameterMapper mapper(ParameterRange{0.0f, 10.0f});
    // Not synced, or without an element: linear.
    EXPECT_FLOAT_EQ(Map(mapper, 0.5f, &kNotSynced), 5.0f);
    EXPECT_FLOAT_EQ(Map(mapper, 0.5f), 5.0f);
    EXPECT_FLOAT_EQ(Unmap(mapper, 5.0f, &kNotSynced), 0.5f);

    // Exact comparison on purpose: a synced result must be the division's own value, not a blend
    // of two neighbours.
    EXPECT_EQ(Map(mapper, 0.0f, &kSynced), 128.0f);
    EXPECT_EQ(Map(mapper, 1.0f, &kSynced), 1.0f / 24.0f);
    EXPECT_EQ(Map(mapper, 0.5f, &kSynced), 4.0f / 3.0f); // division 15, "1/2 tri"
    // Positions outside 0..1 and NaN clamp to the range's ends instead of indexing out of the table.
    EXPECT_EQ(Map(mapper, -3.0f, &kSynced), 128.0f);
    EXPECT_EQ(Map(mapper, 7.0f, &kSynced), 1.0f / 24.0f);
    EXPECT_EQ(Map(mapper, std::nanf(""), &kSynced), 128.0f);

    // Positions now spread over divisions 10 to 22 only, that is 12 steps, so 0 gives division 10
    // (4 beats) and 1 gives division 22 (a quarter of a beat).
    mapper.SetDivisionRange(TempoDivisionRange{10, 22});
    EXPECT_EQ(Map(mapper, 0.0f, &kSynced), 4.0f);
    EXPECT_EQ(Map(mapper, 1.0f, &kSynced), 0.25f);
    EXPECT_FLOAT_EQ(Unmap(mapper, 1.0f, &kSynced), 0.5f);        // (16 - 10) / 12
    // The lookup does not take the nearest division. 0.99 is much closer to division 16 (1 beat),
    // yet it resolves to the next shorter one, and (17 - 10) / 12 = 7/12.
    EXPECT_FLOAT_EQ(Unmap(mapper, 0.99f, &kSynced), 7.0f / 12.0f); // division 17, 0.75 beats
    EXPECT_FLOAT_EQ(Unmap(mapper, 500.0f, &kSynced), 0.0f);       // clamped to the first division
    EXPECT_FLOAT_EQ(Unmap(mapper, 0.001f, &kSynced), 1.0f);       // clamped to the last division
}

TEST(ParameterMapperTest, CurveFromShapeAndFromPoint)
{
    const CurveMapper linear(ParameterRange{0.0f, 1.0f}, 0.0f);
    EXPECT_NEAR(linear.GetExponent(), 1.0f, 1e-6f);
    // A shape of 0 gives exponent 1, a straight line, and 0.5 gives exponent 2, so position 0.5
    // maps to 0.5 squared = 0.25.
    const CurveMapper square(ParameterRange{0.0f, 1.0f}, 0.5f);
    EXPECT_NEAR(square.GetExponent(), 2.0f, 1e-5f);
    EXPECT_NEAR(Map(square, 0.5f), 0.25f, 1e-6f);
    EXPECT_NEAR(Unmap(square, 0.25f), 0.5f, 1e-6f);

    // A range symmetric about zero bends each half away from the middle. Position 0.25 is -0.5 on
    // a -1..1 scale; its size is squared to 0.25 and the sign put back, giving -0.25. Squaring
    // over the whole range instead would give -0.875.
    const CurveMapper symmetric(ParameterRange{-1.0f, 1.0f}, 0.5f);
    EXPECT_NEAR(Map(symmetric, 0.25f), -0.25f, 1e-6f);
    EXPECT_NEAR(Map(symmetric, 0.75f), 0.25f, 1e-6f);
    EXPECT_NEAR(Map(symmetric, 0.5f), 0.0f, 1e-6f);
    EXPECT_NEAR(Unmap(symmetric, -0.25f), 0.25f, 1e-6f);
    EXPECT_NEAR(Unmap(symmetric, 0.25f), 0.75f, 1e-6f);

    // The exponent is solved so that the curve passes through the point: 0.5^e = 0.1 gives e =
    // log(0.1) / log(0.5) = 3.3219.
    const CurveMapper fromPoint(ParameterRange{0.0f, 1.0f}, CurvePoint{0.5f, 0.1f});
    EXPECT_NEAR(fromPoint.GetExponent(), 3.3219f, 1e-4f);
    EXPECT_NEAR(Map(fromPoint, 0.5f), 0.1f, 1e-6f);
    EXPECT_NEAR(Unmap(fromPoint, 0.1f), 0.5f, 1e-6f);
}

TEST(ParameterMapperTest, LogMapsGeometrically)
{
    // Equal steps in position multiply the value by equal factors, so the middle is the geometric
    // mean: sqrt(20 * 20000) = 632.46.
    const LogMapper mapper(ParameterRange{20.0f, 20000.0f}, 0.0f);
    EXPECT_NEAR(Map(mapper, 0.5f), 632.46f, 0.01f);
    EXPECT_NEAR(Unmap(mapper, 632.46f), 0.5f, 1e-5f);
    EXPECT_NEAR(Map(mapper, 0.0f), 20.0f, 1e-3f);
    EXPECT_NEAR(Map(mapper, 1.0f), 20000.0f, 0.01f);

    // An offset lets the range start at 0.
    const LogMapper fromZero(ParameterRange{0.0f, 10.0f}, 0.001f);
    EXPECT_NEAR(Map(fromZero, 0.0f), 0.0f, 1e-6f);
    // The offset is added to both ends before the geometric mean is taken and subtracted again
    // afterwards: sqrt(0.001 * 10.001) - 0.001 is about 0.099.
    EXPECT_NEAR(Map(fromZero, 0.5f), std::sqrt(0.001f * 10.001f) - 0.001f, 1e-6f);
}

TEST(ParameterMapperTest, SyncCurveAndLogUseAllDivisionsWhileSynced)
{
    const SyncCurveMapper curve(ParameterRange{0.0f, 10.0f}, CurvePoint{0.5f, 2.5f});
    const SyncLogMapper log(ParameterRange{0.1f, 10.0f}, 0.0f);
    // While synced, the curve point and the log range have no influence, so both mappers must pass
    // the same expectations.
    const std::vector<const ParameterMapper*> mappers{&curve, &log};
    for (const ParameterMapper* mapper : mappers)
    {
        EXPECT_EQ(Map(*mapper, 0.5f, &kSynced), 4.0f / 3.0f); // floor(14.5 + 0.5) = 15
        EXPECT_EQ(Map(*mapper, 0.0f, &kSynced), 128.0f);
        EXPECT_EQ(Map(*mapper, 1.0f, &kSynced), 1.0f / 24.0f);
        EXPECT_EQ(Map(*mapper, 2.0f, &kSynced), 1.0f / 24.0f);
        EXPECT_EQ(Map(*mapper, -1.0f, &kSynced), 128.0f);
        // 4 beats is division 10 of 0..29, hence 10/29.
        EXPECT_FLOAT_EQ(Unmap(*mapper, 4.0f, &kSynced), 10.0f / 29.0f);
        EXPECT_FLOAT_EQ(Unmap(*mapper, 128.0f, &kSynced), 0.0f);
        EXPECT_FLOAT_EQ(Unmap(*mapper, 0.001f, &kSynced), 1.0f);
    }
    // Without sync each mapper returns to its own shape: the curve passes through its point (0.5,
    // 2.5), and the log gives sqrt(0.1 * 10) = 1.
    EXPECT_NEAR(Map(curve, 0.5f, &kNotSynced), 2.5f, 1e-5f);
    EXPECT_NEAR(Map(log, 0.5f, &kNotSynced), 1.0f, 1e-5f);
}

TEST(ParameterMapperTest, BipolarLogIsSymmetricAboutTheMiddle)
{
    // Only the positive maximum is given; the range's minimum is its negative, as the last check
    // shows.
    const BipolarLogMapper mapper(1000.0f, 1.0f);
    EXPECT_FLOAT_EQ(Map(mapper, 0.5f), 0.0f);
    EXPECT_NEAR(Map(mapper, 1.0f), 1000.0f, 1e-3f);
    EXPECT_NEAR(Map(mapper, 0.0f), -1000.0f, 1e-3f);
    // The two halves mirror each other about position 0.5, so positions equally far from it give
    // values of opposite sign.
    EXPECT_NEAR(Map(mapper, 0.25f), -Map(mapper, 0.75f), 1e-4f);
    EXPECT_NEAR(Unmap(mapper, 1000.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Unmap(mapper, -1000.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(Unmap(mapper, Map(mapper, 0.3f)), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(mapper.GetRange().min, -1000.0f);
}

TEST(ParameterMapperTest, ConformalPassesThroughTheMidpointAndClamps)
{
    // The midpoint is chosen freely: 4 is neither the arithmetic middle of the range (about 5000)
    // nor the geometric one (about 44.7).
    const ConformalMapper mapper(ParameterRange{0.2f, 10000.0f}, 4.0f);
    EXPECT_FLOAT_EQ(Map(mapper, 0.0f), 0.2f);
    EXPECT_NEAR(Map(mapper, 0.5f), 4.0f, 1e-4f);
    // The position is narrowed to float before the pole at 1, which costs a few units in the last place.
    EXPECT_NEAR(Map(mapper, 1.0f), 10000.0f, 10000.0f * 1e-4f);
    EXPECT_NEAR(Unmap(mapper, 4.0f), 0.5f, 1e-6f);
    // Close to the pole the curve is very steep, so the result must still not exceed the range's
    // maximum.
    EXPECT_LE(Map(mapper, 0.9999f), 10000.0f);
    EXPECT_FLOAT_EQ(Map(mapper, -0.5f), 0.2f);
    // NaN fails every ordered comparison, so a clamp has to be written to catch it. Here it ends
    // at the minimum, and on the way back at position 0.
    EXPECT_FLOAT_EQ(Map(mapper, std::nanf("")), 0.2f);
    EXPECT_FLOAT_EQ(Unmap(mapper, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Unmap(mapper, 50000.0f), 1.0f);
    EXPECT_FLOAT_EQ(Unmap(mapper, std::nanf("")), 0.0f);
}

TEST(ParameterMapperTest, MapBlockMatchesMapForEveryMapper)
{
    // A mapper type belongs in this list as soon as it has a block path of its own, since nothing
    // else here calls MapBlock.
    std::vector<std::unique_ptr<ParameterMapper>> mappers;
    mappers.push_back(std::make_unique<LinearParameterMapper>(ParameterRange{-5.0f, 5.0f}));
    mappers.push_back(std::make_unique<SyncLinearParameterMapper>(ParameterRange{0.0f, 10.0f}));
    mappers.push_back(std::make_unique<CurveMapper>(ParameterRange{0.0f, 1.0f}, 0.3f));
    mappers.push_back(std::make_unique<SyncCurveMapper>(ParameterRange{0.0f, 1.0f}, CurvePoint{0.5f, 0.2f}));
    mappers.push_back(std::make_unique<LogMapper>(ParameterRange{20.0f, 20000.0f}, 0.0f));
    mappers.push_back(std::make_unique<SyncLogMapper>(ParameterRange{0.01f, 10.0f}, 0.0f));
    mappers.push_back(std::make_unique<BipolarLogMapper>(100.0f, 1.0f));
    mappers.push_back(std::make_unique<ConformalMapper>(ParameterRange{0.2f, 10000.0f}, 4.0f));

    std::vector<float> positions;
    for (int i = 0; i <= 40; ++i)
        positions.push_back(static_cast<float>(i) / 40.0f);
    // Both owners are needed so that the sync mappers run through their division branch as well as
    // their continuous one.
    for (const SyncOwner* owner : {&kSynced, &kNotSynced})
    {
        for (const auto& mapper : mappers)
        {
            // MapBlock overwrites its buffer, so each mapper gets a fresh copy and the positions
            // stay available for the single calls.
            std::vector<float> block = positions;
            mapper->MapBlock(owner, block.data(), static_cast<uint32_t>(block.size()));
            // Compared with EXPECT_EQ, without tolerance: a block loop that reorders the
            // arithmetic and rounds differently fails here.
            for (std::size_t i = 0; i < positions.size(); ++i)
                EXPECT_EQ(block[i], Map(*mapper, positions[i], owner)) << "position " << positions[i];
        }
    }
}
} // namespace
