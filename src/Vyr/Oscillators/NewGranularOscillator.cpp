/*
 * Declares the parameters of a granular sample oscillator, keeps their values for each voice, and
 * loads and releases the sample the grains read. Parameter ids are registered once per process and
 * shared. Each oscillator then ties them to slots in its states' float, bool and int arrays, so
 * one pair of accessors serves all the fields of a type. Writes to the float slots through the
 * setter are held to a limits table, and those that move the play position or loop also refresh
 * the loop region. A voice takes the sample and play range from its oscillator at its first
 * render, so voices have to be gone before the sample is unloaded.
 */
#include "Vyr/Oscillators/NewGranularOscillator.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Parameters/SyncCurveMapper.h"
#include "Vyr/Engine/Parameters/TempoDivision.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
// One set of ids for the whole process, written inside the call_once below and only read
// afterwards. The constructor runs the registration itself before it reads them.
NewGranularOscillator::ParameterIds grainIds;
std::once_flag grainIdsRegistered;

constexpr const char* kGrainSampleNotFound = "Sample Not Found";
// BindSample puts the sample's path in place of %1.
constexpr const char* kGrainCouldNotLoad = "Couldn't load the file '%1'";

/** The values a voice works with, whatever a document or a modulation carries. PositionSpread's default 0
    lies below its displayed range and stays allowed. */
struct GrainFloatLimits
{
    // Both ends are allowed values; they go to std::clamp as they stand.
    float low;
    float high;
};
// Indexed by the number of the GrainFloat enumerator, so the rows must stay in the enum's order. A
// row too many does not compile, but a row left out would give the last field limits of 0 and 0
// and pin it to 0. GrainSize and Period reach 128 here, although their registered ranges end at 2,
// because the same slot holds beats while synced.
constexpr std::array<GrainFloatLimits, static_cast<std::size_t>(GrainFloat::Count)> kGrainFloatLimits{{
    {0.002f, 128.0f}, // GrainSize (beats while synced)
    {0.0f, 10.0f},    // Speed
    {-1.0f, 1.0f},    // Direction
    {0.0f, 1.0f},     // Position
    {0.001f, 1.0f},   // LoopSize
    {0.0f, 1.0f},     // LoopStart
    {0.1f, 10.0f},    // Density
    {0.0f, 1.0f},     // Reverse
    {0.0f, 1.0f},     // Skip
    {0.0f, 1.0f},     // Jitter
    {0.0f, 1.0f},     // PositionVariation
    {0.0f, 1.0f},     // DurationVariation
    {0.0f, 12.0f},    // PitchVariation
    {0.0f, 2.0f},     // PositionSpread
    {0.0f, 1.0f},     // TimeSpread
    {0.0f, 50.0f},    // Detune
    {0.001f, 128.0f}, // Period (beats while synced)
    {0.0f, 1.0f},     // PanSpread
    {-1.0f, 1.0f},    // EnvelopeSymmetry
    {-1.0f, 1.0f},    // EnvelopeWidth
    {-1.0f, 1.0f},    // EnvelopePeakiness
    {0.01f, 1.0f},    // BandWidth
    {0.0f, 1.0f},     // BandCenter
    {-12.0f, 12.0f},  // FormantShift
}};

// A starting value for a new state. Each must equal the default given for the same parameter in
// RegisterGrainParameters, or a fresh oscillator would differ from what its parameter declares as
// default.
struct GrainFloatDefault
{
    GrainFloat field;
    float value;
};
constexpr GrainFloatDefault kGrainFloatDefaults[] = {
    {GrainFloat::GrainSize, 0.25f}, {GrainFloat::Speed, 0.0f},      {GrainFloat::Direction, 1.0f},
    {GrainFloat::Position, 0.5f},   {GrainFloat::LoopSize, 1.0f},   {GrainFloat::LoopStart, 0.0f},
    {GrainFloat::Density, 1.0f},    {GrainFloat::Period, 0.1f},     {GrainFloat::PanSpread, 1.0f},
    {GrainFloat::BandWidth, 0.05f}, {GrainFloat::BandCenter, 0.5f},
};

