/*
 * Plays each voice as one to eight oscillator copies, spread in start phase, detune and pan, each
 * with a master that can hard-sync it. Parameter setters write into a voice state, mostly into its
 * enabled copies, and copy 0 serves as the template for copies enabled later. Changing the number
 * of copies raises a configuration counter; Render compares it with the value the state last saw
 * and, when they differ, copies and spreads the settings again before making sound. Pitch reaches
 * the copies as a pending frequency set by UpdatePitch. Render then mixes the copies into one
 * channel, or pans them across two.
 */
#include "Vyr/Oscillators/MinBlepGenerator.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/BlepOscillatorRender.h"
#include "Vyr/Oscillators/HardSyncShiftMapper.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Utils/MemoryPool.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

namespace vyr
{
namespace
{
// Shared by all instances and filled once by RegisterParameters; the ids mean nothing before that
// has run.
MinBlepGenerator::ParameterIds minBlepGeneratorIds;
std::once_flag minBlepGeneratorIdsRegistered;

constexpr float kMinBlepGeneratorReferenceScale = 0.99999994f;
constexpr float kMinBlepGeneratorOneTwelfth = 0.083333336f;
/** 2^(60/12 - 5.75): note 69 sounds the reference pitch. */
constexpr float kMinBlepGeneratorOctaveOffset = 5.75f;
// Scales a 64-bit random word to the range 0 to 1. The largest words round up to exactly 1, which
// Fraction wraps to 0.
constexpr double kTwoToMinus64 = 5.421010862427522e-20;

// Wraps a phase into one cycle, also from below zero: 1.25 gives 0.25 and -0.25 gives 0.75.
float Fraction(float value) noexcept
{
    return value - std::floor(value);
}

// Registers an integer parameter whose labels, if given, name consecutive values from low upwards.
// The labels therefore have to be in value order and cover low to high: with low 1, "Saw" is 1 and
// "Sine" is 4. A null display name leaves the description's own.
ParameterId RegisterInt(const char* name, const char* display, std::int32_t defaultValue, std::int32_t low,
                        std::int32_t high, std::initializer_list<const char*> labels)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, IntParameterRange{low, high});
    if (display != nullptr)
        description.displayName = display;
    std::int32_t value = low;
    for (const char* label : labels)
        description.entries.push_back({value++, String(label)});
    // Without labels the parameter stays a plain number.
    if (labels.size() > 0)
        description.setupEnum();
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterPercent(const char* name, const char* display, float low, float high, float defaultValue)
{
    ParameterDescription<float> description(name, ParameterRange{low, high}, ParameterUnit::PercentNormalized,
                                            nullptr, defaultValue);
    if (display != nullptr)
        description.displayName = display;
    return ParameterRegistry::Instance().Register(description);
}

void RegisterAnalogParameters()
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    // The values start at 1, not 0, so the default of 4 is "Sine".
    minBlepGeneratorIds.waveform = RegisterInt("Waveform", nullptr, 4, 1, 6, {"Saw", "Square", "Triangle", "Sine", "Noise", "Pulse"});
    minBlepGeneratorIds.pwm = RegisterPercent("Pwm", nullptr, 0.01f, 0.99f, 0.5f);
    minBlepGeneratorIds.startPhase = RegisterPercent("StartPhase", "Start Phase", 0.0f, 1.0f, 0.0f);
    ParameterDescription<bool> polarity("Polarity", false);
    minBlepGeneratorIds.polarity = registry.Register(polarity);
    ParameterDescription<bool> hardSync("HardSync", false);
    minBlepGeneratorIds.hardSync = registry.Register(hardSync);
    ParameterDescription<float> shift("HardSyncShift", ParameterRange{0.0f, 36.0f}, ParameterUnit::Generic, nullptr,
                                      0.0f);
    shift.mapper = std::make_shared<HardSyncShiftMapper>();
    minBlepGeneratorIds.hardSyncShift = registry.Register(shift);
    {
        // The number of copies is shared by all voices of the element rather than held per voice
        // state, and it is kept out of modulation.
        ParameterDescription<std::int32_t> count("NumOscillators", 1, IntParameterRange{1, 8}, ParameterUnit::Generic,
                                                 false, true);
        count.SetFlag(ParameterFlag::modulatable, false);
        minBlepGeneratorIds.numOscillators = registry.Register(count);
    }
    minBlepGeneratorIds.multiOscSpread = RegisterPercent("MultiOscSpread", nullptr, 0.0f, 1.0f, 0.1f);
    {
        ParameterDescription<bool> stereo("Stereo", false, false, true);
        stereo.SetFlag(ParameterFlag::modulatable, false);
        stereo.SetFlag(ParameterFlag::immediate, true);
        minBlepGeneratorIds.stereo = registry.Register(stereo);
    }
    // The order of the labels fixes the numbers that SpreadStartPhases tests for: 0 uniform, 1
    // exponential, 2 random.
    minBlepGeneratorIds.phaseSpread = RegisterInt("PhaseSpread", "Phase Spread", 1, 0, 2, {"Uniform", "Exponential", "Random"});
    minBlepGeneratorIds.detuneMode = RegisterInt("DetuneMode", "Detune Mode", 0, 0, 1, {"Standard", "Large"});
    minBlepGeneratorIds.stereoSpread = RegisterPercent("StereoSpread", "Stereo Spread", 0.0f, 1.0f, 0.1f);
    minBlepGeneratorIds.stereoSpreadMode =
        RegisterInt("StereoSpreadMode", "Stereo Spread Mode", 1, 0, 1, {"Uniform", "Hard"});
}

