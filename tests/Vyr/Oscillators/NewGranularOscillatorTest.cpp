// The Grains oscillator: its parameters, the grain scheduling and windows, the streams' movement and loop,
// sample loading, the faults of unbounded scheduling and storage, and its voices through a keygroup.

#include "SamplePlayerTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/AmpEnvelope.h"
#include "support/OscillatorKit/OscillatorKit.h"
#include "support/SignalMeasures.h"

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Oscillators/Grain/StereoCubicReads.h"
#include "Vyr/Oscillators/GrainEnvelope.h"
#include "Vyr/Oscillators/NewGranularOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/PSOLAOscillator.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using namespace test::sampler;
using Ids = NewGranularOscillator::ParameterIds;

// Registers before it hands out the ids, so a test that needs them may call this first and on its
// own, whatever ran before.
const Ids& GrainIds()
{
    RegisterOscillatorElementTypes();
    return NewGranularOscillator::GetParameterIds();
}

/** A sample file of the test's own: frames of a sine at `hertz` (or a constant when hertz is 0). */
std::string WriteGrainSample(const SamplerFiles& files, const char* name, std::uint32_t frames, double hertz,
                             std::uint32_t channels = 1, std::uint32_t rate = 48000)
{
    // The frames are interleaved, with the same value in each channel of a frame. A peak of 16000
    // is about 0.49 of full scale, which leaves room for overlapping grains. With the constant
    // signal, the output of a grain is its window times a fixed level.
    std::vector<std::int16_t> values;
    values.reserve(frames * channels);
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            values.push_back(static_cast<std::int16_t>(
                hertz > 0.0 ? 16000.0 * std::sin(2.0 * M_PI * hertz * f / rate) : 16000.0));
    WriteSamplerWav(files.File(name), channels, rate, values);
    return files.File(name);
}

// An element without extras has kept no errors, so a null pointer counts as 0.
std::size_t ErrorCount(const Element& element)
{
    const ElementExtras* extras = element.GetExtrasIfAny();
    return extras == nullptr ? 0 : extras->keptErrors.size();
}

// Joins context and detail with a bar, so one string comparison covers both. With no error kept
// the result is empty.
std::string LastErrorText(const Element& element)
{
    const ElementExtras* extras = element.GetExtrasIfAny();
    if (extras == nullptr || extras->keptErrors.empty())
        return "";
    return std::string(extras->keptErrors.back()->GetContext().CStr()) + "|" +
           extras->keptErrors.back()->GetDetail().CStr();
}

/** A voice state over a sample of `channels` channels and `frames` frames at 48 kHz, with its grain block,
    scheduled by hand (no cursor: nothing renders). */
struct ScheduleRig
{
    explicit ScheduleRig(float contextRate = 44100.0f, std::uint32_t channels = 1, std::uint32_t frames = 48000)
        : oscillator(std::make_shared<NewGranularOscillator>()),
          state(*static_cast<NewGranularOscillatorState*>(oscillator->GetPrototypeState()))
    {
        context.SetSampleRate(contextRate);
        state.sampleChannels = channels;
        state.sampleFrames = frames;
        // The sample's rate follows the context's, so no rate conversion enters a grain's step: an
        // untransposed grain has a step of exactly 1.
        state.sampleRate = contextRate;
        state.options.start = 0;
        state.options.stop = static_cast<std::int32_t>(frames);
        // Grains are stored in this block, so it must be attached before the first ScheduleGrain.
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(NewGranularOscillator::AttachGrainBlock(state, pool));
    }

    /** The grains started so far, in start order. */
    std::vector<Grain> Grains() const
    {
        // Copies the grains, so a test can go on scheduling without changing what it has already
        // collected.
        std::vector<Grain> out;
        for (std::size_t i = 0; i < state.GetGrainCount(); ++i)
            out.push_back(state.GetGrain(i));
        return out;
    }

    std::shared_ptr<NewGranularOscillator> oscillator;
    // Refers into `oscillator`, so it is valid only as long as that lives.
    NewGranularOscillatorState& state;
    RenderContext context;
    MemoryPool pool{1 << 20};
};

// ---- Parameters -------------------------------------------------------------------------------------------------

TEST(GrainsParameters, DefaultsLabelsAndGenericIds)
{
    const Ids& id = GrainIds();
    auto oscillator = std::make_shared<NewGranularOscillator>();
    ParameterRegistry& registry = ParameterRegistry::Instance();
    struct FloatCase
    {
        ParameterId id;
        float value;
    };
    // Each default is checked in two places, the element's current value and the registry's entry,
    // so the two cannot drift apart unnoticed.
    for (const FloatCase& c : {FloatCase{id.grainSize, 0.25f}, FloatCase{id.period, 0.1f},
                               FloatCase{id.position, 0.5f}, FloatCase{id.loopSize, 1.0f},
                               FloatCase{id.density, 1.0f}, FloatCase{id.speed, 0.0f}, FloatCase{id.panSpread, 1.0f},
                               FloatCase{id.positionSpread, 0.0f}, FloatCase{id.bandWidth, 0.05f},
                               FloatCase{id.bandCenter, 0.5f}, FloatCase{id.direction, 1.0f}})
    {
        EXPECT_FLOAT_EQ(oscillator->GetParameterValue<float>(c.id), c.value) << c.id;
        EXPECT_FLOAT_EQ(registry.Find<float>(c.id)->defaultValue, c.value) << c.id;
    }
    EXPECT_TRUE(oscillator->GetParameterValue<bool>(id.autoPeriod));
    EXPECT_TRUE(oscillator->GetParameterValue<bool>(id.skipFirstGap));
    EXPECT_FALSE(oscillator->GetParameterValue<bool>(id.randomPan));
    // 2 is the choice labelled "Period" in the label check below.
    EXPECT_EQ(oscillator->GetParameterValue<std::int32_t>(id.pitchCompMode), 2);
    EXPECT_EQ(oscillator->GetParameterValue<std::int32_t>(id.numVoices), 1);
    EXPECT_EQ(std::string(registry.Find<std::int32_t>(id.pitchCompMode)->displayName.CStr()), "Pitch Correction");
    EXPECT_EQ(std::string(registry.Find<bool>(id.skipFirstGap)->displayName.CStr()), "Custom First Grain Env.");

    const char* scheduling[] = {"sync", "async", "pitch-sync"};
    const char* correction[] = {"None", "Grain size", "Period"};
    // The index in each array is the stored number, so a reordered list of choices would change
    // the meaning of saved programs and fail here.
    for (std::int32_t v = 0; v < 3; ++v)
    {
        EXPECT_EQ(std::string(registry.Find<std::int32_t>(id.schedulingMode)->ValueToText(nullptr, v).CStr()),
                  scheduling[v]);
        EXPECT_EQ(std::string(registry.Find<std::int32_t>(id.pitchCompMode)->ValueToText(nullptr, v).CStr()),
                  correction[v]);
    }

    const GenericParameterIds generic = Element::GetGenericIds();
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(0)), id.numVoices);
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(9)), id.grainSize);
    // Not every generic id leads to one of the oscillator's own parameters: 25 goes to the host
    // sync switch of ProcessingElement.
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(25)), ProcessingElement::GetSyncToHostId());
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(30)), id.bandCenter);
    // A number after the last mapped one comes back unchanged, so the caller still holds a usable
    // id.
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(31)), generic.GetId(31));
}