// A null display name leaves the one the description was built with. The mapper is optional and is
// handed on to the description.
ParameterId AddGrainFloat(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                     float defaultValue, std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    ParameterDescription<float> description(name, range, unit, std::move(mapper), defaultValue);
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

// The curve is fixed by one point, at 0.5 and the midpoint value. Speed, for example, spans 0 to
// 10 with its midpoint at 1, which leaves half of the travel to values up to 1. A tempo unit gets
// the mapper made for synced values.
ParameterId AddGrainCurve(const char* name, const char* display, ParameterRange range, ParameterUnit unit,
                     float defaultValue, float midpoint)
{
    std::shared_ptr<ParameterMapper> mapper =
        IsTempoUnit(unit) ? std::make_shared<SyncCurveMapper>(range, CurvePoint{0.5f, midpoint})
                          : std::make_shared<CurveMapper>(range, CurvePoint{0.5f, midpoint});
    return AddGrainFloat(name, display, range, unit, defaultValue, std::move(mapper));
}

// Values stay fractions, 0.5 for a half. The range may go below 0, as it does for the envelope
// shapes with -1 to 1.
ParameterId AddGrainPercent(const char* name, const char* display, float low, float high, float defaultValue)
{
    return AddGrainFloat(name, display, ParameterRange{low, high}, ParameterUnit::PercentNormalized, defaultValue);
}

ParameterId AddGrainBool(const char* name, const char* display, bool defaultValue)
{
    ParameterDescription<bool> description(name, defaultValue);
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

// The parameter's value is an integer that stands for a position in the labels, so reordering them
// would change what a saved number selects.
ParameterId AddGrainChoice(const char* name, const char* display, std::int32_t defaultValue,
                           std::initializer_list<const char*> labels)
{
    ParameterDescription<std::int32_t> description = MakeOptionListDescription(name, display, defaultValue, labels);
    return ParameterRegistry::Instance().Register(description);
}

// Has no guard of its own against a second run; it relies on being called through the call_once in
// RegisterParameters.
void RegisterGrainParameters()
{
    NewGranularOscillator::ParameterIds& id = grainIds;
    id.formantShift = AddGrainFloat("FormantShift", "Formant Shift", ParameterRange{-12.0f, 12.0f},
                               ParameterUnit::SemiTones, 0.0f);
    id.schedulingMode = AddGrainChoice("SchedulingMode", "Scheduling Mode", 0, {"sync", "async", "pitch-sync"});
    // The default 2 is the last label counted from 0, and the state's constructor sets the same
    // number.
    id.pitchCompMode = AddGrainChoice("PitchCompMode", "Pitch Correction", 2, {"None", "Grain size", "Period"});
    id.durationVariation = AddGrainPercent("DurationVariation", "Duration Variation", 0.0f, 1.0f, 0.0f);
    id.period = AddGrainCurve("Period", nullptr, ParameterRange{0.001f, 2.0f}, ParameterUnit::SyncSeconds, 0.1f, 0.1f);
    id.autoPeriod = AddGrainBool("AutoPeriod", "Auto Period", true);
    id.skipFirstGap = AddGrainBool("SkipFirstGap", "Custom First Grain Env.", true);
    id.randomPan = AddGrainBool("RandomPan", "Random Pan", false);
    id.grainSize = AddGrainCurve("GrainSize", "Grain Size", ParameterRange{0.002f, 2.0f}, ParameterUnit::SyncSeconds,
                            0.25f, 0.25f);
    id.position = AddGrainPercent("Position", nullptr, 0.0f, 1.0f, 0.5f);
    id.linkLoopStart = AddGrainBool("LinkLoopStart", nullptr, false);
    {
        // Built by hand because LoopSize also needs the multiplicative flag, which the helpers do
        // not offer. Its low end of 0.001 keeps the loop size above zero.
        ParameterDescription<float> loopSize("LoopSize", ParameterRange{0.001f, 1.0f},
                                             ParameterUnit::PercentNormalized, nullptr, 1.0f);
        loopSize.multiplicative = 1;
        id.loopSize = ParameterRegistry::Instance().Register(loopSize);
    }
    id.loopStart = AddGrainPercent("LoopStart", nullptr, 0.0f, 1.0f, 0.0f);
    id.density = AddGrainFloat("Density", nullptr, ParameterRange{0.1f, 10.0f}, ParameterUnit::Generic, 1.0f,
                          std::make_shared<LogMapper>(ParameterRange{0.1f, 10.0f}, 0.0f));
    id.direction = AddGrainFloat("Direction", nullptr, ParameterRange{-1.0f, 1.0f}, ParameterUnit::Generic, 1.0f);
    id.speed = AddGrainCurve("Speed", nullptr, ParameterRange{0.0f, 10.0f}, ParameterUnit::Generic, 0.0f, 1.0f);
    id.reverse = AddGrainPercent("Reverse", nullptr, 0.0f, 1.0f, 0.0f);
    id.skip = AddGrainPercent("Skip", nullptr, 0.0f, 1.0f, 0.0f);
    id.jitter = AddGrainPercent("Jitter", nullptr, 0.0f, 1.0f, 0.0f);
    id.panSpread = AddGrainPercent("PanSpread", "Pan Spread", 0.0f, 1.0f, 1.0f);
    id.positionVariation = AddGrainCurve("PositionVariation", "Position Variation", ParameterRange{0.0f, 1.0f},
                                    ParameterUnit::Seconds, 0.0f, 0.1f);
    id.pitchVariation = AddGrainCurve("PitchVariation", "Pitch Variation", ParameterRange{0.0f, 12.0f},
                                 ParameterUnit::SemiTones, 0.0f, 1.0f);
    {
        // An integer with a range rather than a list of labels, so it does not go through
        // AddGrainChoice.
        ParameterDescription<std::int32_t> voices("NumVoices", 1, IntParameterRange{1, 8});
        voices.displayName = "Num Voices";
        id.numVoices = ParameterRegistry::Instance().Register(voices);
    }
    // The range reaches down to its default, 0: a saved 0 read back into a range starting at 0.002 would
    // spread the streams of a restored program where the saved one did not.
    id.positionSpread = AddGrainFloat("PositionSpread", "Position Spread", ParameterRange{0.0f, 2.0f},
                                      ParameterUnit::Seconds, 0.0f,
                                      std::make_shared<LogMapper>(ParameterRange{0.0f, 2.0f}, 0.001f));
    id.timeSpread = AddGrainPercent("TimeSpread", "Time Spread", 0.0f, 1.0f, 0.0f);
    id.detune = AddGrainFloat("Detune", nullptr, ParameterRange{0.0f, 50.0f}, ParameterUnit::Cents, 0.0f);
    id.envelopeSymmetry = AddGrainPercent("EnvelopeSymmetry", "Env. Symmetry", -1.0f, 1.0f, 0.0f);
    id.envelopeWidth = AddGrainPercent("EnvelopeWidth", "Env. Width", -1.0f, 1.0f, 0.0f);
    id.envelopePeakiness = AddGrainPercent("EnvelopePeakiness", "Env. Peakiness", -1.0f, 1.0f, 0.0f);
    id.bandWidth = AddGrainPercent("BandWidth", "Band width", 0.01f, 1.0f, 0.05f);
    id.bandCenter = AddGrainPercent("BandCenter", "Band center", 0.0f, 1.0f, 0.5f);
    id.bandLimitGrains = AddGrainBool("BandLimitGrains", "Band Limit Grains", false);
}

// The three overloads turn a field into the slot number its accessors receive. Numbers repeat
// between the enums, so a number means something only together with the accessor pair it is
// registered with.
std::uint16_t GrainIndex(GrainFloat field)
{
    return static_cast<std::uint16_t>(field);
}
std::uint16_t GrainIndex(GrainBool field)
{
    return static_cast<std::uint16_t>(field);
}
std::uint16_t GrainIndex(GrainInt field)
{
    return static_cast<std::uint16_t>(field);
}
} // namespace

// ---- State --------------------------------------------------------------------------------------------------

NewGranularOscillatorState::NewGranularOscillatorState(NewGranularOscillator* owner) noexcept
    : OscillatorState(owner)
{
    // Writes the slots directly, without SetFloatValue and its clamping, so the table's values
    // must already lie within kGrainFloatLimits.
    for (const GrainFloatDefault& entry : kGrainFloatDefaults)
        Value(entry.field) = entry.value;
    Flag(GrainBool::AutoPeriod) = true;
    Flag(GrainBool::SkipFirstGap) = true;
    Number(GrainInt::PitchCompMode) = 2;
    Number(GrainInt::NumVoices) = 1;
    // Without an owner the play range keeps its default.
    if (owner != nullptr)
        options = owner->GetPlaybackOptions();
    SeedRandom();
}

// Copies the parameter values and the play range, but not what belongs to a running voice. The
// cursor in particular stays with its own state, since each state destroys the cursor it holds.
// The sample is picked up later, in OnFirstRender.
NewGranularOscillatorState::NewGranularOscillatorState(const NewGranularOscillatorState& other) noexcept
    : OscillatorState(other), floats(other.floats), bools(other.bools), ints(other.ints), options(other.options)
{
    SeedRandom();
}

NewGranularOscillatorState::~NewGranularOscillatorState()
{
    // Only voices fill the display, and they die before their oscillator.
    if (displayed)
        static_cast<NewGranularOscillator*>(GetOwner())->ForgetDisplayedState(*this);
    // The grain block is arena memory and holds nothing to destroy; the cursor gives back its requests.
    if (cursor != nullptr)
        MemoryPool::Destroy(cursor);
    cursor = nullptr;
}

// Gives every generator the same seed, 5489, the standard default of mt19937. A new state and a
// copied one therefore start from the same random sequences, whatever the source of the copy had
// already drawn.
void NewGranularOscillatorState::SeedRandom() noexcept
{
    for (GrainStream& stream : streams)
    {
        // Every stream begins on the same pan side.
        stream.panSide = true;
        stream.generator.seed(5489u);
    }
    for (boost::random::mt19937& generator : random)
        generator.seed(5489u);
}

void NewGranularOscillatorState::OnFirstRender(RenderContext&)
{
    // Takes the oscillator's settings as they are at this moment. The preload pointer is kept by
    // the voice, which is why PurgeSample kills the voices before it unloads the slot.
    auto* oscillator = static_cast<NewGranularOscillator*>(GetOwner());
    syncToHost = oscillator->GetSyncToHost();
    options = oscillator->GetPlaybackOptions();
    preload = oscillator->GetPreload();
    sample = preload != nullptr ? preload->GetSample() : nullptr;
    // Without a sample the frame count, channel count and rate below are left as they were, so
    // they mean something only while sample is set.
    if (sample != nullptr)
    {
        sampleFrames = static_cast<std::uint32_t>(sample->GetLength());
        sampleChannels = static_cast<std::uint32_t>(sample->GetChannels());
        sampleRate = sample->GetSampleRate();
        // Spans the whole sample, unlike options, which carries the oscillator's play range. A
        // sample of 48000 frames gives 0 to 48000.
        grainOptions = SamplePlaybackOptions();
        grainOptions.start = 0;
        grainOptions.stop = static_cast<std::int32_t>(sampleFrames);
    }
}

// ---- Registration and construction ---------------------------------------------------------------------------

void NewGranularOscillator::RegisterParameters()
{
    // Runs once however many oscillators are built, and a second thread arriving meanwhile waits
    // until the ids are complete. The base class registers its parameters first.
    std::call_once(grainIdsRegistered,
                   []
                   {
                       SampleBasedOscillator::RegisterParameters();
                       RegisterGrainParameters();
                   });
}

// The ids are valid only once RegisterParameters has run.
const NewGranularOscillator::ParameterIds& NewGranularOscillator::GetParameterIds() noexcept
{
    return grainIds;
}

NewGranularOscillator::NewGranularOscillator(const String& elementName)
    : SampleBasedOscillator("NewGranularOscillator", elementName)
{
    // Must come before the infos below are built, since they take their ids from grainIds.
    RegisterParameters();
    SetDisplayType("Grains");
    // The clocks, grains, filters and windows keep their whole state between calls (the reads agree to float
    // rounding however a stretch is cut): a block in which nothing moves renders in one call.
    SetRendersAnyLength();
    // The element owns both states from here on; the destructor drops them by setting null.
    SetStates(new NewGranularOscillatorState(this), new NewGranularOscillatorState(this));
    using Self = NewGranularOscillator;
    const ParameterIds& id = grainIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Each lambda accepts only its own enum, so a float field cannot be bound to the bool or int
    // accessors by mistake.
    auto addFloat = [&](ParameterId parameter, GrainFloat field)
    {
        infos.push_back(std::make_unique<ParameterInfo<float>>(parameter, this, &Self::GetFloatValue,
                                                               &Self::SetFloatValue, GrainIndex(field)));
    };
    auto addBool = [&](ParameterId parameter, GrainBool field)
    {
        infos.push_back(std::make_unique<ParameterInfo<bool>>(parameter, this, &Self::GetBoolValue,
                                                              &Self::SetBoolValue, GrainIndex(field)));
    };
    auto addInt = [&](ParameterId parameter, GrainInt field)
    {
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(parameter, this, &Self::GetIntValue,
                                                                      &Self::SetIntValue, GrainIndex(field)));
    };
    addFloat(id.formantShift, GrainFloat::FormantShift);
    addInt(id.schedulingMode, GrainInt::SchedulingMode);
    addInt(id.pitchCompMode, GrainInt::PitchCompMode);
    addFloat(id.durationVariation, GrainFloat::DurationVariation);
    addFloat(id.period, GrainFloat::Period);
    addBool(id.autoPeriod, GrainBool::AutoPeriod);
    addBool(id.skipFirstGap, GrainBool::SkipFirstGap);
    addBool(id.randomPan, GrainBool::RandomPan);
    addFloat(id.grainSize, GrainFloat::GrainSize);
    addFloat(id.position, GrainFloat::Position);
    addBool(id.linkLoopStart, GrainBool::LinkLoopStart);
    addFloat(id.loopSize, GrainFloat::LoopSize);
    addFloat(id.loopStart, GrainFloat::LoopStart);
    addFloat(id.density, GrainFloat::Density);
    addFloat(id.direction, GrainFloat::Direction);
    addFloat(id.speed, GrainFloat::Speed);
    addFloat(id.reverse, GrainFloat::Reverse);
    addFloat(id.skip, GrainFloat::Skip);
    addFloat(id.jitter, GrainFloat::Jitter);
    addFloat(id.panSpread, GrainFloat::PanSpread);
    addFloat(id.positionVariation, GrainFloat::PositionVariation);
    addFloat(id.pitchVariation, GrainFloat::PitchVariation);
    addInt(id.numVoices, GrainInt::NumVoices);
    addFloat(id.positionSpread, GrainFloat::PositionSpread);
    addFloat(id.timeSpread, GrainFloat::TimeSpread);
    addFloat(id.detune, GrainFloat::Detune);
    addFloat(id.envelopeSymmetry, GrainFloat::EnvelopeSymmetry);
    addFloat(id.envelopeWidth, GrainFloat::EnvelopeWidth);
    addFloat(id.envelopePeakiness, GrainFloat::EnvelopePeakiness);
    addFloat(id.bandWidth, GrainFloat::BandWidth);
    addFloat(id.bandCenter, GrainFloat::BandCenter);
    addBool(id.bandLimitGrains, GrainBool::BandLimitGrains);
    // The sync switch lives in the oscillator and not in the states' bool array, so it has
    // accessors of its own and no field number.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                          &Self::GetSyncValue, &Self::SetSyncValue));
    AddParameterInfos(std::move(infos));
}