/** Hard pan pattern by pairs h (1..4) and pair index m. */
constexpr float kHardPattern[4][4] = {{1, 0, 0, 0}, {-1, 1, 0, 0}, {-1, -1, 1, 0}, {1, -1, -1, 1}};
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

MinBlepGeneratorState::MinBlepGeneratorState(Element* owner) noexcept : OscillatorState(owner)
{
    // The flag is the only difference between the two sets at construction: false for the cores
    // that are heard, true for the masters that only supply sync events.
    for (BlepOscillatorCore& core : audible)
        core.Init(false);
    for (BlepOscillatorCore& core : masters)
        core.Init(true);
}

void MinBlepGeneratorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // Covers all copies, enabled or not, so that one enabled while the voice plays already has the
    // right sample rate.
    for (BlepOscillatorCore& core : audible)
        core.SetSampleRate(sampleRate);
    for (BlepOscillatorCore& core : masters)
        core.SetSampleRate(sampleRate);
}

void MinBlepGeneratorState::OnFirstRender(RenderContext&)
{
    auto* owner = static_cast<MinBlepGenerator*>(GetOwner());
    // Noting the configuration now keeps Render from repeating this set-up until the number of
    // copies changes.
    configurationSeen = owner->GetConfiguration();
    const std::int32_t count = owner->GetNumOscillators();
    // Copies beyond those enabled when a setter ran still hold old settings, so the first copy's
    // are handed on before the spreads give each copy its own phase and detune.
    CopyFirstToOthers(count);
    SpreadStartPhases(count);
    SpreadDetune(count);
    RandomSource& source = owner->GetNoiseSource();
    // Each core is reset with random words of its own, drawn from the element's source, which its
    // voices share. The whole arrays are reset, not just the enabled copies, because more copies
    // can be enabled while the voice runs.
    for (BlepOscillatorCore& core : audible)
        core.Reset(static_cast<std::uint32_t>(source.NextInt()), static_cast<std::uint32_t>(source.NextInt()));
    for (BlepOscillatorCore& core : masters)
        core.Reset(static_cast<std::uint32_t>(source.NextInt()), static_cast<std::uint32_t>(source.NextInt()));
}

