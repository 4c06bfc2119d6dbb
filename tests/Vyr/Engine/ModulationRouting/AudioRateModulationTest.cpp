// An audio-rate parameter (one value per sample, as a voice's gain) moved by a connection: between two
// control points its values are the straight line from one point's value to the next, sample for sample and
// bit for bit, whatever the block's length, with and without a value mapping; a gain's points are its value
// times the factors of its source, whatever the ratio and however the source is read.
#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"

#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using vyr::ElementParamEnvelopeState;
using vyr::ParameterId;
using vyr::RenderContext;
using vyr::test::TableSource;

// Ids of the two parameters under test. They differ in mapping and in how modulation is applied,
// so together they cover both ways of computing a point. Both have smoothing switched off, which
// leaves the connection as the only thing that moves them.
struct CurveIds
{
    ParameterId gain = 0;  // 0..4, identity mapping, unbounded, multiplicative: a voice gain
    ParameterId level = 0; // 0..10, linear mapping, bounded, additive

    static const CurveIds& Get()
    {
        // A function-local static is initialised once, so the registry receives each description a
        // single time however many elements and tests ask for the ids.
        static const CurveIds ids = []
        {
            vyr::test::RegisterEngineTestParameters();
            vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
            const vyr::ParameterRange gainRange{0.0f, 4.0f};
            vyr::ParameterDescription<float> gain("CurveGain", gainRange, vyr::ParameterUnit::LinearGain,
                                                  nullptr, 1.0f, false, false, 1);
            gain.mapper = std::make_shared<vyr::DummyMapper>(gainRange);
            gain.modulationType = std::make_shared<vyr::MultiplicativeParameterModulation>();
            gain.multiplicative = 1;
            gain.SetFlag(vyr::ParameterFlag::bounded, false);
            gain.smoothed = false;
            // Sets neither a mapper nor a modulation type, so level runs on what the description
            // provides by itself, while gain replaces both.
            vyr::ParameterDescription<float> level("CurveLevel", vyr::ParameterRange{0.0f, 10.0f},
                                                   vyr::ParameterUnit::Generic, nullptr, 2.0f, false, false,
                                                   1);
            level.smoothed = false;
            CurveIds made;
            made.gain = registry.Register(gain);
            made.level = registry.Register(level);
            return made;
        }();
        return ids;
    }
};

struct CurveState : vyr::ProcessingElementState
{
    using ProcessingElementState::ProcessingElementState;
    vyr::ElementState* Clone(vyr::MemoryPool& pool) const override { return CloneIn(*this, pool); }

    // These starting values equal the registered defaults, and the first test's expected points
    // are built on them: a gain of 1 and a level of 2.
    float gain = 1.0f;
    float level = 2.0f;
};

// Carries the two parameters and makes no sound. The tests drive it through UpdateCurrentState and
// read the modulation states, never an audio buffer.
class CurveElement : public vyr::BasicProcessingElement
{
  public:
    // The comma expression calls CurveIds::Get() before the base constructor runs, so the
    // parameters are registered by then; its value is just the string.
    CurveElement() : BasicProcessingElement((CurveIds::Get(), "CurveElement"), "Curves")
    {
        SetStates(new CurveState(this), new CurveState(this));
        std::vector<std::unique_ptr<vyr::ParameterInfoBase>> infos;
        // The accessors take the state as an argument instead of reading a member, so the same
        // pair works on whichever state the engine passes.
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
            CurveIds::Get().gain, this, &CurveElement::GetGain, &CurveElement::SetGain));
        infos.push_back(std::make_unique<vyr::ParameterInfo<float>>(
            CurveIds::Get().level, this, &CurveElement::GetLevel, &CurveElement::SetLevel));
        AddParameterInfos(std::move(infos));
    }

    using BasicProcessingElement::Process;
    void Process(RenderContext&, vyr::ProcessingElementState&, std::uint32_t, float* const*, bool&) override
    {
    }

  private:
    float GetGain(CurveState* state) const { return state->gain; }
    void SetGain(CurveState* state, float value) { state->gain = value; }
    float GetLevel(CurveState* state) const { return state->level; }
    void SetLevel(CurveState* state, float value) { state->level = value; }
};

/** The straight line through the control points, per sample, in the order of operations the engine uses. */
std::vector<float> StraightLines(const std::vector<float>& points, std::uint32_t frames)
{
    // Needs one point more than the slots touched: 33 frames touch slots 0 and 1, so points[2]
    // must exist as the end of the second line.
    std::vector<float> values(frames);
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        const std::uint32_t slot = n / 32;
        const float from = points[slot];
        const float step = (points[slot + 1] - from) * (1.0f / 32.0f);
        // Each value is computed from the start of its slot, not by adding the step repeatedly,
        // which would round differently and fail the bitwise comparison. From 0.1 to 0.9 the step
        // is 0.025, and sample 16 lies at about 0.5.
        values[n] = from + step * static_cast<float>(n % 32);
    }
    return values;
}