NewGranularOscillator::~NewGranularOscillator()
{
    // The order matters: a voice's state may call back into the oscillator when it dies and refers
    // to the preload, so voices go while both still exist.
    KillKeygroupVoices();
    // The element's own states refer to the preload: they go first.
    SetStates(nullptr, nullptr);
    // The sample pointer is borrowed from the slot and has to be cleared whenever the slot is
    // unloaded.
    slot.Unload();
    sample = nullptr;
    // Balances the single Acquire in LoadSample, and comes last, after the states and the slot
    // have let go of the sample.
    if (holdsStreamingEngine)
        StreamingEngine::Release();
}

void NewGranularOscillator::KillKeygroupVoices()
{
    // An oscillator outside a keygroup has no voices to kill here.
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->KillVoices();
}

// ---- Parameters ---------------------------------------------------------------------------------------------

void NewGranularOscillator::SetFloatValue(NewGranularOscillatorState* state, std::uint16_t field, float value)
{
    // An unknown field is ignored without an error, which also keeps the read of the limits table
    // in range.
    if (field >= state->floats.size())
        return;
    const GrainFloatLimits limits = kGrainFloatLimits[field];
    // Modulation may carry a value anywhere; a NaN keeps the old value.
    if (!(value == value))
        return;
    // A GrainSize of 500 is stored as 128, a Direction of -3 as -1. The NaN test has to come
    // first, because std::clamp would hand a NaN straight back.
    state->floats[field] = std::clamp(value, limits.low, limits.high);
    const auto which = static_cast<GrainFloat>(field);
    // Before a sample is bound only the value is stored; the positions below are counted in its
    // frames.
    if (!state->HasSample())
        return;
    if (which == GrainFloat::Position)
    {
        const SamplePlaybackOptions& region = state->options;
        const float span = static_cast<float>(region.stop) - static_cast<float>(region.start);
        // Maps the clamped position onto the play range and rounds down to a whole frame: a range
        // of 0 to 48000 and a position of 0.25 give frame 12000. A position of 1 gives the range's
        // stop.
        const double moved = std::floor(static_cast<float>(region.start) + span * state->Value(GrainFloat::Position));
        // All streams jump to the same frame, giving up wherever they had travelled to.
        for (GrainStream& stream : state->streams)
            stream.position = moved;
        UpdateLoopRegion(*state);
    }
    else if (which == GrainFloat::LoopStart || which == GrainFloat::LoopSize)
        UpdateLoopRegion(*state);
}