void MinBlepGeneratorState::CopyFirstToOthers(std::int32_t count) noexcept
{
    // Does nothing for a single copy, and the upper bound keeps a larger count inside the arrays.
    // Start phase and detune are left out because the spread methods set them per copy. A new
    // setting that is meant to be equal in all copies has to be added here, or copies enabled
    // later will miss it.
    for (std::int32_t k = 1; k < std::min(count, kMaxCopies); ++k)
    {
        BlepOscillatorCore& core = audible[static_cast<std::size_t>(k)];
        core.waveform = audible[0].waveform;
        core.pendingPulseWidth = audible[0].pendingPulseWidth;
        core.invert = audible[0].invert;
        core.hardSync = audible[0].hardSync;
        core.pendingBaseFrequency = audible[0].pendingBaseFrequency;
        // The masters take over only the frequency; none of the sound settings above are copied to
        // them.
        masters[static_cast<std::size_t>(k)].pendingBaseFrequency = masters[0].pendingBaseFrequency;
    }
}

// Gives each enabled copy its start phase, the same for its audible core and its master so that
// the two begin aligned. This sets only the starting point: calling it while the voice plays does
// not move running phases.
void MinBlepGeneratorState::SpreadStartPhases(std::int32_t count) noexcept
{
    // At least one copy is always set, and the count is never zero where it divides below.
    count = std::clamp(count, 1, kMaxCopies);
    auto* owner = static_cast<MinBlepGenerator*>(GetOwner());
    // A phase that is not finite would spread NaN to all copies, so it counts as 0.
    const float s = std::isfinite(startPhase) ? startPhase : 0.0f;
    for (std::int32_t k = 0; k < count; ++k)
    {
        float phase;
        // The modes, for four copies and a start phase of 0: uniform spaces them over half a cycle
        // at 0, 0.125, 0.25 and 0.375; exponential gives about 0, 0.19, 0.41 and 0.68. Random
        // draws a new word for each copy, so even a single copy starts elsewhere each time. Any
        // other mode, or random without an owner, starts all copies together.
        if (phaseSpreadMode == 0)
            phase = Fraction(s + static_cast<float>(k) * 0.5f / static_cast<float>(count));
        else if (phaseSpreadMode == 1)
            phase = Fraction(std::exp2(static_cast<float>(k) / static_cast<float>(count)) - 1.0f + s);
        else if (phaseSpreadMode == 2 && owner != nullptr)
            phase = Fraction(static_cast<float>(static_cast<double>(owner->NextRandomPhaseWord()) * kTwoToMinus64) + s);
        else
            phase = Fraction(s);
        audible[static_cast<std::size_t>(k)].startPhase = phase;
        masters[static_cast<std::size_t>(k)].startPhase = phase;
    }
}

// Detunes the copies in pairs, one below and one above the pitch, so that the middle of the sound
// stays in tune. An odd count leaves copy 0 undetuned in the centre.
void MinBlepGeneratorState::SpreadDetune(std::int32_t count) noexcept
{
    count = std::clamp(count, 1, kMaxCopies);
    const float d = detuneSpread;
    const bool odd = (count % 2) != 0;
    const std::int32_t pairs = odd ? (count - 1) / 2 : count / 2;
    float step;
    // Mode 0 divides by the number of pairs, so the outermost pair sits at 50 * d cents however
    // many copies there are. Mode 1 uses a fixed step per pair, so more copies reach further, and
    // the cube gives fine control near zero: 0.1 makes steps of 0.1 cents, 1 makes steps of 100.
    // An unknown mode leaves the detune as it was.
    if (detuneMode == 0)
        step = pairs > 0 ? 50.0f * d / static_cast<float>(pairs) : 0.0f;
    else if (detuneMode == 1)
        step = 100.0f * d * d * d;
    else
        return;
    // The master is detuned with its copy; otherwise hard sync would pull the copies back to one
    // common pitch.
    auto set = [this](std::int32_t copy, float cents)
    {
        audible[static_cast<std::size_t>(copy)].fine = cents;
        masters[static_cast<std::size_t>(copy)].fine = cents;
    };
    if (odd)
        set(0, 0.0f);
    // Pairs start after the centre copy if there is one. Four copies at spread 0.1 in mode 0 have
    // a step of 2.5 cents: copies 0 and 1 get -2.5 and 2.5, copies 2 and 3 get -5 and 5.
    const std::int32_t first = odd ? 1 : 0;
    for (std::int32_t p = 1; p <= pairs; ++p)
    {
        set(first + 2 * p - 2, -static_cast<float>(p) * step);
        set(first + 2 * p - 1, static_cast<float>(p) * step);
    }
}