TEST(GrainsParameters, DefaultsComeBackFromADocument)
{
    const Ids& id = GrainIds();
    auto original = std::make_shared<NewGranularOscillator>();
    tinyxml2::XMLDocument document;
    ElementIOContext saving;
    original->SaveState(&document, saving);
    // A second object is loaded, so the values must have travelled through the document or come
    // from the defaults, and cannot be left over from the original.
    auto loaded = std::make_shared<NewGranularOscillator>();
    ElementLoadContext loading;
    ASSERT_TRUE(loaded->LoadState(document.FirstChildElement(), loading, DocumentFormat::current));
    // PositionSpread's default, 0, among them: no spread the saved program did not have.
    for (const ParameterId parameter : {id.positionSpread, id.grainSize, id.period, id.density, id.position})
        EXPECT_EQ(loaded->GetParameterValue<float>(parameter), original->GetParameterValue<float>(parameter))
            << parameter;
    // The loop compares two objects with each other and would pass if both had the same wrong
    // value. This pins the number itself.
    EXPECT_EQ(loaded->GetParameterValue<float>(id.positionSpread), 0.0f);
}

TEST(GrainsParameters, AClonedStateKeepsItsValuesAndRestartsItsGenerators)
{
    const Ids& id = GrainIds();
    auto oscillator = std::make_shared<NewGranularOscillator>();
    oscillator->SetParameter(id.density, 4.0f);
    auto& prototype = *static_cast<NewGranularOscillatorState*>(oscillator->GetPrototypeState());
    // Moves the prototype's first generator on by one draw, so a clone that copied the generator's
    // state would give the second number of the sequence and fail below.
    prototype.random[0]();
    MemoryPool pool(1 << 16);
    auto* clone = static_cast<NewGranularOscillatorState*>(prototype.Clone(pool));
    EXPECT_FLOAT_EQ(clone->Value(GrainFloat::Density), 4.0f);
    // 5489 is the standard default seed of this generator type. The clone's first draw has to be
    // the first number of that sequence.
    boost::random::mt19937 fresh(5489u);
    EXPECT_EQ(clone->random[0](), fresh());
    // The last of the eight streams is looked at too, so restarting just the first generators
    // would not be enough.
    EXPECT_EQ(clone->streams[7].generator(), boost::random::mt19937(5489u)());
    // The clone was built in the pool's memory, so it is destroyed through the pool and not with
    // delete, and before `pool` goes out of scope.
    MemoryPool::Destroy(clone);
}

TEST(GrainsParameters, ThePitchSynchronousSetIsRegisteredWithItsLabels)
{
    RegisterOscillatorElementTypes();
    ParameterRegistry& registry = ParameterRegistry::Instance();
    // First and last id are both included, so a difference of 26 means a span of 27 ids.
    EXPECT_EQ(PSOLAOscillator::GetLastId() - PSOLAOscillator::GetFirstId(), 26u);
    const auto* loop = registry.Find<std::int32_t>(PSOLAOscillator::GetLoopModeId());
    const auto* pd = registry.Find<std::int32_t>(PSOLAOscillator::GetPDModeId());
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(std::string(loop->ValueToText(nullptr, 2).CStr()), "Ping Pong");
    // Numbers outside the list take the nearest end: 9 reads as the text of 2, and -3 as the first
    // choice.
    EXPECT_EQ(std::string(loop->ValueToText(nullptr, 9).CStr()), "Ping Pong");
    EXPECT_EQ(std::string(loop->ValueToText(nullptr, -3).CStr()), "One Shot");
    EXPECT_EQ(std::string(pd->ValueToText(nullptr, 4).CStr()), "Growl");
    EXPECT_EQ(std::string(pd->ValueToText(nullptr, 1).CStr()), "Bend");
    // The parameters are registered although the factory makes no element of this name: the call
    // gives null.
    EXPECT_EQ(ElementFactory::Instance().Create(String("PSOLAOscillator")), nullptr);
}

TEST(GrainsParameters, SyncToHostConvertsGrainSizeAndPeriod)
{
    const Ids& id = GrainIds();
    auto oscillator = std::make_shared<NewGranularOscillator>();
    // One millisecond is 0.002 beats at 120 beats per minute, far below the division expected for
    // it below, 1/24 of a beat.
    oscillator->SetParameter(id.period, 0.001f);
    oscillator->SetHostTempo(120.0f);
    oscillator->SetParameter(ProcessingElement::GetSyncToHostId(), true);
    // The default of 0.25 s at 120 beats per minute is 0.25 * 120 / 60 = 0.5 beats. While sync is
    // on, the parameter holds beats.
    EXPECT_FLOAT_EQ(oscillator->GetParameterValue<float>(id.grainSize), 0.5f);
    // The period does not stay at 0.002 beats but lands on entry 29 of the division table. The
    // next line checks that this entry is 1/24 of a beat.
    EXPECT_FLOAT_EQ(oscillator->GetParameterValue<float>(id.period), TempoDivisionBeats[29]);
    EXPECT_NEAR(TempoDivisionBeats[29], 1.0f / 24.0f, 1e-6f);
    // The tempo changes while sync is still on, so the way back to seconds uses the new tempo: 0.5
    // beats become about 0.5 s and not the 0.25 s the value started with.
    oscillator->SetHostTempo(60.0f);
    oscillator->SetParameter(ProcessingElement::GetSyncToHostId(), false);
    EXPECT_FLOAT_EQ(oscillator->GetParameterValue<float>(id.grainSize), 0.5f * 59.999996f / 60.0f);
}

// ---- Window -------------------------------------------------------------------------------------------------

