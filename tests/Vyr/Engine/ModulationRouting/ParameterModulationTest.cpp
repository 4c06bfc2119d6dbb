// How one connection acts on a holder's normalised values: additive and multiplicative modulation on
// constant sources of each polarity, with inversion and ratio limits.
#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"

#include "Vyr/Engine/Parameters/AdditiveParameterModulation.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"

#include <gtest/gtest.h>

namespace
{
using vyr::test::ModulatedIds;
using vyr::test::TableSource;

// What one call left behind, copied out so that the cases can compare it after the connection and
// source are gone.
struct Outcome
{
    // Taken from the first of the three slots, the one that holds the value while it is scalar.
    float value;
    // Goes in as true, so false would mean the type spread the value over separate slots.
    bool scalar;
    // Goes in as false, so true was set by the type itself.
    bool modulated;
};

class ParameterModulationTest : public ::testing::Test
{
  protected:
    // The effect is made once per test, while Apply adds and removes its own source and
    // connection, so cases in a loop do not pile up on the holder.
    ParameterModulationTest() { effect = host.AddEffect(new vyr::test::ModulatedEffect("Effect")); }

    /** One Apply of the type with a constant source on a scalar value. */
    Outcome Apply(const vyr::ParameterModulationType& type, std::int32_t polarity, float sourceValue, float ratio,
                  bool inverted, float start)
    {
        auto* source = host.AddSource(new TableSource("", polarity));
        source->SetActive(false);
        source->constant = sourceValue;
        vyr::ElementParamEnvelope* holder = effect->Holder(ModulatedIds::Get().gain);
        vyr::SignalConnection* connection =
            holder->AddConnection("", "../" + vyr::String(source->GetName()), 0, ratio, false, false, "", inverted);
        // The block is opened and the source rendered into its state before the type runs, because
        // the type reads the source through that state.
        context.BeginBlock();
        auto* state = static_cast<vyr::ControlSignalSourceState*>(source->GetLiveState());
        source->EnsureOutput(context, 64, state);

        float values[3] = {start, 0.0f, 0.0f};
        bool scalar = true;
        bool modulated = false;
        // The flag after the ratio pointer says that one ratio serves the three slots; the
        // per-slot test passes false there with an array of three.
        type.Apply(context, values, *connection, &ratio, true, scalar, modulated, 3, nullptr, *source, *state);
        // The connection goes before the source it reads, and both go before the next case. The
        // results are already in locals by then.
        holder->DisconnectSource(connection);
        host.RemoveControlSignalSource(source);
        return {values[0], scalar, modulated};
    }

    vyr::RenderContext context;
    vyr::test::ModulationHost host;
    vyr::test::ModulatedEffect* effect = nullptr;
    vyr::AdditiveParameterModulation additive;
    vyr::MultiplicativeParameterModulation multiplicative;
};

constexpr std::int32_t kUni = vyr::ControlSignalSource::kUnipolar;
constexpr std::int32_t kBi = vyr::ControlSignalSource::kBipolar;
} // namespace