// ---- Registration -----------------------------------------------------------------------------------------

void MinBlepGenerator::RegisterParameters()
{
    // Every constructor comes through here, on whatever thread it runs; call_once lets one caller
    // register while others wait until the ids are filled. The base class registers first.
    std::call_once(minBlepGeneratorIdsRegistered,
                   []
                   {
                       Oscillator::RegisterParameters();
                       RegisterAnalogParameters();
                   });
}

const MinBlepGenerator::ParameterIds& MinBlepGenerator::GetParameterIds() noexcept
{
    return minBlepGeneratorIds;
}

MinBlepGenerator::MinBlepGenerator(const String& elementName)
    : Oscillator("MinBlepGenerator", elementName), randomState(static_cast<std::uint64_t>(std::clock()))
{
    // The parameter infos below take their ids from the shared struct, so registration has to come
    // first.
    RegisterParameters();
    SetDisplayType("Analog");
    SetStates(new State(this), new State(this));

    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    using M = MinBlepGenerator;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(minBlepGeneratorIds.waveform, this, &M::GetWaveform, &M::SetWaveform));
    infos.push_back(std::make_unique<ParameterInfo<float>>(minBlepGeneratorIds.pwm, this, &M::GetPwm, &M::SetPwm));
    infos.push_back(std::make_unique<ParameterInfo<float>>(minBlepGeneratorIds.startPhase, this, &M::GetStartPhase, &M::SetStartPhase));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(minBlepGeneratorIds.polarity, this, &M::GetPolarity, &M::SetPolarity));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(minBlepGeneratorIds.hardSync, this, &M::GetHardSync, &M::SetHardSync));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(minBlepGeneratorIds.hardSyncShift, this, &M::GetHardSyncShift, &M::SetHardSyncShift));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(minBlepGeneratorIds.numOscillators, this, &M::GetNumOscillatorsParameter,
                                                                  &M::SetNumOscillatorsParameter));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(minBlepGeneratorIds.multiOscSpread, this, &M::GetMultiOscSpread, &M::SetMultiOscSpread));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(minBlepGeneratorIds.stereo, this, &M::GetStereoParameter, &M::SetStereoParameter));
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(minBlepGeneratorIds.phaseSpread, this, &M::GetPhaseSpread, &M::SetPhaseSpread));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(minBlepGeneratorIds.detuneMode, this, &M::GetDetuneMode, &M::SetDetuneMode));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(minBlepGeneratorIds.stereoSpread, this, &M::GetStereoSpread, &M::SetStereoSpread));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(minBlepGeneratorIds.stereoSpreadMode, this, &M::GetStereoSpreadMode,
                                                                  &M::SetStereoSpreadMode));
    AddParameterInfos(std::move(infos));
}

// ---- Parameters -------------------------------------------------------------------------------------------

void MinBlepGenerator::SetWaveform(State* s, std::int32_t value)
{
    // Like the setters for pulse width, polarity and hard sync, this reaches only the enabled
    // copies. Copies enabled later get the value from copy 0 through CopyFirstToOthers.
    for (std::int32_t k = 0; k < GetNumOscillators(); ++k)
        s->audible[static_cast<std::size_t>(k)].waveform = value;
}