void NewGranularOscillator::SetBoolValue(NewGranularOscillatorState* state, std::uint16_t field, bool value)
{
    if (field >= state->bools.size())
        return;
    // Bools need no clamping. LinkLoopStart is the one switch that changes the loop region, so it
    // alone triggers an update.
    state->bools[field] = value;
    if (static_cast<GrainBool>(field) == GrainBool::LinkLoopStart && state->HasSample())
        UpdateLoopRegion(*state);
}

void NewGranularOscillator::SetSyncToHost(bool on)
{
    // A repeated call must do nothing, because the conversion below would otherwise take beats for
    // seconds, or seconds for beats, and convert them again.
    if (on == GetSyncToHost())
        return;
    syncToHost.store(on, std::memory_order_relaxed);
    // A host that reports no tempo counts as 120 beats per minute.
    const float tempo = GetHostTempo() > 0.0f ? GetHostTempo() : 120.0f;
    // Rewrites a field in the oscillator's own two states, either of which may be null, so that
    // its length stays about the same in the new unit.
    auto convert = [&](GrainFloat field, float low, float high)
    {
        for (ElementState* base : {GetPrototypeState(), static_cast<ElementState*>(GetLiveState())})
        {
            auto* state = static_cast<NewGranularOscillatorState*>(base);
            if (state == nullptr)
                continue;
            float& value = state->Value(field);
            // Seconds times beats per minute over 60 gives beats, which are then replaced by an
            // entry of the division table. At 120, 0.25 seconds is 0.5 beats. Going back, the
            // result is clamped, since 128 beats at 120 last 64 seconds.
            if (on)
                value = TempoDivisionBeats[static_cast<std::size_t>(
                    TempoDivisionFromBeats(value * tempo * 0.016666668f))];
            else
                value = std::clamp(value * NewGranularOscillator::kBeatsToSeconds / tempo, low, high);
        }
    };
    // These limits are the registered ranges in seconds, not the wider ones of kGrainFloatLimits.
    convert(GrainFloat::GrainSize, 0.002f, 2.0f);
    convert(GrainFloat::Period, 0.001f, 2.0f);
    // The values were written straight into the states, so the change has to be announced here.
    EmitParameterChanged(*this, grainIds.grainSize);
    EmitParameterChanged(*this, grainIds.period);
}