TEST_F(ParameterModulationTest, AdditiveAddsTheScaledSourceAndKeepsAScalarScalar)
{
    struct Case
    {
        const char* what;
        std::int32_t polarity;
        float source;
        float ratio;
        bool inverted;
        Outcome expected;
    };
    // With start 0.2, the rows work out to 0.2 + 0.4 = 0.6, an untouched 0.2, 0.2 - 0.2 = 0 and
    // 0.2 + 0.5 x 0.6 = 0.5. Inversion depends on polarity: a bipolar value changes sign, a
    // unipolar one is mirrored within 0..1.
    const Case cases[] = {
        {"0.2 + 0.5 x 0.8", kUni, 0.8f, 0.5f, false, {0.2f + 0.5f * 0.8f, true, true}},
        {"ratio 0 changes nothing", kUni, 0.8f, 0.0f, false, {0.2f, true, false}},
        {"inverted bipolar negates", kBi, 0.4f, 0.5f, true, {0.2f + 0.5f * -0.4f, true, true}},
        {"inverted unipolar takes 1 - v", kUni, 0.4f, 0.5f, true, {0.2f + 0.5f * (1.0f - 0.4f), true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Outcome got = Apply(additive, c.polarity, c.source, c.ratio, c.inverted, 0.2f);
        // The comparison is exact, so the table spells out the float expression instead of a
        // rounded decimal.
        EXPECT_EQ(got.value, c.expected.value);
        EXPECT_EQ(got.scalar, c.expected.scalar);
        EXPECT_EQ(got.modulated, c.expected.modulated);
    }
}

TEST_F(ParameterModulationTest, MultiplicativeScalesBetweenOneMinusTheRatioAndOne)
{
    struct Case
    {
        const char* what;
        std::int32_t polarity;
        float source;
        float ratio;
        // Multiplies the start value 0.8, so a factor of 0.5 expects 0.4.
        float factor;
        bool modulated;
    };
    // A positive ratio gives 1 - R x (1 - S), a negative one 1 - |R| x S, with R limited to -1..1.
    // Bipolar values are first moved to 0..1, so S 0 counts as 0.5. A factor of 1 does not decide
    // the mark: the unipolar rows that reach it with a nonzero ratio are marked, the bipolar one
    // is not.
    const Case cases[] = {
        {"unipolar, R 0.5, S 0", kUni, 0.0f, 0.5f, 0.5f, true},
        {"unipolar, R 0.5, S 1", kUni, 1.0f, 0.5f, 1.0f, true},
        {"unipolar, R -0.5, S 0", kUni, 0.0f, -0.5f, 1.0f, true},
        {"unipolar, R -0.5, S 1", kUni, 1.0f, -0.5f, 0.5f, true},
        {"bipolar, R 1, S -1", kBi, -1.0f, 1.0f, 0.0f, true},
        {"bipolar, R 1, S 0", kBi, 0.0f, 1.0f, 0.5f, true},
        {"bipolar, R 1, S 1: exactly 1, unmarked", kBi, 1.0f, 1.0f, 1.0f, false},
        {"ratio 3 acts as 1", kUni, 0.0f, 3.0f, 0.0f, true},
        {"ratio -2 acts as -1", kUni, 1.0f, -2.0f, 0.0f, true},
        {"ratio 0 changes nothing", kUni, 0.0f, 0.0f, 1.0f, false},
        {"polarity 2 has no effect", 2, 0.0f, 0.5f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Outcome got = Apply(multiplicative, c.polarity, c.source, c.ratio, false, 0.8f);
        EXPECT_EQ(got.value, 0.8f * c.factor);
        EXPECT_TRUE(got.scalar);
        EXPECT_EQ(got.modulated, c.modulated);
    }
}

TEST_F(ParameterModulationTest, AUnipolarSourceSettlingAtItsMaximumIsWrittenOnce)
{
    auto* source = host.AddSource(new TableSource("Env"));
    source->SetActive(false);
    // The first render is a moving one, so the later constant 1.0 is a change that has to be heard
    // once.
    source->table = {0.5f, 0.75f};
    vyr::ElementParamEnvelope* holder = effect->Holder(ModulatedIds::Get().level);
    vyr::SignalConnection* connection = holder->AddConnection("", "../Env", 0, 1.0f, false, false, "", false);
    auto* state = static_cast<vyr::ControlSignalSourceState*>(source->GetLiveState());
    const float ratio = 1.0f;

    // The first pass follows the moving table and is marked; the second follows a block that was
    // already at 1.0 and is not.
    const bool expectedMarks[] = {true, false};
    source->EnsureOutput(context, 64, state);
    source->table.clear();
    source->constant = 1.0f;
    for (bool expected : expectedMarks)
    {
        context.EndBlock(64);
        context.BeginBlock();
        source->EnsureOutput(context, 64, state);
        // Set afresh in each pass, so the factor acts on 0.8 and not on the previous result.
        float values[3] = {0.8f, 0.0f, 0.0f};
        bool scalar = true;
        bool modulated = false;
        multiplicative.Apply(context, values, *connection, &ratio, true, scalar, modulated, 3, nullptr, *source,
                             *state);
        EXPECT_EQ(values[0], 0.8f);
        EXPECT_EQ(modulated, expected);
    }
}

TEST_F(ParameterModulationTest, PerSlotRatiosFillOutAScalarValue)
{
    auto* source = host.AddSource(new TableSource("Macro"));
    source->SetActive(false);
    source->constant = 0.5f;
    vyr::ElementParamEnvelope* holder = effect->Holder(ModulatedIds::Get().gain);
    vyr::SignalConnection* connection = holder->AddConnection("", "../Macro", 0, 1.0f, false, false, "", false);
    auto* state = static_cast<vyr::ControlSignalSourceState*>(source->GetLiveState());
    context.BeginBlock();
    source->EnsureOutput(context, 64, state);

    // These replace the ratio 1.0 given to the connection: slot 0 has ratio 0 and stays at its
    // start value.
    const float ratios[3] = {0.0f, 0.5f, 1.0f};
    // While scalar is true only the first slot counts, so the zeros behind it must not show up in
    // the result.
    float values[3] = {0.25f, 0.0f, 0.0f};
    bool scalar = true;
    bool modulated = false;
    additive.Apply(context, values, *connection, ratios, false, scalar, modulated, 3, nullptr, *source, *state);
    EXPECT_FALSE(scalar);
    EXPECT_TRUE(modulated);
    // 0.25 is first copied to each slot, then 0.5 x ratio is added: 0.25 + 0, 0.25 + 0.25 and 0.25
    // + 0.5.
    EXPECT_EQ(values[0], 0.25f);
    EXPECT_EQ(values[1], 0.5f);
    EXPECT_EQ(values[2], 0.75f);
}