void MinBlepGenerator::SetPwm(State* s, float value)
{
    for (std::int32_t k = 0; k < GetNumOscillators(); ++k)
        s->audible[static_cast<std::size_t>(k)].pendingPulseWidth = value;
}

void MinBlepGenerator::SetPolarity(State* s, bool value)
{
    for (std::int32_t k = 0; k < GetNumOscillators(); ++k)
        s->audible[static_cast<std::size_t>(k)].invert = value;
}

void MinBlepGenerator::SetHardSync(State* s, bool value)
{
    for (std::int32_t k = 0; k < GetNumOscillators(); ++k)
        s->audible[static_cast<std::size_t>(k)].hardSync = value;
}

void MinBlepGenerator::SetNumOscillatorsParameter(std::int32_t value)
{
    // The clamp holds for any caller, since the count indexes the copies of each voice state.
    numOscillators.store(std::clamp(value, 1, State::kMaxCopies), std::memory_order_relaxed);
    // Tells playing voices that the count changed: each compares this counter with its own last
    // value in Render and spreads its copies again there.
    configuration.fetch_add(1, std::memory_order_acq_rel);
}

void MinBlepGenerator::SetMultiOscSpread(State* s, float value)
{
    s->detuneSpread = value;
    // Detune takes effect at once, also for a voice that is already playing, unlike the start
    // phase.
    s->SpreadDetune(GetNumOscillators());
}

void MinBlepGenerator::SetPhaseSpread(State* s, std::int32_t value)
{
    s->phaseSpreadMode = value;
    // Computes start phases only, so the change is heard from copies that have yet to start. In
    // random mode each call draws new phases.
    s->SpreadStartPhases(GetNumOscillators());
}

void MinBlepGenerator::SetDetuneMode(State* s, std::int32_t value)
{
    s->detuneMode = value;
    s->SpreadDetune(GetNumOscillators());
}

void MinBlepGenerator::SetStereo(bool on)
{
    StoreChannelSwitch(stereo, on);
}

void MinBlepGenerator::SetRandomSeed(std::uint64_t seed) noexcept
{
    // Both random sequences restart from the same seed, the one for start phases and the one for
    // noise.
    randomState.store(seed, std::memory_order_relaxed);
    noiseSource.SetSeed(seed);
}