ParameterId NewGranularOscillator::ResolveParameterId(ParameterId id) const
{
    // A generic id stands for a position in this table: index 0 is NumVoices, index 9 is
    // GrainSize. The order differs from the registration order, and moving an entry would make
    // existing generic ids point to another parameter. PitchCompMode and SkipFirstGap have no
    // position.
    const ParameterIds& p = grainIds;
    const ParameterId order[] = {p.numVoices,     p.detune,           p.positionSpread,    p.speed,
                                 p.direction,     p.position,         p.loopStart,         p.loopSize,
                                 p.linkLoopStart, p.grainSize,        p.density,           p.reverse,
                                 p.skip,          p.jitter,           p.positionVariation, p.durationVariation,
                                 p.pitchVariation, p.autoPeriod,      p.period,            p.panSpread,
                                 p.randomPan,     p.timeSpread,       p.envelopeWidth,     p.envelopeSymmetry,
                                 p.envelopePeakiness, ProcessingElement::GetSyncToHostId(), p.schedulingMode,
                                 p.formantShift,  p.bandLimitGrains,  p.bandWidth,         p.bandCenter};
    const auto index = Element::GetGenericIds().GetIndex(id);
    // An id whose index falls outside the table is returned unchanged.
    if (index < std::size(order))
        return order[index];
    return id;
}