TEST(AudioRateModulation, ValuesRunStraightBetweenControlPointsAtEveryBlockLength)
{
    vyr::test::ModulationHost host;
    auto* source = host.AddSource(new TableSource("Table"));
    // Inactive makes it a shared source that is read without a voice; the next test leaves it
    // active for the voice case.
    source->SetActive(false);
    // Six values, as many as the control points of the longest block below, 160 samples.
    source->table = {0.1f, 0.9f, 0.35f, 0.7f, 0.05f, 1.0f};
    auto* element = host.AddEffect(new CurveElement());
    host.Prepare(512, 48000.0f);
    for (const ParameterId id : {CurveIds::Get().gain, CurveIds::Get().level})
    {
        vyr::ModulationRequest request;
        request.parameterId = id;
        // A path relative to the element; its last part must match the name the source was created
        // with.
        request.source = "../Table";
        request.ratio = id == CurveIds::Get().gain ? 1.0f : 0.25f;
        element->AddConnection(request, false);
    }

    struct Case
    {
        ParameterId id;
        /** The control points' values from the table, as the parameter's mapping gives them. */
        float (*point)(float tableValue);
    };
    const Case cases[] = {
        // A gain of 1 multiplied by the source: the source's own values.
        {CurveIds::Get().gain, [](float s) { return 1.0f * (s * 1.0f + 0.0f); }},
        // 2 of 0..10 is the position 0.2, moved by a quarter of the source, then mapped back.
        {CurveIds::Get().level, [](float s) { return 0.2f + 0.25f * s; }},
    };
    RenderContext context;
    // Covers whole multiples of the 32-sample slot, lengths one below and one above it, and blocks
    // that end inside their first slot. The same context runs through all of them, so a block must
    // not disturb the next.
    for (const std::uint32_t frames : {128u, 100u, 37u, 5u, 31u, 33u, 64u, 1u, 160u})
    {
        context.BeginBlock();
        element->UpdateCurrentState(context, frames);
        for (const Case& c : cases)
        {
            // The cast is unchecked: it relies on a parameter modulation keeping its state as an
            // ElementParamEnvelopeState.
            const auto* state = static_cast<const ElementParamEnvelopeState*>(
                context.GetElementState(*element->GetParameterModulation(c.id)));
            ASSERT_NE(state, nullptr);
            ASSERT_TRUE(state->hasValue);
            // A block of a single sample must also deliver per-sample values instead of being
            // reported as constant.
            ASSERT_FALSE(state->constant);
            ASSERT_EQ(state->count, frames);
            std::vector<float> points;
            // The inclusive bound adds the point that closes the last, perhaps partial, slot: 1
            // frame gives 2 points, 128 give 5 and 160 give 6.
            for (std::uint32_t slot = 0; slot <= (frames + 31) / 32; ++slot)
                points.push_back(c.point(source->At(slot)));
            std::vector<float> expected = StraightLines(points, frames);
            // The line is drawn between positions and each sample is mapped afterwards; mapping
            // the points first could round differently. A source value of 0.9 gives 0.2 + 0.225 =
            // 0.425, hence a level of 4.25.
            if (c.id == CurveIds::Get().level)
                for (float& value : expected)
                    value = value * 10.0f; // the linear mapping of 0..10 (positions stay within 0..1)
            // Comparing bytes allows no rounding tolerance and even tells 0.0 from -0.0, which ==
            // would not.
            for (std::uint32_t n = 0; n < frames; ++n)
                ASSERT_EQ(std::memcmp(&state->values[n], &expected[n], sizeof(float)), 0)
                    << "frames " << frames << " sample " << n << ": " << state->values[n] << " against "
                    << expected[n];
        }
        context.EndBlock(frames);
    }
}