std::uint64_t MinBlepGenerator::NextRandomPhaseWord() noexcept
{
    // Advances a linear congruential sequence, modulo 2^64, without a lock. If another thread got
    // in first, the exchange fails, reloads current and the step is computed again, so two callers
    // never take the same step. Relaxed order is enough because no other data depends on this
    // word.
    std::uint64_t current = randomState.load(std::memory_order_relaxed);
    std::uint64_t next;
    do
        next = current * 1664525ULL + 1013904223ULL;
    while (!randomState.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

float MinBlepGenerator::GetVoicePan(std::int32_t copy, std::int32_t count, float spread, std::int32_t mode) noexcept
{
    // A single copy, or one outside the count, stays in the centre.
    if (count <= 1 || copy < 0 || copy >= count)
        return 0.0f;
    std::int32_t q;
    std::int32_t pairs;
    if (count % 2 != 0)
    {
        // The centre copy of an odd count, the one SpreadDetune leaves undetuned.
        if (copy == 0)
            return 0.0f;
        q = copy - 1;
        pairs = (count - 1) / 2;
    }
    else
    {
        q = copy;
        pairs = count / 2;
    }
    // Copies pair up as in SpreadDetune: m is the pair and the sign its side, so the two copies of
    // a pair get opposite pans. With five copies, copies 1 and 2 are pair 0, copies 3 and 4 are
    // pair 1.
    const std::int32_t m = q / 2;
    const float sign = (q % 2 == 0) ? -1.0f : 1.0f;
    // Pans grow evenly up to the full spread at the outermost pair: with two pairs and a spread of
    // 0.1, they sit at 0.05 and 0.1 to either side.
    if (mode == 0)
        return sign * static_cast<float>(m + 1) * spread / static_cast<float>(pairs);
    // All panned copies sit at the full spread, and the table only decides which side each takes.
    // The limit of four pairs is the size of that table.
    if (mode == 1 && pairs >= 1 && pairs <= 4)
        return sign * spread * kHardPattern[pairs - 1][m];
    return 0.0f;
}

int MinBlepGenerator::GetNumChannels() const
{
    return IsStereo() ? 2 : 1;
}

ParameterId MinBlepGenerator::ResolveParameterId(ParameterId id) const
{
    // The position in this list is the generic index, and it differs from the order of
    // registration. Reordering or inserting entries would make generic ids point to other
    // parameters.
    const ParameterId order[] = {minBlepGeneratorIds.waveform,       minBlepGeneratorIds.pwm,         minBlepGeneratorIds.hardSync,       minBlepGeneratorIds.hardSyncShift,
                                 minBlepGeneratorIds.polarity,       minBlepGeneratorIds.startPhase,  minBlepGeneratorIds.numOscillators, minBlepGeneratorIds.multiOscSpread,
                                 minBlepGeneratorIds.stereoSpread,   minBlepGeneratorIds.phaseSpread, minBlepGeneratorIds.detuneMode,     minBlepGeneratorIds.stereo,
                                 minBlepGeneratorIds.stereoSpreadMode};
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    // An index past the list means the id is not one of these, and it is returned unchanged.
    if (index < std::size(order))
        return order[index];
    return id;
}

bool MinBlepGenerator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat)
{
    const bool loaded = Oscillator::LoadState(node, context, documentFormat);
    if (!loaded || node == nullptr)
        return loaded;
    // Documents from before these settings existed keep the behaviour they were made with.
    for (const auto& [name, id] : {std::pair{"PhaseSpread", minBlepGeneratorIds.phaseSpread}, std::pair{"DetuneMode", minBlepGeneratorIds.detuneMode},
                                   std::pair{"StereoSpreadMode", minBlepGeneratorIds.stereoSpreadMode}})
    {
        int value = 0;
        // The registered defaults of "PhaseSpread" and "StereoSpreadMode" are 1, so a missing
        // attribute has to be set to 0 explicitly; leaving it alone would change how the document
        // sounds.
        if (node->QueryIntAttribute(name, &value) != tinyxml2::XML_SUCCESS)
            SetParameter(id, std::int32_t{0});
    }
    return loaded;
}

void MinBlepGenerator::PrepareSecondState()
{
    Oscillator::PrepareSecondState();
    // Gives the prototype's cores their sample rate through MinBlepGeneratorState::Prepare.
    if (ElementState* prototype = GetPrototypeState())
        prototype->Prepare(GetMaxBlockSize(), GetSampleRate());
}

// ---- Rendering --------------------------------------------------------------------------------------------

void MinBlepGenerator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    // Tracking scales only the distance from the base note; the voice's own pitch is removed here
    // and added whole in the total. Note 72 over base 60 at half tracking adds 6, for a total of
    // 66.
    const float tracked = (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch)) * GetNoteTracking();
    const float total = pitchOffset + state.pitch + 60.0f + tracked;
    const float hertz = context.GetReferencePitch() * kMinBlepGeneratorReferenceScale * std::exp2(total * kMinBlepGeneratorOneTwelfth - kMinBlepGeneratorOctaveOffset);
    const std::int32_t count = GetNumOscillators();
    for (std::int32_t k = 0; k < count; ++k)
    {
        // Copy and master get the same frequency; their detune and the hard-sync shift are kept in
        // other fields. Copies not enabled now receive it from copy 0 later.
        state.audible[static_cast<std::size_t>(k)].pendingBaseFrequency = hertz;
        state.masters[static_cast<std::size_t>(k)].pendingBaseFrequency = hertz;
    }
}