TEST(GrainsWindow, HannAtRestAndItsShapes)
{
    // The arguments are the place in the grain from 0 to 1, then symmetry, width and peakiness.
    // With the last three at 0 the window is a Hann: 0 at both ends, 0.5 at a quarter and 1 in the
    // middle. The far end is compared with a tolerance, as a rounded pi does not give an exact 0
    // there.
    EXPECT_FLOAT_EQ(GrainEnvelope(0.5f, 0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(GrainEnvelope(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_NEAR(GrainEnvelope(1.0f, 0.0f, 0.0f, 0.0f), 0.0f, 1e-7f);
    EXPECT_NEAR(GrainEnvelope(0.25f, 0.0f, 0.0f, 0.0f), 0.5f, 1e-6f);
    // A flat top around the peak.
    for (const float x : {0.35f, 0.5f, 0.65f})
        EXPECT_FLOAT_EQ(GrainEnvelope(x, 0.0f, 0.0f, -1.0f), 1.0f) << x;
    // Full symmetry moves the peak to the very end of the grain, so the middle is now on the slope
    // and falls below 0.9.
    EXPECT_FLOAT_EQ(GrainEnvelope(0.9995f, 1.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_LT(GrainEnvelope(0.5f, 1.0f, 0.0f, 0.0f), 0.9f);
    // Width bends both sides; 0 takes no bending step (no 0 / 0).
    EXPECT_GT(GrainEnvelope(0.2f, 0.0f, 1.0f, 0.0f), GrainEnvelope(0.2f, 0.0f, 0.0f, 0.0f));
    EXPECT_LT(GrainEnvelope(0.2f, 0.0f, -1.0f, 0.0f), GrainEnvelope(0.2f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(GrainEnvelope(0.2f, 0.0f, 0.0f, 0.0f)));
    // Full peakiness narrows the window but must leave its top at 1.
    EXPECT_FLOAT_EQ(GrainEnvelope(0.5f, 0.0f, 0.0f, 1.0f), 1.0f);
}

TEST(GrainsWindow, ABlockOfLevelsAndAGrainsBlocksFollowTheWindowSampleBySample)
{
    struct Case
    {
        double phase, speed, length;
        float symmetry, width, peakiness;
    } cases[] = {{-3.5, 1.0, 480.0, 0.0f, 0.0f, 0.0f},  {0.0, 1.5, 1000.0, 0.6f, 0.0f, -0.7f},
                 {100.2, 0.75, 300.0, -0.9f, 0.0f, 0.8f}, {0.0, 2.0, 512.0, 0.3f, 0.5f, 0.2f},
                 {240.0, 1.0, 480.0, 1.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        // The number of steps left in the grain, cut at 512. The first case gives (480 + 3.5) / 1,
        // so 483 levels; the second would have 666 and is cut.
        const auto n = static_cast<std::size_t>(std::min(512.0, (c.length - c.phase) / c.speed));
        std::vector<float> levels(n);
        // This form takes the raw shape values and fills a single block. The form below takes a
        // prepared shape and a carry, which link several blocks.
        FillGrainEnvelope(levels.data(), n, c.phase, c.speed, c.length, c.symmetry, c.width, c.peakiness);
        // The whole grain in blocks of uneven sizes, its rotation carried from each block to the next.
        const auto whole = static_cast<std::size_t>((c.length - c.phase) / c.speed);
        std::vector<float> carried(whole);
        const GrainWindowShape shape = MakeGrainWindowShape(c.symmetry, c.width, c.peakiness);
        // Belongs to one grain: a new one is made for each case, and the same one has to go into
        // each following block of that grain.
        GrainWindowCarry carry;
        double phase = c.phase;
        for (std::size_t done = 0, k = 0; done < whole; ++k)
        {
            const std::size_t block = std::min<std::size_t>(whole - done, std::size_t{1} + (k * 37) % 130);
            // Gives blocks of 1, 38, 75, 112, 19 and so on. The size is at least 1, so the loop
            // always moves on, and the changing sizes put the block borders at many different
            // places.
            FillGrainEnvelope(carried.data() + done, block, phase, c.speed, c.length, shape, &carry);
            // The phase is advanced by exactly what was filled. A carry that does not fit this
            // phase would show as a step at the border.
            phase += block * c.speed;
            done += block;
        }
        for (std::size_t i = 0; i < whole; ++i)
        {
            const double at = c.phase + static_cast<double>(i) * c.speed;
            // The expected level comes from the one-value function. Places at or before the
            // grain's start are 0 by rule and are not passed to the window.
            const float expected =
                at > 0.0 ? GrainEnvelope(static_cast<float>(at / c.length), c.symmetry, c.width, c.peakiness) : 0.0f;
            // `levels` ends at n, while the carried version runs over the whole grain.
            if (i < n)
                ASSERT_NEAR(levels[i], expected, 2e-5f) << "case at phase " << c.phase << ", sample " << i;
            ASSERT_NEAR(carried[i], expected, 2e-5f) << "case at phase " << c.phase << ", carried sample " << i;
        }
    }
}

// ---- Scheduling ------------------------------------------------------------------------------------------------

TEST(GrainsScheduling, ThePitchSynchronousPeriodAtNote69)
{
    ScheduleRig s(44100.0f);
    s.state.Number(GrainInt::SchedulingMode) = 2;
    s.state.absoluteNote = 69.0f;
    // 44100 / 440 is about 100.23 samples. The period is kept as a fraction, since rounding it to
    // 100 would play 441 Hz.
    const double period = 44100.0 / 440.0;
    EXPECT_NEAR(NewGranularOscillator::GetGrainPeriod(s.state, s.context, 0.0), period, 1e-9);
    // With the other settings at their defaults, a pitch-synchronous grain is as long as its
    // period.
    EXPECT_NEAR(NewGranularOscillator::GetGrainLength(s.state, s.context, 0.0), period, 1e-4);
    s.state.streams[0].countdown = 0.0;
    NewGranularOscillator::ScheduleGrain(s.state, s.context, false, 0, 0.0);
    // Scheduling adds the period to the clock. From 0 the clock therefore stands at exactly one
    // period.
    EXPECT_NEAR(s.state.streams[0].countdown, period, 1e-9);
}

TEST(GrainsScheduling, AutoPeriodIsHalfTheGrainSize)
{
    ScheduleRig s(48000.0f);
    // Pitch correction is off, so the numbers follow from the parameters alone.
    s.state.Number(GrainInt::PitchCompMode) = 0;
    // The default grain size of 0.25 s is 12000 samples and its half 6000. With the automatic
    // period off, the period's own default of 0.1 s takes over, 4800 samples.
    EXPECT_NEAR(NewGranularOscillator::GetGrainPeriod(s.state, s.context, 0.0), 48000.0 * 0.125, 1e-3);
    EXPECT_NEAR(NewGranularOscillator::GetGrainLength(s.state, s.context, 0.0), 48000.0 * 0.25, 1e-3);
    s.state.Flag(GrainBool::AutoPeriod) = false;
    EXPECT_NEAR(NewGranularOscillator::GetGrainPeriod(s.state, s.context, 0.0), 48000.0 * 0.1, 1e-2);
}

TEST(GrainsScheduling, StreamFactorsSpreadSymmetrically)
{
    EXPECT_EQ(NewGranularOscillator::StreamFactor(0, 2), 1.0);
    EXPECT_EQ(NewGranularOscillator::StreamFactor(1, 2), -1.0);
    // Even counts form pairs of opposite sign that step outwards: 0.5 for the first pair of four
    // and 1 for the second. Odd counts put stream 0 at 0 and pair the rest. The outermost pair
    // stands at 1 in each of these counts, so a spread setting means the full width.
    const double four[] = {0.5, -0.5, 1.0, -1.0};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(NewGranularOscillator::StreamFactor(k, 4), four[k]) << k;
    const double three[] = {0.0, 1.0, -1.0};
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(NewGranularOscillator::StreamFactor(k, 3), three[k]) << k;
}

TEST(GrainsScheduling, ThreeStreamsPanAndDetuneToBothSides)
{
    ScheduleRig s(48000.0f);
    s.state.Number(GrainInt::NumVoices) = 3;
    s.state.Value(GrainFloat::Detune) = 50.0f;
    // All eight streams are scheduled, as a running voice needs it, though just three of them may
    // start a grain.
    for (std::size_t k = 0; k < 8; ++k)
        NewGranularOscillator::ScheduleGrain(s.state, s.context, false, k, 0.0);
    const std::vector<Grain> grains = s.Grains();
    ASSERT_EQ(grains.size(), 3u);
    const double pans[] = {0.0, 1.0, -1.0};
    // The stream's factor scales the detune: 50 cents times 1 is half a semitone, a step of 2^(0.5
    // / 12), about 1.0293. The same factors give the pans, as the pan spread is 1 by default.
    const double semitones[] = {0.0, 0.5, -0.5};
    for (std::size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(grains[k].pan, pans[k]) << k;
        EXPECT_NEAR(grains[k].step, std::exp2(semitones[k] / 12.0), 1e-12) << k;
    }
    // All eight clocks ran, the inactive ones included.
    for (const GrainStream& stream : s.state.streams)
        EXPECT_GE(stream.countdown, 1.0);
}

TEST(GrainsScheduling, OneStreamStartsGrainsWhileAllEightClocksRun)
{
    ScheduleRig s(48000.0f);
    for (std::size_t k = 0; k < 8; ++k)
        NewGranularOscillator::ScheduleGrain(s.state, s.context, false, k, 0.0);
    // With the default of one voice the other seven streams start nothing. Their clocks move on
    // all the same by the same 6000 samples, so raising the number of voices later finds them in
    // step.
    EXPECT_EQ(s.state.GetGrainCount(), 1u);
    for (const GrainStream& stream : s.state.streams)
        EXPECT_NEAR(stream.countdown, 48000.0 * 0.125, 1e-2);
}

TEST(GrainsScheduling, TimeSpreadDelaysTheStreamsByFractionsOfThePeriod)
{
    ScheduleRig s(48000.0f);
    s.state.Number(GrainInt::NumVoices) = 4;
    s.state.Value(GrainFloat::TimeSpread) = 1.0f;
    for (std::size_t k = 0; k < 4; ++k)
        NewGranularOscillator::ScheduleGrain(s.state, s.context, false, k, 0.0);
    const double period = NewGranularOscillator::GetGrainPeriod(s.state, s.context, 0.0);
    const std::vector<Grain> grains = s.Grains();
    ASSERT_EQ(grains.size(), 4u);
    // Stream k waits k quarters of the period: with 6000 samples that is 0, 1500, 3000 and 4500.
    // The delay is a whole number of samples, cut and not rounded.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(grains[k].delay, static_cast<std::int32_t>(period * k / 4.0)) << k;
}

TEST(GrainsScheduling, SkipAndReverseAtTheirEnds)
{
    struct Case
    {
        float skip;
        float reverse;
        bool grains;
        bool reversed;
    } cases[] = {{1.0f, 0.0f, false, false}, {0.0f, 0.0f, true, false}, {0.0f, 1.0f, true, true}};
    // At 0 and 1 the two chances are certainties, so fifty tries must all agree and the random
    // draws cannot make the test fail now and then.
    for (const Case& c : cases)
    {
        ScheduleRig s(48000.0f);
        s.state.Value(GrainFloat::Skip) = c.skip;
        s.state.Value(GrainFloat::Reverse) = c.reverse;
        for (int n = 0; n < 50; ++n)
            NewGranularOscillator::ScheduleGrain(s.state, s.context, false, 0, 0.0);
        EXPECT_EQ(s.state.GetGrainCount() > 0, c.grains) << c.skip;
        // The direction shows in the sign of the step. In the case that skips everything this loop
        // has no grains to look at.
        for (const Grain& grain : s.Grains())
            EXPECT_EQ(grain.step < 0.0, c.reversed) << c.reverse;
    }
}

TEST(GrainsScheduling, AReversedGrainCoversTheFramesAForwardOneWould)
{
    ScheduleRig s(48000.0f);
    s.state.Value(GrainFloat::Reverse) = 1.0f;
    s.state.streams[0].position = 1000.0;
    NewGranularOscillator::ScheduleGrain(s.state, s.context, false, 0, 0.0);
    const Grain grain = s.Grains().at(0);
    // The grain starts at the far end and reads back to 1000. With the default size of 12000
    // samples and a step of 1 it begins at 13000, so reversing changes the direction but not the
    // part of the sample heard.
    EXPECT_NEAR(grain.position, 1000.0 + grain.length, 1e-9);
    EXPECT_LT(grain.step, 0.0);
}

TEST(GrainsScheduling, IntervalsNeverFallBelowOneSample)
{
    // Async draws, a pitch pushed far up in pitch-sync, "Period" correction at +48 semitones, sync with full
    // jitter and a stored correction mode out of range: every clock still moves on by a sample or more.
    struct Case
    {
        std::int32_t mode;
        std::int32_t correction;
        float note;
        float transposition;
        float jitter;
    } cases[] = {{1, 2, 69.0f, 0.0f, 0.0f},   {2, 2, 400.0f, 48.0f, 0.0f}, {0, 2, 69.0f, 48.0f, 0.0f},
                 {0, 0, 69.0f, 0.0f, 1.0f},   {0, 7, 69.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        ScheduleRig s(48000.0f);
        s.state.Number(GrainInt::SchedulingMode) = c.mode;
        s.state.Number(GrainInt::PitchCompMode) = c.correction;
        s.state.absoluteNote = c.note;
        s.state.transposition = c.transposition;
        s.state.Value(GrainFloat::Jitter) = c.jitter;
        // Grains of 96 samples at density 10 already leave very short intervals, before the modes
        // and pitches of the cases shorten them further.
        s.state.Value(GrainFloat::GrainSize) = 0.002f;
        s.state.Value(GrainFloat::Density) = 10.0f;
        for (int n = 0; n < 2000; ++n)
        {
            // Nothing counts the clock down here, so it grows with each call and the difference is
            // the interval just drawn. An interval of 0 would let a renderer that starts grains
            // while the clock is due go on without end.
            const double before = s.state.streams[0].countdown;
            NewGranularOscillator::ScheduleGrain(s.state, s.context, false, 0, 0.0);
            ASSERT_GE(s.state.streams[0].countdown - before, 1.0) << c.mode << "/" << c.correction << " at " << n;
        }
        // The grain block is full long before: later grains are skipped, none is stored past the cap.
        EXPECT_LE(s.state.GetGrainCount(), NewGranularOscillatorState::kMaxGrains);
    }
}

TEST(GrainsScheduling, GrainsBeyondTheCapAreSkipped)
{
    ScheduleRig s(48000.0f);
    // Grains of two seconds, with nothing rendering them: none ends during the loop, so the block
    // fills by one grain a call.
    s.state.Value(GrainFloat::GrainSize) = 2.0f;
    for (std::size_t n = 0; n < NewGranularOscillatorState::kMaxGrains + 10; ++n)
        NewGranularOscillator::ScheduleGrain(s.state, s.context, false, 0, 0.0);
    EXPECT_EQ(s.state.GetGrainCount(), NewGranularOscillatorState::kMaxGrains);
    // The ten calls past the cap are counted and leave the stored grains alone.
    EXPECT_EQ(s.state.skippedGrains, 10u);
}

TEST(GrainsScheduling, BandWidthOneCentresEveryBandAt632Hertz)
{
    ScheduleRig s(48000.0f);
    s.state.Flag(GrainBool::BandLimitGrains) = true;
    s.state.Value(GrainFloat::BandWidth) = 1.0f;
    // A band as wide as the whole range leaves no room to move, so this centre must have no
    // effect.
    s.state.Value(GrainFloat::BandCenter) = 0.1f;
    NewGranularOscillator::ScheduleGrain(s.state, s.context, false, 0, 0.0);
    const Grain grain = s.Grains().at(0);
    // The geometric middle of 20 Hz and 20 kHz. The edges lie a factor of sqrt(1000) to either
    // side, which gives 20 Hz and 20 kHz back, and the filter design takes them as fractions of
    // the sample rate.
    const double centre = 20.0 * std::sqrt(1000.0);
    EXPECT_NEAR(centre, 632.46, 0.01);
    const BiquadCoefficients expected =
        DesignBandPassByEdges(centre / std::sqrt(1000.0) / 48000.0, centre * std::sqrt(1000.0) / 48000.0);
    EXPECT_NEAR(grain.filters[0].coefficients.b0, expected.b0, 1e-9);
    EXPECT_NEAR(grain.filters[0].coefficients.a1, expected.a1, 1e-9);
    EXPECT_NEAR(grain.filters[0].coefficients.a2, expected.a2, 1e-9);
}

TEST(GrainsScheduling, EqualStatesDrawEqualSequences)
{
    ScheduleRig a(48000.0f), b(48000.0f);
    for (ScheduleRig* s : {&a, &b})
    {
        // Async timing, the variations and the random pan are all on, so the comparison covers
        // many kinds of draw and an additional or missing one shifts what follows it.
        s->state.Number(GrainInt::NumVoices) = 8;
        s->state.Number(GrainInt::SchedulingMode) = 1;
        s->state.Value(GrainFloat::PitchVariation) = 3.0f;
        s->state.Value(GrainFloat::PositionVariation) = 0.1f;
        s->state.Value(GrainFloat::DurationVariation) = 0.5f;
        s->state.Flag(GrainBool::RandomPan) = true;
        for (int n = 0; n < 20; ++n)
            for (std::size_t k = 0; k < 8; ++k)
                NewGranularOscillator::ScheduleGrain(s->state, s->context, false, k, 0.0);
    }
    const std::vector<Grain> first = a.Grains(), second = b.Grains();
    // The sizes are compared with ASSERT because the loop below indexes both lists by the first
    // one's length.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        // Exact comparison is right here: the same draws go through the same arithmetic, so even
        // the last bit has to agree.
        EXPECT_EQ(first[i].step, second[i].step);
        EXPECT_EQ(first[i].position, second[i].position);
        EXPECT_EQ(first[i].length, second[i].length);
        EXPECT_EQ(first[i].pan, second[i].pan);
    }
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(a.state.streams[k].countdown, b.state.streams[k].countdown);
}

// ---- Streams and loop ---------------------------------------------------------------------------------------------

TEST(GrainsStreams, LoopRegions)
{
    ScheduleRig s(48000.0f);
    s.state.options.start = 1000;
    s.state.options.stop = 3000;
    s.state.Value(GrainFloat::LoopStart) = 0.5f;
    NewGranularOscillator::UpdateLoopRegion(s.state);
    // The region lies inside the played part of the sample, from 1000 to 3000, and not in the
    // whole file.
    EXPECT_EQ(s.state.options.loop.start, 1000u);
    EXPECT_EQ(s.state.options.loop.end, 3000u);
    EXPECT_TRUE(s.state.options.loopEnabled);
    s.state.Flag(GrainBool::LinkLoopStart) = true;
    s.state.Value(GrainFloat::Position) = 0.5f;
    NewGranularOscillator::UpdateLoopRegion(s.state);
    // With the link on, the start follows the position: 1000 + 0.5 * 2000 = 2000. The full loop
    // size of 2000 frames would then reach 4000, so the end is cut at the stop frame.
    EXPECT_EQ(s.state.options.loop.start, 2000u);
    EXPECT_EQ(s.state.options.loop.end, 3000u);
}

TEST(GrainsStreams, SpeedZeroHoldsAndBackwardsWrapsInsideTheLoop)
{
    ScheduleRig s(48000.0f, 1, 4000);
    s.state.options.start = 1000;
    s.state.options.stop = 3000;
    s.state.Value(GrainFloat::LoopStart) = 0.5f;
    s.state.Value(GrainFloat::LoopSize) = 0.25f;
    NewGranularOscillator::UpdateLoopRegion(s.state); // 1000 to 1500
    // Placed by hand between the loop's ends, so the first advance can show holding and the second
    // wrapping.
    for (GrainStream& stream : s.state.streams)
        stream.position = 1200.0;
    // The default speed is 0, so 512 rendered frames must not move a stream at all, not even by
    // rounding.
    NewGranularOscillator::AdvanceStreams(s.state, 512);
    for (const GrainStream& stream : s.state.streams)
        EXPECT_EQ(stream.position, 1200.0);

    s.state.Value(GrainFloat::Speed) = 1.0f;
    s.state.Value(GrainFloat::Direction) = -1.0f;
    s.state.Number(GrainInt::PitchCompMode) = 1;
    NewGranularOscillator::AdvanceStreams(s.state, 300);
    // 300 frames back from 1200 is 900, which is 100 below the loop's start. One loop length of
    // 500 is added, which gives 1400.
    EXPECT_DOUBLE_EQ(s.state.streams[3].position, 1400.0);
    // 10000 frames are twenty times the loop's length, so a single correction would leave the
    // position far outside. The end itself does not belong to the loop, hence the strict
    // comparison.
    NewGranularOscillator::AdvanceStreams(s.state, 10000);
    EXPECT_GE(s.state.streams[3].position, 1000.0);
    EXPECT_LT(s.state.streams[3].position, 1500.0);
}

TEST(GrainsStreams, AnInvertedLoopNeverHangsTheStreams)
{
    ScheduleRig s(48000.0f, 1, 4000);
    s.state.options.start = 0;
    s.state.options.stop = 4000;
    s.state.options.loopEnabled = true;
    // Written straight into the options, without UpdateLoopRegion, to get an end before the start.
    // Stepping back by such a loop's length would never bring a position inside.
    s.state.options.loop.start = 3000;
    s.state.options.loop.end = 100;
    s.state.Value(GrainFloat::Speed) = 10.0f;
    for (GrainStream& stream : s.state.streams)
        stream.position = 3500.0;
    NewGranularOscillator::AdvanceStreams(s.state, 512);
    // Ten times 512 frames from 3500 would reach 8620. With no usable loop the position stops at
    // the end of the played part, 4000.
    EXPECT_EQ(s.state.streams[0].position, 4000.0);
}

// ---- Sample loading -----------------------------------------------------------------------------------------------

TEST(GrainsLoading, ChannelCountsAndTheSingleError)
{
    SamplerFiles files;
    RegisterOscillatorElementTypes();
    auto oscillator = std::make_shared<NewGranularOscillator>();
    // An oscillator without a sample reports one channel and is not ready. The failed loads below
    // must lead back to exactly this state.
    EXPECT_EQ(oscillator->GetNumChannels(), 1);
    EXPECT_FALSE(oscillator->IsReady());

    oscillator->LoadSample(Path(String(WriteGrainSample(files, "mono.wav", 2000, 440.0).c_str())));
    // A mono file gives two output channels, since its grains are panned. Wider files keep their
    // own count.
    EXPECT_EQ(oscillator->GetNumChannels(), 2);
    EXPECT_TRUE(oscillator->IsReady());
    oscillator->LoadSample(Path(String(WriteGrainSample(files, "quad.wav", 2000, 440.0, 4).c_str())));
    EXPECT_EQ(oscillator->GetNumChannels(), 4);

    const std::string missing = files.File("missing.wav");
    oscillator->LoadSample(Path(String(missing.c_str())));
    // One error for one failed load. The previous sample is dropped as well, so the voices cannot
    // go on playing a file that the path no longer names.
    EXPECT_EQ(ErrorCount(*oscillator), 1u);
    EXPECT_EQ(LastErrorText(*oscillator), "Sample Not Found|Couldn't load the file '" + missing + "'");
    EXPECT_EQ(oscillator->GetNumChannels(), 1);
    EXPECT_FALSE(oscillator->IsReady());

    // Wider than twelve channels: refused with the same error.
    const std::string wide = WriteGrainSample(files, "wide.wav", 500, 440.0, 13);
    oscillator->LoadSample(Path(String(wide.c_str())));
    // The errors are kept and add up: the second failure is the second entry, and the last text
    // names the new file.
    EXPECT_EQ(ErrorCount(*oscillator), 2u);
    EXPECT_EQ(LastErrorText(*oscillator), "Sample Not Found|Couldn't load the file '" + wide + "'");
    EXPECT_EQ(oscillator->GetNumChannels(), 1);
    EXPECT_FALSE(oscillator->IsReady());
}

TEST(GrainsLoading, PurgedAndEmptyLoadsDoNothingMore)
{
    SamplerFiles files;
    RegisterOscillatorElementTypes();
    auto oscillator = std::make_shared<NewGranularOscillator>();
    // Counts the signals and looks at neither argument, so it needs nothing from the sample.
    struct Recorder
    {
        void Changed(SampleBasedOscillator*, SampleRef*) { ++count; }
        int count = 0;
    } recorder;
    oscillator->sampleChanged.Connect(&recorder, &Recorder::Changed);
    // A reference, so each check below reads the count as it is then.
    const int& emitted = recorder.count;
    // There is no sample to drop yet, so no change may be signalled.
    oscillator->PurgeSample(false);
    EXPECT_EQ(emitted, 0);
    // While purged, loading keeps the path and reads nothing: still one channel and no signal.
    // Lifting the purge then loads the kept path, and the two channels of a mono file appear.
    oscillator->SetPurged(true);
    const std::string file = WriteGrainSample(files, "purged.wav", 1000, 440.0);
    oscillator->LoadSample(Path(String(file.c_str())));
    EXPECT_EQ(std::string(oscillator->GetSamplePath().CStr()), file);
    EXPECT_EQ(oscillator->GetNumChannels(), 1);
    EXPECT_EQ(emitted, 0);
    oscillator->SetPurged(false);
    EXPECT_EQ(oscillator->GetNumChannels(), 2);
}

// ---- Voices through a keygroup ------------------------------------------------------------------------------------

/** An instrument whose keygroup plays one Grains oscillator over the sample. */
struct GrainsRig : SamplerFiles
{
    // With the default of 0 Hz the sample is a constant, so tests can read the windows straight
    // from the output.
    explicit GrainsRig(const std::string& name = "grains.wav", double hertz = 0.0, std::uint32_t frames = 48000)
    {
        RegisterOscillatorElementTypes();
        // The keygroup receives the shared pointer. The raw one kept here stays valid as long as
        // the keygroup holds the oscillator.
        auto made = std::make_shared<NewGranularOscillator>();
        oscillator = made.get();
        oscillator->LoadSample(Path(String(WriteGrainSample(*this, name.c_str(), frames, hertz).c_str())));
        rig.keygroup->AddOscillator(made);
    }
    // For float parameters. Integer and bool ones go through SetParameter with a value of their
    // own type.
    void Set(ParameterId id, float value) { oscillator->SetParameter(id, value); }

    test::instrument::Instrument rig;
    NewGranularOscillator* oscillator = nullptr;
};

TEST(GrainsVoices, PassesTheOscillatorKit)
{
    SamplerFiles files;
    const std::string sample = WriteGrainSample(files, "kit.wav", 24000, 220.0);
    test::oscillators::OscillatorKitOptions options;
    // Each oscillator the kit prepares needs a sample, as without one it is not ready. The path is
    // captured by reference, so the string has to outlive the run.
    options.prepare = [&sample](Oscillator& oscillator)
    { static_cast<NewGranularOscillator&>(oscillator).LoadSample(Path(String(sample.c_str()))); };
    test::oscillators::RunOscillatorKit("NewGranularOscillator", options);
}

TEST(GrainsVoices, EqualNotesSoundAlike)
{
    GrainsRig s("alike.wav", 330.0);
    const Ids& id = GrainIds();
    s.oscillator->SetParameter(id.numVoices, std::int32_t{6});
    // Random pitch, position and timing are on, so the notes can be equal only if each voice
    // starts its generators from the same point.
    s.Set(id.pitchVariation, 2.0f);
    s.Set(id.positionVariation, 0.2f);
    s.oscillator->SetParameter(id.schedulingMode, std::int32_t{1});
    s.rig.Block({test::instrument::KeyDown(60)});
    s.rig.Run(0.3);
    // The release and the time after it let the first note fade before the second begins, or its
    // tail would be added to the second.
    s.rig.Block({test::instrument::KeyUp(60)});
    s.rig.Run(0.3);
    const std::vector<float> first(s.rig.out.begin(), s.rig.out.begin() + 12000);
    // Emptied so that both notes are recorded from index 0. The 0.3 s give 14400 samples at 48
    // kHz, more than the 12000 compared.
    s.rig.out.clear();
    s.rig.Block({test::instrument::KeyDown(60)});
    s.rig.Run(0.3);
    const std::vector<float> second(s.rig.out.begin(), s.rig.out.begin() + 12000);
    EXPECT_EQ(first, second);
    float loudest = 0.0f;
    for (const float v : first)
        loudest = std::max(loudest, std::abs(v));
    // Two silent notes would be equal as well.
    EXPECT_GT(loudest, 0.01f);
}

TEST(GrainsVoices, TheFirstGrainStartsAtFullLevelWithSkipFirstGap)
{
    // A constant sample: the output is the window times the level.
    GrainsRig s;
    const Ids& id = GrainIds();
    s.Set(id.grainSize, 0.02f);
    s.rig.Block({test::instrument::KeyDown(60)});
    // Half a grain in, at the window's peak, and a second grain starting at 0.
    EXPECT_GT(std::abs(s.rig.out[0]), 0.2f);
    s.oscillator->SetParameter(id.skipFirstGap, false);
    GrainsRig plain;
    plain.Set(id.grainSize, 0.02f);
    plain.oscillator->SetParameter(id.skipFirstGap, false);
    plain.rig.Block({test::instrument::KeyDown(60)});
    // Without the option the window begins at its zero. Ten samples into a grain of 960 it has
    // risen to about 0.001, so the output is still far below the bound.
    EXPECT_EQ(plain.rig.out[0], 0.0f);
    EXPECT_LT(std::abs(plain.rig.out[10]), 0.01f);
}

TEST(GrainsVoices, AReversedGrainBeyondTheEndWaitsUntilItComesBackInside)
{
    // Grains of 480 frames at the sample's last 240 frames: forward they sound at once and run out; reversed
    // they start 240 frames past the end and are silent until they come back inside.
    const Ids& id = GrainIds();
    for (const bool reversed : {false, true})
    {
        GrainsRig s;
        s.Set(id.grainSize, 0.01f);
        // 47760 of 48000 frames. A reversed grain starts at the other end of its stretch, 47760 +
        // 480 = 48240.
        s.Set(id.position, (48000.0f - 240.0f) / 48000.0f);
        s.oscillator->SetParameter(id.skipFirstGap, false);
        // One grain: the next one is a second away.
        s.oscillator->SetParameter(id.autoPeriod, false);
        s.Set(id.period, 1.0f);
        s.Set(id.reverse, reversed ? 1.0f : 0.0f);
        s.rig.Block({test::instrument::KeyDown(60)});
        const std::vector<float>& out = s.rig.out;
        float early = 0.0f, late = 0.0f;
        // The two ranges lie on either side of frame 240, where the grain crosses the sample's
        // end. Frames 240 and 241 are left out, so the test does not depend on how the reads right
        // at the edge behave.
        for (std::size_t n = 1; n < 240; ++n)
            early = std::max(early, std::abs(out[n]));
        for (std::size_t n = 242; n < 256; ++n)
            late = std::max(late, std::abs(out[n]));
        if (reversed)
        {
            EXPECT_EQ(early, 0.0f);
            EXPECT_GT(late, 0.0f);
        }
        else
        {
            EXPECT_GT(early, 0.0f);
            // The forward grain ran out of sample after 240 frames and must not wrap round or
            // repeat the last value.
            EXPECT_EQ(late, 0.0f);
        }
    }
}

TEST(GrainsVoices, AGrainDelayedByAWholeChunkSoundsFromTheNextOne)
{
    // Two streams, a period of 500 samples: stream 1's grain waits 250 samples, the whole first block of
    // 250 (its clocks stand at 500, so the block is one chunk). It pans hard left, stream 0's hard right, so
    // the recorded left channel holds stream 1 alone.
    GrainsRig s;
    const Ids& id = GrainIds();
    s.oscillator->SetParameter(id.numVoices, std::int32_t{2});
    s.oscillator->SetParameter(id.autoPeriod, false);
    s.oscillator->SetParameter(id.skipFirstGap, false);
    s.Set(id.period, 0.015625f);
    // The density divides the period: 0.015625 s are 750 samples, and 750 / 1.5 = 500. Stream 1 of
    // two waits half of that, 250.
    s.Set(id.density, 1.5f);
    s.Set(id.timeSpread, 1.0f);
    // The block length is the delay itself, so the grain's start falls exactly on the border
    // between the blocks. A delay counted down one too far or too little shows in the next checks.
    s.rig.Block({test::instrument::KeyDown(60)}, 250);
    s.rig.Block({}, 250);
    const std::vector<float>& out = s.rig.out;
    // The grain begins at sample 250 with the window at 0, so the first sound is expected at 251.
    EXPECT_EQ(test::PeakBetween(out, 0, 251), 0.0f);
    EXPECT_GT(std::abs(out[251]), 0.0f);
    // Grains last 12000 samples by default, so both places are still on the rising side of the
    // window: 50 and 150 samples in.
    EXPECT_GT(std::abs(out[400]), std::abs(out[300]));
}

TEST(GrainsVoices, ALongDenseNoteTakesNoMoreMemory)
{
    GrainsRig s("dense.wav", 440.0);
    const Ids& id = GrainIds();
    s.oscillator->SetParameter(id.numVoices, std::int32_t{8});
    s.Set(id.density, 10.0f);
    s.Set(id.grainSize, 0.05f);
    s.oscillator->SetParameter(id.schedulingMode, std::int32_t{1});
    // Room for 25 s is taken beforehand, more than the 21 s rendered, so the growing recording
    // does not allocate during the check.
    s.rig.out.reserve(48000 * 25);
    s.rig.Block({test::instrument::KeyDown(60)});
    // The voice start and the first second lie outside the check. Only the 20 s after it must run
    // without an allocation.
    s.rig.Run(1.0);
    test::ScopedAllocationCheck noAllocations;
    s.rig.Run(20.0);
}

TEST(GrainsVoices, TheDisplayFollowsTheVoiceStartedLastUntilItEnds)
{
    GrainsRig s("shown.wav", 440.0);
    const Ids& id = GrainIds();
    s.oscillator->SetParameter(id.numVoices, std::int32_t{3});
    s.Set(id.positionSpread, 0.05f);
    s.Set(id.grainSize, 0.05f);
    EXPECT_EQ(s.oscillator->GetDisplaySnapshot().streamCount, 0);
    // Before the first note there is no voice to follow, and the snapshot is empty.
    EXPECT_EQ(s.oscillator->GetDisplayedState(), nullptr);

    s.rig.Block({test::instrument::KeyDown(60)});
    s.rig.Run(0.02);
    const NewGranularOscillatorState* first = s.oscillator->GetDisplayedState();
    ASSERT_NE(first, nullptr);
    s.rig.Block({test::instrument::KeyDown(67)});
    const NewGranularOscillatorState* second = s.oscillator->GetDisplayedState();
    ASSERT_NE(second, nullptr);
    // The first note still sounds, so the pointer moved because a newer voice started and not
    // because the old one ended.
    EXPECT_NE(second, first);

    // Read while the voice sounds: its streams' grains, and the sounding grains at their window levels.
    const GrainDisplaySnapshot shown = s.oscillator->GetDisplaySnapshot();
    EXPECT_EQ(shown.streamCount, 3);
    ASSERT_EQ(static_cast<std::size_t>(shown.grainCount), second->GetGrainCount());
    // Without a grain the loop over the grains below would check nothing.
    ASSERT_GT(shown.grainCount, 0);
    for (std::int32_t k = 0; k < shown.streamCount; ++k)
    {
        EXPECT_EQ(shown.streamStarts[k], second->streams[k].grainStart);
        EXPECT_GT(shown.streamLengths[k], 0.0);
    }
    // Streams 1 and 2 of three have the factors 1 and -1, so the position spread moves them to
    // opposite sides.
    EXPECT_NE(shown.streamStarts[1], shown.streamStarts[2]);
    for (std::int32_t i = 0; i < shown.grainCount; ++i)
    {
        const Grain& grain = second->GetGrain(static_cast<std::size_t>(i));
        EXPECT_EQ(shown.grainPositions[i], grain.position);
        // The window's shape settings are at their defaults, hence the three zeros. The level
        // depends on the phase as a share of the grain's length.
        EXPECT_FLOAT_EQ(shown.grainLevels[i], GrainEnvelope(static_cast<float>(grain.phase / grain.length),
                                                           0.0f, 0.0f, 0.0f));
    }

    // The display shows nothing once the voice it follows has gone.
    s.rig.Block({test::instrument::KeyUp(60), test::instrument::KeyUp(67)});
    s.rig.Run(1.0);
    // The states belong to voices that have ended by now, so `first` and `second` must not be read
    // from here on.
    EXPECT_EQ(s.oscillator->GetDisplayedState(), nullptr);
    const GrainDisplaySnapshot after = s.oscillator->GetDisplaySnapshot();
    EXPECT_EQ(after.streamCount, 0);
    EXPECT_EQ(after.grainCount, 0);
}

TEST(GrainsVoices, ADisplayWithMoreGrainsShowsSixtyFour)
{
    GrainsRig s("many.wav", 440.0);
    const Ids& id = GrainIds();
    s.oscillator->SetParameter(id.numVoices, std::int32_t{8});
    s.Set(id.density, 10.0f);
    s.rig.Block({test::instrument::KeyDown(60)});
    s.rig.Run(0.2);
    const NewGranularOscillatorState* state = s.oscillator->GetDisplayedState();
    ASSERT_NE(state, nullptr);
    // Makes sure that there is something to cut: with fewer grains in the voice the next line
    // would not test the limit.
    ASSERT_GT(state->GetGrainCount(), GrainDisplaySnapshot::kMaxGrains);
    EXPECT_EQ(s.oscillator->GetDisplaySnapshot().grainCount, 64);
}

TEST(GrainsVoices, AStoredStateThatWouldStallTheClocksStillRenders)
{
    // Pitch-synchronous grains at the top note pushed up four octaves, with a correction mode out of range:
    // periods far below a sample, which the clocks floor at one sample and the grain block caps.
    GrainsRig s("stall.wav", 440.0);
    // The values are loaded from a document, because that way they can arrive out of range, as
    // with the correction mode of 7.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("NewGranularOscillator");
    node->SetAttribute("SamplePath", s.File("stall.wav").c_str());
    node->SetAttribute("SchedulingMode", 2);
    node->SetAttribute("PitchCompMode", 7);
    node->SetAttribute("Density", 10);
    node->SetAttribute("NumVoices", 8);
    node->SetAttribute("CoarseTune", 48);
    document.InsertEndChild(node);
    ElementLoadContext loading;
    ASSERT_TRUE(s.oscillator->LoadState(node, loading, DocumentFormat::current));
    // Note 127 raised by 48 semitones is about 200 kHz, a period of about 0.24 samples at 48 kHz
    // even before the density divides it.
    s.rig.Block({test::instrument::KeyDown(127)});
    s.rig.Run(0.2);
    // Rendering has to deliver the full number of frames. Finite samples alone would not show that
    // it stopped short.
    EXPECT_EQ(s.rig.Rendered(), s.rig.out.size());
    for (const float v : s.rig.out)
        ASSERT_TRUE(std::isfinite(v));
}

/** Both channels of the first `frames` of note 60 of a Grains oscillator over `sample` through a layer and
    keygroup, in blocks of `block`: eight streams at Density 4, band-limited, detuned, grains of 50 ms of which
    the share `reverse` plays backwards. */
std::array<std::vector<float>, 2> RenderGrainsNote(const std::string& sample, std::uint16_t block, float reverse,
                                                   std::size_t frames)
{
    const Ids& id = GrainIds();
    // Builds the layer by hand and without the instrument of the other tests, because the caller
    // chooses the block length and needs both channels.
    Engine::RegisterParameters();
    Layer::RegisterParameters();
    Keygroup::RegisterParameters();
    VoiceContextPool::Instance().Reserve(8);
    std::vector<float> left(block), right(block);
    float* pointers[2] = {left.data(), right.data()};
    // The bus writes into `left` and `right`, which therefore have to stay in place, at one size,
    // while it is in use.
    Bus output(ChannelLayout::Stereo, block, pointers);
    auto layer = std::make_shared<Layer>(String("Layer 0"));
    auto* keygroup = new Keygroup(String("Keygroup 1"));
    layer->AddKeygroup(keygroup);
    // Full sustain keeps the envelope from fading the note while it is held, so the compared
    // stretch has signal to its end.
    test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
    auto made = std::make_shared<NewGranularOscillator>();
    made->LoadSample(Path(String(sample.c_str())));
    keygroup->AddOscillator(made);
    made->SetParameter(id.numVoices, std::int32_t{8});
    made->SetParameter(id.density, 4.0f);
    made->SetParameter(id.bandLimitGrains, true);
    made->SetParameter(id.detune, 20.0f);
    made->SetParameter(id.grainSize, 0.05f);
    made->SetParameter(id.reverse, reverse);
    RenderContext context;
    context.SetSampleRate(48000.0f);
    layer->Prepare(block, 48000.0f);
    layer->SetOutputBus(0, &output);
    // A note-on (0x90) on channel 0 for note 60 at velocity 100.
    const Event on(0, 0x90, 0, 0, 60, 100);
    std::array<std::vector<float>, 2> out;
    for (bool first = true; out[0].size() < frames; first = false)
    {
        context.BeginBlock();
        output.Allocate(nullptr, block);
        // The same event pointer is passed each time, but with a count of 0 after the first block,
        // so the note starts once.
        layer->ReceiveEvents(context, &on, first ? 1 : 0, block);
        layer->Process(context, block);
        context.EndBlock(block);
        for (std::uint16_t n = 0; n < block; ++n)
        {
            // `left` and `right` are not read while the bus is marked silent. Zeros are stored in
            // their place, so the two renders stay aligned.
            out[0].push_back(output.IsSilent() ? 0.0f : left[n]);
            out[1].push_back(output.IsSilent() ? 0.0f : right[n]);
        }
    }
    // The bus is a local variable, so the layer's pointer to it is cleared before the function
    // returns.
    layer->SetOutputBus(0, nullptr);
    for (auto& channel : out)
        channel.resize(frames);
    return out;
}

TEST(GrainsVoices, BlocksOfAnyLengthSoundAlike)
{
    // Grains render in batches, their band filters side by side in vector lanes; blocks of 37 frames end in
    // short stretches that leave the lanes' last samples to their one-sample steps. A stereo sample, eight
    // streams, some grains reversed.
    SamplerFiles files;
    const std::string sample = WriteGrainSample(files, "blocks.wav", 48000, 220.0, 2);
    std::vector<float> renders[2];
    const std::uint16_t blocks[2] = {37, 512};
    for (int r = 0; r < 2; ++r)
        renders[r] = RenderGrainsNote(sample, blocks[r], 0.3f, 24000)[0];
    float peak = 0.0f, worst = 0.0f;
    for (std::size_t n = 0; n < renders[0].size(); ++n)
    {
        peak = std::max(peak, std::abs(renders[0][n]));
        worst = std::max(worst, std::abs(renders[0][n] - renders[1][n]));
    }
    EXPECT_GT(peak, 0.01f);
    // The bound is relative to the peak and not 0, since the lanes and the one-sample steps may
    // round differently in the last bits.
    EXPECT_LT(worst, 1e-5f * peak) << "peak " << peak;
}

TEST(GrainsVoices, GrainsReadStraightFromTheSampleSoundAsThroughTheCursor)
{
    // Forward stereo 16-bit grains of eight frames or more read the sample's block themselves; reversed
    // grains, shorter reads and the baseline reads go through the cursor, whose values the eight-lane and
    // the one-frame cubic share. Both channels, bit for bit, in blocks that leave reads of 1 to 7 frames.
    if (!StereoCubicReadsInLanes())
        GTEST_SKIP() << "this processor reads through the cursor only";
    SamplerFiles files;
    std::vector<std::int16_t> values;
    for (std::uint32_t f = 0; f < 48000; ++f)
    {
        values.push_back(static_cast<std::int16_t>(15000.0 * std::sin(2.0 * M_PI * 220.0 * f / 48000.0)));
        // The right channel is a scrambled value and not a sine: the product wraps in 32 bits, the
        // shift keeps its top 14 bits, 0 to 16383, and the offset centres them around 0.
        // Neighbouring frames are unrelated, so a read that is off by one frame or takes the wrong
        // channel cannot pass.
        values.push_back(static_cast<std::int16_t>((f * 2654435761u >> 18) - 8192));
    }
    WriteSamplerWav(files.File("straight.wav"), 2, 48000, values);
    // The conversion path is a setting of the whole process, so the one found here has to be put
    // back for the tests that follow.
    const Int16ConversionPath given = GetInt16ConversionPath();
    // Blocks of 5 never offer eight frames, so they hold the short reads. 512 gives mostly long
    // ones, and 37 mixes both: four times eight and a rest of 5.
    for (const std::uint16_t block : {std::uint16_t{37}, std::uint16_t{512}, std::uint16_t{5}})
        for (const float reverse : {0.0f, 0.4f})
        {
            ASSERT_TRUE(SetInt16ConversionPath(Int16ConversionPath::Avx2));
            const auto straight = RenderGrainsNote(files.File("straight.wav"), block, reverse, 12000);
            ASSERT_TRUE(SetInt16ConversionPath(Int16ConversionPath::Baseline));
            const auto cursor = RenderGrainsNote(files.File("straight.wav"), block, reverse, 12000);
            // Put back before the comparison, because a failing ASSERT leaves the function at
            // once.
            SetInt16ConversionPath(given);
            double energy = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (std::size_t n = 0; n < straight[ch].size(); ++n)
                {
                    // Both renders draw the same random numbers, so grain for grain the same
                    // frames are read and an exact comparison makes sense.
                    ASSERT_EQ(straight[ch][n], cursor[ch][n])
                        << "block " << block << " reverse " << reverse << " channel " << ch << " frame " << n;
                    energy += static_cast<double>(straight[ch][n]) * straight[ch][n];
                }
            // Two silent renders would agree bit for bit too.
            EXPECT_GT(energy, 1.0) << "block " << block;
        }
}

TEST(GrainsVoices, RenderingNothingSchedulesNothing)
{
    GrainsRig s;
    RenderContext context;
    auto& state = *static_cast<NewGranularOscillatorState*>(s.oscillator->GetPrototypeState());
    // The value 7 is a marker: a render that cleared or filled the buffer would change it.
    float left[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    float* channels[] = {left};
    const double before = state.streams[0].countdown;
    // Zero frames must return 0 and leave both buffer and clock alone. A clock that moved here
    // would shift the grains of the next real block.
    EXPECT_EQ(s.oscillator->Render(context, state, 0, channels), 0u);
    EXPECT_EQ(left[0], 7.0f);
    EXPECT_EQ(state.streams[0].countdown, before);
}
} // namespace
} // namespace vyr