// ---- Sample ---------------------------------------------------------------------------------------------------

void NewGranularOscillator::LoadSample(const Path& path)
{
    // Purges without an event, so that a load announces only its final result at the end. An empty
    // path therefore works as an unload.
    PurgeSample(false);
    samplePath = path;
    NotifyParameterChanged(GetSamplePathId(), true);
    if (!path.IsEmpty())
    {
        // While purged, the new path is kept and announced, but the file is not opened and no
        // sample event is sent.
        if (purged)
            return;
        // Acquired at most once per oscillator, however many samples it loads, and held until the
        // destructor even if a load fails.
        if (!holdsStreamingEngine)
        {
            // The sample streams through the engine, and the voices' cursors hold its requests for as long
            // as the oscillator can play.
            StreamingEngine::Acquire();
            holdsStreamingEngine = true;
        }
        // One block holds the whole sample: the preload keeps all of it in memory.
        BindSample(StreamedSampleSlot::Open(path, 0).release());
    }
    EmitSampleChanged(sample);
    // The channel count follows the sample, so the keygroup's bus may have to change with it.
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->RefreshOutputBus();
}

void NewGranularOscillator::BindSample(SampleRef* reference)
{
    {
        // GetNumChannels takes the same lock, so it cannot see a slot that is half exchanged.
        std::lock_guard<std::recursive_mutex> hold(sampleLock);
        // Samples wider than the grains' filters, or without frames, are refused like a file that would not
        // load.
        const bool playable =
            slot.Attach(std::unique_ptr<SampleRef>(reference), NewGranularOscillatorState::kMaxChannels, false);
        sample = slot.GetReference();
        // Starts from the defaults, so that nothing of the former sample's range remains when the
        // new one is refused.
        playbackOptions = SamplePlaybackOptions();
        if (playable)
            playbackOptions.stop = static_cast<std::int32_t>(slot.GetFrames());
        else
            ReportError(String(kGrainSampleNotFound), String(kGrainCouldNotLoad).Arg(samplePath.ToString()));
    }
    // The element's own states take the new play range.
    for (ElementState* base : {GetPrototypeState(), static_cast<ElementState*>(GetLiveState())})
        if (auto* state = static_cast<NewGranularOscillatorState*>(base))
            state->options = playbackOptions;
    // Comes after the attach because the size depends on the new sample's channel count.
    ReserveVoiceMemory();
}