std::uint32_t MinBlepGenerator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                       float* const* channels)
{
    auto& state = static_cast<State&>(base);
    const std::int32_t count = GetNumOscillators();
    const std::uint64_t config = GetConfiguration();
    if (config != state.configurationSeen)
    {
        // Re-spread without touching running phases; newly enabled copies still carry their start flag.
        state.configurationSeen = config;
        state.CopyFirstToOthers(count);
        state.SpreadStartPhases(count);
        state.SpreadDetune(count);
    }

    MemoryPool& pool = context.GetScratchPool();
    // Gives everything taken from the scratch pool back on each way out, so it has to stand before
    // the allocations.
    MemoryPool::ScopedPosition restore(pool);
    // Rounded up to a multiple of four values: 5 frames reserve 8.
    float* scratch = pool.AllocateArray<float>((frames + 3u) & ~3u);
    BlepSyncEventList events(pool);
    // Both conditions matter: the stereo switch alone does not guarantee that channels[1] was
    // handed in.
    const bool twoChannels = IsStereo() && GetRenderChannelCount() >= 2;
    if (scratch == nullptr)
    {
        // Without working memory the block is silent but still counts as rendered, so the voice
        // goes on.
        for (std::uint32_t c = 0; c < GetRenderChannelCount(); ++c)
            VecZero(frames, channels[c]);
        return frames;
    }

    // Typed and modulated shifts are not held to the knob's range; keep them where the pitch stays finite.
    const float shift = HardSyncShiftMapper::Clamp(state.hardSyncShift);
    // Keeps the level about even as copies are added, since detuned copies add up in power rather
    // than amplitude: four copies are scaled by 0.5.
    const float copyGain = 1.0f / std::sqrt(static_cast<float>(count));
    for (std::int32_t k = 0; k < count; ++k)
    {
        BlepOscillatorCore& core = state.audible[static_cast<std::size_t>(k)];
        if (core.hardSync)
        {
            events.Clear();
            // The master runs first because the copy needs its sync events for the same frames.
            // Its sound in scratch is not used. The shift goes to the copy alone, so the master
            // keeps the note's pitch while the copy's timbre changes.
            RenderBlepOscillator(state.masters[static_cast<std::size_t>(k)], scratch, frames, events);
            core.pitchOffset = shift;
        }
        else
        {
            // Clears a shift left from when hard sync was on.
            core.pitchOffset = 0.0f;
        }

        if (twoChannels)
        {
            RenderBlepOscillator(core, scratch, frames, events);
            const float pan = GetVoicePan(k, count, state.stereoSpread, state.stereoSpreadMode);
            // Linear panning: the two gains add up to copyGain. A centred copy goes to each side
            // at half, and a pan of -1 goes entirely to the left.
            const float left = 0.5f * (1.0f - pan) * copyGain;
            const float right = 0.5f * (1.0f + pan) * copyGain;
            if (k == 0)
            {
                // The copies are added up below, so the outputs are cleared once, before the
                // first.
                VecZero(frames, channels[0]);
                VecZero(frames, channels[1]);
            }
            for (std::uint32_t n = 0; n < frames; ++n)
            {
                channels[0][n] += scratch[n] * left;
                channels[1][n] += scratch[n] * right;
            }
        }
        else if (k == 0)
        {
            // The first copy is written straight into the output, which needs no clearing; the
            // others go through scratch and are added.
            RenderBlepOscillator(core, channels[0], frames, events);
        }
        else
        {
            RenderBlepOscillator(core, scratch, frames, events);
            VecAddInPlace(frames, scratch, channels[0]);
        }
    }
    // The two-channel path has already applied this gain within its pan gains.
    if (!twoChannels && count > 1)
        VecScaleInPlace(frames, channels[0], copyGain);
    // Channels that got no sound are cleared, as their buffers would otherwise keep old content.
    for (std::uint32_t c = twoChannels ? 2u : 1u; c < GetRenderChannelCount(); ++c)
        VecZero(frames, channels[c]);
    return frames;
}
} // namespace vyr