TEST(AudioRateModulation, AGainsValuesAreTheLinesThroughItsFactorsForEveryRatioBaseAndSourceReading)
{
    struct Case
    {
        const char* name;
        float ratio;
        float gain;
        bool inverted;
        std::int32_t polarity;
    };
    // Each case changes the ratio, base gain, inversion or polarity. The base gains differ from 1
    // in all but one, so a base left out of the product would show.
    const Case cases[] = {
        {"a half ratio on a lowered gain", 0.5f, 0.8f, false, TableSource::kUnipolar},
        {"a negative ratio on a raised gain", -0.5f, 2.0f, false, TableSource::kUnipolar},
        {"a ratio past 1, held to 1", 1.7f, 1.3f, false, TableSource::kUnipolar},
        {"a ratio below -1, held to -1", -3.0f, 0.6f, false, TableSource::kUnipolar},
        {"an inverted connection", 0.6f, 1.0f, true, TableSource::kUnipolar},
        {"a bipolar source", 0.6f, 1.5f, false, TableSource::kBipolar},
        {"an inverted bipolar source", 0.75f, 0.9f, true, TableSource::kBipolar},
    };
    // Read as a shared source outside any voice, or as a voice's own source by the voice's own gain.
    for (const bool inVoice : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(inVoice ? "a voice's own source" : "a shared source");
            vyr::test::ModulationHost host;
            auto* source = host.AddSource(new TableSource("Table", c.polarity));
            if (!inVoice)
                source->SetActive(false);
            // The table stays within the range of its polarity, -1 to 1 or 0 to 1, which the
            // inversion further down depends on.
            source->table = c.polarity == TableSource::kBipolar
                                ? std::vector<float>{-0.8f, 0.9f, -0.35f, 0.7f, 0.05f, -1.0f}
                                : std::vector<float>{0.1f, 0.9f, 0.35f, 0.7f, 0.05f, 1.0f};
            auto* element = host.AddEffect(new CurveElement());
            element->SetParameter(CurveIds::Get().gain, c.gain);
            host.Prepare(512, 48000.0f);
            vyr::ModulationRequest request;
            request.parameterId = CurveIds::Get().gain;
            request.source = "../Table";
            // The connection gets the unclamped ratio, so the engine has to limit it by itself;
            // only the expected values use the clamped r.
            request.ratio = c.ratio;
            request.inverted = c.inverted;
            element->AddConnection(request, false);

            const bool bipolar = c.polarity == TableSource::kBipolar;
            const float r = vyr::MultiplicativeParameterModulation::ClampRatio(c.ratio);
            RenderContext context;
            vyr::VoiceContext voice;
            if (inVoice)
            {
                // The voice must be current before StartVoice, since the source's state is then
                // looked up in this voice, and it stays current while the blocks are computed.
                context.SetCurrentVoice(&voice);
                element->StartVoice(context, vyr::test::NoteOn(0, 60));
                ASSERT_NE(voice.FindElementState(*source), nullptr)
                    << "the connection started the voice's source";
            }
            for (const std::uint32_t frames : {128u, 100u, 37u, 5u, 31u, 33u, 64u, 1u, 160u})
            {
                context.BeginBlock();
                element->UpdateCurrentState(context, frames);
                const auto* state = static_cast<const ElementParamEnvelopeState*>(
                    context.GetElementState(*element->GetParameterModulation(CurveIds::Get().gain)));
                ASSERT_NE(state, nullptr);
                ASSERT_TRUE(state->hasValue);
                ASSERT_FALSE(state->constant);
                ASSERT_EQ(state->count, frames);
                std::vector<float> points;
                for (std::uint32_t slot = 0; slot <= (frames + 31) / 32; ++slot)
                {
                    float s = source->At(slot);
                    // Inversion comes before the factor and mirrors the source within its own
                    // range: a bipolar -0.35 becomes 0.35, a unipolar 0.35 becomes 0.65.
                    if (c.inverted)
                        s = bipolar ? -s : 1.0f - s;
                    // The base gain is multiplied into the points, before the lines are drawn.
                    // Scaling the finished lines instead could differ in the last bits.
                    points.push_back(c.gain * vyr::MultiplicativeParameterModulation::Factor(s, r, bipolar));
                }
                const std::vector<float> expected = StraightLines(points, frames);
                for (std::uint32_t n = 0; n < frames; ++n)
                    ASSERT_EQ(std::memcmp(&state->values[n], &expected[n], sizeof(float)), 0)
                        << "frames " << frames << " sample " << n << ": " << state->values[n] << " against "
                        << expected[n];
                // The state's single value is the block's last sample: for 37 frames that is
                // sample 36, four steps into the second slot.
                ASSERT_EQ(std::memcmp(&state->value, &expected[frames - 1], sizeof(float)), 0);
                context.EndBlock(frames);
            }
            // The context keeps a pointer to the voice, which was declared later and is destroyed
            // first, so it is detached before the voice is reset and goes away.
            context.SetCurrentVoice(nullptr);
            voice.Reset();
        }
}
} // namespace