void NewGranularOscillator::PurgeSample(bool notify)
{
    // With nothing loaded there is no event either, even if one was asked for.
    if (sample == nullptr)
        return;
    {
        // The element's lock is taken before the sample lock, and the voices die before the unload
        // because they hold the preload. Keep this order of locks wherever both are needed.
        ScopedRecursiveLock hold(GetLock());
        KillKeygroupVoices();
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        slot.Unload();
        sample = nullptr;
    }
    // Sent after both locks have been released, so listeners do not run while this method holds
    // them.
    if (notify)
        EmitSampleChanged(nullptr);
}

int NewGranularOscillator::GetNumChannels() const
{
    // The cast is needed because the method is const while locking changes the mutex.
    std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(sampleLock));
    if (!slot.IsPlayable())
        return 1;
    // Grains are panned: a mono sample still plays in stereo.
    return std::max<int>(2, static_cast<int>(slot.GetChannels()));
}

bool NewGranularOscillator::IsReady() const
{
    // A purged oscillator is not ready, whatever the slot still holds.
    return !purged && slot.IsPlayable();
}

// ---- Voice memory -----------------------------------------------------------------------------------------------

void NewGranularOscillator::ReserveVoiceMemory()
{
    // Both BindSample and PrepareSecondState call this, so a sample bound before preparation gets
    // its memory reserved later.
    if (!IsPrepared())
        return;
    // Counts at least one channel, so the size stays meaningful with no sample bound.
    const std::size_t channels = std::max<std::size_t>(1, slot.GetChannels());
    constexpr std::size_t grains = NewGranularOscillatorState::kMaxGrains;
    // The grain block, its filters and slot lists, the cursor with its ring and loop bridge, and the rounding
    // of every piece to 16 bytes.
    const std::size_t bytes = grains * sizeof(Grain) + grains * channels * sizeof(BiquadState) +
                              2 * grains * sizeof(std::uint16_t) + sizeof(StreamedSampleCursor) +
                              channels * 64 * sizeof(float) + 4096;
    voiceMemory.ReserveInKeygroupOf(*this, bytes);
}

void NewGranularOscillator::PrepareSecondState()
{
    // The base class prepares first, as the reservation does nothing on an element that is not
    // prepared.
    SampleBasedOscillator::PrepareSecondState();
    ReserveVoiceMemory();
}
} // namespace vyr
