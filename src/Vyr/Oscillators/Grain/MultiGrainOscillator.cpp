/*
 * Turns a sample into up to eight grain streams per voice by translating parameter values into
 * settings of a MultiGrainEngine. Parameter values sit in two arrays of the state, indexed by its
 * enums; a setter clamps and stores a value, then, on a voice clone, passes what follows from it
 * to the engine. A voice is cloned into pool memory, prepared, and filled in by InitVoice at its
 * first render; UpdatePitch then supplies the note, on which transposition, grain length and
 * period depend. Render processes a block and publishes stream positions through relaxed atomics
 * for the watched voice.
 */
#include "Vyr/Oscillators/Grain/MultiGrainOscillator.h"

#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Oscillators/Grain/GrainConstants.h"
#include "Vyr/Oscillators/Grain/GrainParameterHelpers.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
using MultiState = MultiGrainOscillatorState;

// Zero until RegisterMulti has filled it, which is why the constructor registers before it reads
// these ids.
MultiGrainOscillator::ParameterIds multiIds;
std::once_flag multiRegistered;

// Indexed by MultiState::Float, so the rows must keep the enum's order, not the order of
// registration. The ranges are repeated in RegisterMulti; a change to one belongs in both, or the
// setter clamps to something other than what the parameter announces.
constexpr std::array<grain::ValueLimits, MultiState::kFloatCount> kMultiFloatLimits{{
    {0.0f, 1.0f},      // Position
    {0.0f, 10.0f},     // Speed
    {-1.0f, 1.0f},     // Direction
    {5.0f, 500.0f},    // GrainSize
    {0.0f, 10000.0f},  // PositionSpread
    {0.1f, 10.0f},     // Density
    {0.0f, 1.0f},      // Jitter
    {0.0f, 500.0f},    // PositionVariation
    {0.0f, 50.0f},     // Detune
    {0.0f, 1.0f},      // GrainSymmetry
    {0.0f, 1.0f},      // GrainFade
    {0.0f, 1.0f},      // DurationVariation
    {0.0f, 1.0f},      // TimeSpread
    {0.0f, 1200.0f},   // PitchVariation
}};
// In the order of MultiState::Int: NumVoices, Window, LoopMode, PitchCompMode. The 8 must not
// exceed kMaxStreams, because loops over Streams() index publishedPositions, and the 1 keeps the
// divisions by the stream count away from zero.
constexpr std::array<grain::ValueLimits, MultiState::kIntCount> kMultiIntLimits{{{1, 8}, {0, 3}, {0, 2}, {1, 2}}};


// Half a second in frames, rounded down: 44100 gives 22050. Prepare and VoiceBytes both size the
// engine with it, so the reserved memory and the used memory change together.
int HalfSecond(double rate) noexcept
{
    return static_cast<int>(0.5 * rate);
}

/** Fresh pool memory for each request; the pool frees nothing, so a resize never copies. */
void* FromVoicePool(void*, std::size_t bytes, int, void* context)
{
    // The pool arrives as the context pointer that Prepare gave to the engine. A request for zero
    // bytes, or one without a pool, gets null.
    return bytes == 0 || context == nullptr ? nullptr : static_cast<MemoryPool*>(context)->Allocate(bytes);
}

void RegisterMulti()
{
    // The window tables are built on the first call. Making that call here puts the allocation at
    // registration instead of in ApplyWindow, which runs when a voice starts.
    MultiGrainOscillator::GetWindowTables();
    MultiGrainEngine::InterpolationTable();
    using namespace grain;
    MultiGrainOscillator::ParameterIds& id = multiIds;
    id.direction = AddFloat("Direction", "Direction", {-1.0f, 1.0f}, ParameterUnit::Generic, 1.0f);
    id.speed = AddCurve("Speed", "Speed", {0.0f, 10.0f}, ParameterUnit::Generic, 1.0f, 1.0f);
    id.position = AddFloat("Position", "Position", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
    id.grainSize = AddCurve("GrainSize", "Grain Size", {5.0f, 500.0f}, ParameterUnit::MilliSeconds, 100.0f, 100.0f);
    id.grainSymmetry = AddFloat("GrainSymmetry", "Grain Symmetry", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.5f);
    id.grainFade = AddFloat("GrainFade", "Grain Fade", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 1.0f);
    id.positionVariation =
        AddLog("PositionVariation", "Position Variation", {0.0f, 500.0f}, ParameterUnit::MilliSeconds, 0.0f, 1.0f);
    {
        // The range matches the first row of kMultiIntLimits, and its upper end is kMaxStreams.
        ParameterDescription<std::int32_t> voices("NumVoices", 1, IntParameterRange{1, 8});
        voices.displayName = "Num Voices";
        id.numVoices = ParameterRegistry::Instance().Register(voices);
    }
    id.positionSpread =
        AddLog("PositionSpread", "Position Spread", {0.0f, 10000.0f}, ParameterUnit::MilliSeconds, 0.0f, 1.0f);
    id.density = AddLog("Density", "Density", {0.1f, 10.0f}, ParameterUnit::Generic, 1.0f, 0.0f);
    id.jitter = AddFloat("Jitter", "Jitter", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
    id.durationVariation =
        AddFloat("DurationVariation", "Duration Variation", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
    id.detune = AddFloat("Detune", "Detune", {0.0f, 50.0f}, ParameterUnit::Cents, 0.0f);
    id.window = AddChoice("Window", "Window", 0, 0, {"Triangle", "Hanning", "Welch", "Squared"});
    id.loopMode = AddChoice("LoopMode", "Loop Mode", 0, 0, {"None", "Forward", "Forward-Backward"});
    {
        ParameterDescription<bool> reverse("Reverse", false);
        id.reverse = ParameterRegistry::Instance().Register(reverse);
    }
    id.timeSpread = AddFloat("TimeSpread", "Time Spread", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
    id.pitchVariation =
        AddCurve("PitchVariation", "Pitch Variation", {0.0f, 1200.0f}, ParameterUnit::Cents, 0.0f, 100.0f);
    // The stored values are 1 and 2, not 0 and 1: UpdateGrainTiming scales the grain length under
    // 1 and the period under 2, and the state starts with 2.
    id.pitchCompMode = AddChoice("PitchCompMode", "Pitch Correction", 2, 1, {"Grain size", "Period"});
}

} // namespace

// ---- MultiState ------------------------------------------------------------------------------------------------------

MultiGrainOscillatorState::MultiGrainOscillatorState(Element* owner) noexcept : OscillatorState(owner)
{
    // In the order of the Float enum: speed and direction 1, grain size 100 ms, density 1,
    // symmetry 0.5, fade 1, the rest 0. These repeat the defaults given in RegisterMulti and must
    // stay equal to them.
    floats = {0.0f, 1.0f, 1.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f};
    ints = {1, 0, 0, 2};
}

// Takes over the parameter values but not the note pitch, so the copy has no pitch until
// SetNotePitch runs. Clearing notReady is what lets setters reach the engine. appliedSpread starts
// at the current spread because ApplyCentre will place stream 0 with that value.
MultiGrainOscillatorState::MultiGrainOscillatorState(const MultiGrainOscillatorState& other) noexcept
    : OscillatorState(other), appliedSpread(other.floats[kPositionSpread]), floats(other.floats), ints(other.ints),
      reverse(other.reverse), notReady(false)
{
}

ElementState* MultiGrainOscillatorState::Clone(MemoryPool& memory) const
{
    // CloneIn may return null, which is passed on. The copy remembers the pool because Prepare
    // later takes the engine's memory from it.
    MultiGrainOscillatorState* copy = CloneIn(*this, memory);
    if (copy != nullptr)
        copy->pool = &memory;
    return copy;
}

void MultiGrainOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // A state that was not made by Clone has no pool and gets the base preparation without an
    // engine.
    if (pool == nullptr)
        return;
    auto* owner = static_cast<MultiGrainOscillator*>(GetOwner());
    const int channels = std::max(GetOutputNumChannels(), 1);
    // Init hands over the allocator before Prepare asks for sizes. Room is taken for kMaxStreams
    // whatever NumVoices says, and the seed comes from the owner so that voices need not share
    // one; without an owner it is 1.
    engine.Init(&FromVoicePool, pool, channels, kMaxStreams, owner != nullptr ? owner->NextVoiceSeed() : 1u);
    // The two lengths, the block size and kMaxRatio are the same quantities that VoiceBytes passes
    // to MemoryNeeded. Raising one here without raising it there would outgrow the reservation.
    engine.Prepare(HalfSecond(sampleRate), HalfSecond(sampleRate), static_cast<int>(maxBlockSize), grain::kMaxRatio,
                   sampleRate);
}

void MultiGrainOscillatorState::OnFirstRender(RenderContext&)
{
    if (auto* owner = static_cast<MultiGrainOscillator*>(GetOwner()))
        owner->InitVoice(*this);
}

// ---- Registration -----------------------------------------------------------------------------------------------

void MultiGrainOscillator::RegisterParameters()
{
    // Each constructor comes through here, but the body runs once per process; a second thread
    // waits until the first has finished, so multiIds is complete on return. The base parameters
    // are registered first.
    std::call_once(multiRegistered,
                   []
                   {
                       SampleBasedOscillator::RegisterParameters();
                       RegisterMulti();
                   });
}

const MultiGrainOscillator::ParameterIds& MultiGrainOscillator::GetParameterIds() noexcept
{
    return multiIds;
}

const GrainWindowTables& MultiGrainOscillator::GetWindowTables() noexcept
{
    // A function-local static: the language guarantees one construction even when threads race for
    // the first call.
    static const std::unique_ptr<const GrainWindowTables> tables = std::make_unique<GrainWindowTables>();
    return *tables;
}

// Streams are placed in pairs, plus before minus, moving outwards through integer division. For n
// = 4 the factors are 0.5, -0.5, 1, -1; for n = 5 they are 0, 0.5, -0.5, 1, -1. With an even count
// stream 0 is therefore off the centre, which ApplyCentre and UpdateStreamPositions have to allow
// for. A single stream or an index out of range gives 0.
double MultiGrainOscillator::SpreadFactor(int i, int n) noexcept
{
    if (n <= 1 || i < 0 || i >= n)
        return 0.0;
    if (n % 2 == 0)
    {
        const double s = (i / 2 + 1) / (n / 2.0);
        return i % 2 == 0 ? s : -s;
    }
    if (i == 0)
        return 0.0;
    const double s = ((i - 1) / 2 + 1) / ((n - 1) / 2.0);
    return i % 2 == 1 ? s : -s;
}

MultiGrainOscillator::MultiGrainOscillator(const String& elementName)
    : GrainSampleOscillator("MultiGrainOscillator", elementName)
{
    RegisterParameters();
    SetDisplayType("IRCAM Multi Granular");
    // Both states are made with notReady set, so a setter applied to them stores the value and
    // leaves the engine alone.
    SetStates(new MultiState(this), new MultiState(this));
    using Self = MultiGrainOscillator;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const ParameterIds& id = multiIds;
    // The enum value travels with the parameter info and comes back as the field argument of the
    // accessors, so one getter and one setter serve all float parameters.
    const auto addFloat = [&](ParameterId parameter, MultiState::Float field)
    {
        infos.push_back(std::make_unique<ParameterInfo<float>>(parameter, this, &Self::GetFloatValue,
                                                               &Self::SetFloatValue, static_cast<std::uint16_t>(field)));
    };
    const auto addInt = [&](ParameterId parameter, MultiState::Int field)
    {
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
            parameter, this, &Self::GetIntValue, &Self::SetIntValue, static_cast<std::uint16_t>(field)));
    };
    addFloat(id.direction, MultiState::kDirection);
    addFloat(id.speed, MultiState::kSpeed);
    addFloat(id.position, MultiState::kPosition);
    addFloat(id.grainSize, MultiState::kGrainSize);
    addFloat(id.grainSymmetry, MultiState::kGrainSymmetry);
    addFloat(id.grainFade, MultiState::kGrainFade);
    addFloat(id.positionVariation, MultiState::kPositionVariation);
    addInt(id.numVoices, MultiState::kNumVoices);
    addFloat(id.positionSpread, MultiState::kPositionSpread);
    addFloat(id.density, MultiState::kDensity);
    addFloat(id.jitter, MultiState::kJitter);
    addFloat(id.durationVariation, MultiState::kDurationVariation);
    addFloat(id.detune, MultiState::kDetune);
    addInt(id.window, MultiState::kWindow);
    addInt(id.loopMode, MultiState::kLoopMode);
    // Reverse is a bool outside the two arrays, hence its own accessor pair without a field index.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(id.reverse, this, &Self::GetReverseValue,
                                                          &Self::SetReverseValue));
    addFloat(id.timeSpread, MultiState::kTimeSpread);
    addFloat(id.pitchVariation, MultiState::kPitchVariation);
    addInt(id.pitchCompMode, MultiState::kPitchCompMode);
    AddParameterInfos(std::move(infos));
}

ParameterId MultiGrainOscillator::ResolveParameterId(ParameterId id) const
{
    const ParameterIds& p = multiIds;
    // The position in this list is the index within the generic ids, so its order is fixed by them
    // and differs from the order of registration. Index 1, for example, resolves to Detune. The
    // list is built per call because the ids are known only after registration.
    const ParameterId generic[] = {p.numVoices,      p.detune,         p.density,           p.position,
                                   p.jitter,         p.loopMode,       p.direction,         p.timeSpread,
                                   p.durationVariation, p.positionSpread, p.grainFade,      p.window,
                                   p.speed,          p.grainSize,      p.pitchVariation,    p.positionVariation,
                                   p.grainSymmetry,  p.reverse,        p.pitchCompMode};
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    // An index past the list means that the id is not one of these, and it is returned unchanged.
    if (index < std::size(generic))
        return generic[index];
    return id;
}

std::size_t MultiGrainOscillator::VoiceBytes(int channels, float sampleRate, int maxBlock) const
{
    // Headroom on top of the state and the engine memory.
    constexpr std::size_t kSlack = 256;
    return sizeof(MultiState)
           + MultiGrainEngine::MemoryNeeded(channels, MultiState::kMaxStreams, HalfSecond(sampleRate), HalfSecond(sampleRate),
                                            maxBlock, grain::kMaxRatio)
           + kSlack;
}

double MultiGrainOscillator::GetPublishedPosition(int stream) const noexcept
{
    // Relaxed loads give each position whole, but not a common snapshot: a reader may see streams
    // from two different blocks. An index outside the array gives 0.
    return stream >= 0 && stream < MultiState::kMaxStreams
               ? publishedPositions[static_cast<std::size_t>(stream)].load(std::memory_order_relaxed)
               : 0.0;
}

// ---- Setters ----------------------------------------------------------------------------------------------------

void MultiGrainOscillator::SetFloatValue(MultiState* state, std::uint16_t field, float value)
{
    if (field >= MultiState::kFloatCount)
        return;
    const grain::ValueLimits limits = kMultiFloatLimits[field];
    // NaN needs its own case, since std::clamp compares false on it and would hand it through to
    // the engine. A NaN grain size becomes 5 ms; infinities clamp to the nearer limit.
    state->floats[field] = std::isnan(value) ? limits.low : std::clamp(value, limits.low, limits.high);
    // The order matters: UpdateStreamPositions subtracts the old appliedSpread to find the centre,
    // so the new value may be recorded only afterwards. Recording it first would shift the centre
    // whenever stream 0 has a non-zero spread factor.
    if (field == MultiState::kPositionSpread)
    {
        if (!state->notReady)
            UpdateStreamPositions(*state);
        state->appliedSpread = state->floats[field];
        return;
    }
    if (state->notReady)
        return;
    switch (field)
    {
    // Direction and speed reach the engine as one product, so either change recomputes it.
    case MultiState::kDirection:
    case MultiState::kSpeed:
        if (IsSampleLoaded())
            ApplySpeed(*state);
        break;
    // ApplyCentre moves stream 0 alone; UpdateStreamPositions then works out the centre from it
    // and places the others. Reversing the two would arrange the streams around the old position.
    case MultiState::kPosition:
        if (IsSampleLoaded())
            ApplyCentre(*state);
        UpdateStreamPositions(*state);
        break;
    case MultiState::kGrainSize:
    case MultiState::kDensity:
    case MultiState::kJitter:
    case MultiState::kDurationVariation:
    case MultiState::kTimeSpread:
        UpdateGrainTiming(*state);
        break;
    case MultiState::kPositionVariation:
        if (IsSampleLoaded())
            ApplyPositionJitter(*state);
        break;
    // Detune is part of each stream's transposition and also of its grain timing, so the last note
    // is set again. Before the first note there is nothing to repeat, and SetNotePitch will pick
    // up the stored value.
    case MultiState::kDetune:
        if (state->notePitchSet)
            SetNotePitch(*state, state->notePitch, state->rateCorrection);
        break;
    case MultiState::kPitchVariation:
        state->engine.SetTranspositionJitter(-1, state->floats[field]);
        break;
    // GrainSymmetry and GrainFade end up here. A newly added field would too, unless it gets a
    // case of its own.
    default:
        ApplyWindow(*state);
        break;
    }
}

void MultiGrainOscillator::SetIntValue(MultiState* state, std::uint16_t field, std::int32_t value)
{
    if (field >= MultiState::kIntCount)
        return;
    const grain::ValueLimits limits = kMultiIntLimits[field];
    state->ints[field] = std::clamp(value, static_cast<std::int32_t>(limits.low), static_cast<std::int32_t>(limits.high));
    if (state->notReady)
        return;
    switch (field)
    {
    case MultiState::kWindow:
        ApplyWindow(*state);
        break;
    // The loop mode also decides the region, which is not touched here: Render derives it from the
    // stored value at its next block.
    case MultiState::kLoopMode:
        for (int i = 0; i < state->Streams(); ++i)
            state->engine.SetLoopMode(i, state->ints[field]);
        break;
    case MultiState::kPitchCompMode:
        UpdateGrainTiming(*state);
        break;
    default:
        // A running voice keeps the stream count it started with.
        break;
    }
}

void MultiGrainOscillator::SetReverseValue(MultiState* state, bool on)
{
    state->reverse = on;
    if (state->notReady)
        return;
    for (int i = 0; i < state->Streams(); ++i)
        state->engine.SetReverse(i, on);
}

// ---- Voice steps ------------------------------------------------------------------------------------------------

void MultiGrainOscillator::ApplySpeed(MultiState& state) const noexcept
{
    // The playback speed counts file frames per output frame. Direction -0.5 and speed 2 with a
    // 48000 Hz file at an output rate of 96000 Hz give -0.5. An unset rate yields 0 instead of a
    // division by zero.
    const double rate = GetSampleRate();
    const double speed = rate > 0.0 ? static_cast<double>(state.floats[MultiState::kDirection]) * state.floats[MultiState::kSpeed]
                                          * GetSampleFileRate() / rate
                                    : 0.0;
    for (int i = 0; i < state.Streams(); ++i)
        state.engine.SetSpeed(i, speed);
}

void MultiGrainOscillator::ApplyCentre(MultiState& state) const noexcept
{
    // Position is a fraction of the region obtained with false, whatever the loop mode. With a
    // region of 0 to 48000, position 0.5, two streams, 100 ms spread and a rate of 48000, stream 0
    // goes to 24000 + 4800 = 28800.
    const GrainRegion whole = GetRegion(false);
    const double rate = GetSampleRate();
    state.engine.SetPosition(0, whole.start + (whole.end - whole.start) * state.floats[MultiState::kPosition]
                                    + SpreadFactor(0, state.Streams()) * rate * state.floats[MultiState::kPositionSpread]
                                          / 1000.0);
}

void MultiGrainOscillator::ApplyPositionJitter(MultiState& state) const noexcept
{
    // Milliseconds become frames: 10 ms at 48000 Hz are 480.
    for (int i = 0; i < state.Streams(); ++i)
        state.engine.SetPositionJitter(i, GetSampleRate() * 0.001 * state.floats[MultiState::kPositionVariation]);
}

void MultiGrainOscillator::UpdateStreamPositions(MultiState& state) const noexcept
{
    if (!IsSampleLoaded())
        return;
    const int n = state.Streams();
    const double rate = GetSampleRate();
    // The centre is derived from where stream 0 is now, so a voice that has moved on keeps its
    // place when the spread changes. Continuing ApplyCentre's example, 28800 - 4800 gives back
    // 24000, and stream 1 lands on 19200. This holds only while appliedSpread is the spread stream
    // 0 was placed with.
    const double centre = state.engine.GetPosition(0) - SpreadFactor(0, n) * rate * state.appliedSpread / 1000.0;
    for (int i = 0; i < n; ++i)
        state.engine.SetPosition(i, centre + SpreadFactor(i, n) * rate * state.floats[MultiState::kPositionSpread] / 1000.0);
}

void MultiGrainOscillator::ApplyWindow(MultiState& state) const noexcept
{
    const double fade = state.floats[MultiState::kGrainFade];
    const double symmetry = state.floats[MultiState::kGrainSymmetry];
    const float* table = GetWindowTables().Get(state.ints[MultiState::kWindow]);
    for (int i = 0; i < state.Streams(); ++i)
    {
        // Fade is the faded share of the grain and symmetry divides it: 1 and 0.5 give 0.5 in and
        // 0.5 out. The floor of 0.01 keeps a fade from shrinking to zero length at either end of
        // the symmetry range or at fade 0.
        state.engine.SetFadeIn(i, 0.0, std::max(0.01, fade * symmetry));
        state.engine.SetFadeOut(i, 0.0, std::max(0.01, fade * (1.0 - symmetry)));
        state.engine.SetWindow(i, table, table, GrainWindowTables::kBits);
    }
}

void MultiGrainOscillator::InitVoice(MultiState& state) noexcept
{
    MultiGrainEngine& engine = state.engine;
    const int n = state.Streams();
    state.sources.count = 1;
    engine.SetSourceTable(state.sources);
    engine.SetSource(0, GetSampleFrames(), nullptr, GetSampleFrameCount(), GetSampleChannels(), GetSampleFileRate());
    // Set before the per-stream calls below, which run over the same count.
    engine.SetStreamCount(n);
    const bool loaded = IsSampleLoaded();
    if (loaded)
    {
        // Speed and centre need a loaded sample. ApplyCentre has to precede UpdateStreamPositions,
        // which reads stream 0's position back.
        ApplySpeed(state);
        ApplyCentre(state);
    }
    UpdateStreamPositions(state);
    if (loaded)
        ApplyPositionJitter(state);
    // If no note has been set yet, this gives lengths and periods without pitch correction;
    // SetNotePitch computes them again.
    UpdateGrainTiming(state);
    ApplyWindow(state);
    for (int i = 0; i < n; ++i)
        engine.SetLoopMode(i, state.ints[MultiState::kLoopMode]);
    for (int i = 0; i < n; ++i)
        engine.SetReverse(i, state.reverse);
    for (int i = 0; i < n; ++i)
        engine.SetTranspositionJitter(i, state.floats[MultiState::kPitchVariation]);
    const GrainRegion region = VoiceRegion(state.ints[MultiState::kLoopMode]);
    for (int i = 0; i < n; ++i)
    {
        engine.SetMode(i, 0);
        engine.SetSourceIndex(i, 0);
        engine.SetRange(i, region.start, region.end);
        engine.SetCentered(i, true);
    }
}

void MultiGrainOscillator::SetNotePitch(MultiState& state, float note, float rate) const noexcept
{
    // Stored before the timing update, which reads the pitch and both flags, and kept so that a
    // later Detune change can repeat the call.
    state.notePitch = note;
    state.notePitchSet = true;
    state.rateCorrection = rate;
    state.rateCorrectionSet = true;
    const int n = state.Streams();
    // The transposition is in cents. Note 12 with no rate correction, two streams and a detune of
    // 10 gives 1210 and 1190.
    for (int i = 0; i < n; ++i)
        state.engine.SetTransposition(i, (static_cast<double>(note) + rate) * 100.0
                                             + SpreadFactor(i, n) * state.floats[MultiState::kDetune]);
    UpdateGrainTiming(state);
}

void MultiGrainOscillator::UpdateGrainTiming(MultiState& state) const noexcept
{
    const int n = state.Streams();
    const double rate = GetSampleRate();
    const double density = state.floats[MultiState::kDensity];
    // Lowers the level as more grains overlap: four streams at density 1 get 0.5. Sparse settings
    // are capped, as one stream at density 0.1 would otherwise be boosted to about 3.2.
    const float gain = std::min(1.0f, 1.0f / std::sqrt(static_cast<float>(n) * state.floats[MultiState::kDensity]));
    for (int i = 0; i < n; ++i)
    {
        double length = rate * state.floats[MultiState::kGrainSize] / 1000.0;
        // At density 1 a new grain starts every half grain length, so two overlap: 100 ms at 48000
        // Hz is a length of 4800 and a period of 2400. Density 2 halves the period to 1200.
        double period = 0.5 * length / density;
        if (state.notePitchSet && state.rateCorrectionSet)
        {
            const double d = SpreadFactor(i, n) * state.floats[MultiState::kDetune];
            const double note = state.notePitch;
            const double correction = state.rateCorrection;
            // Limits the combined shift to four octaves either way before it becomes an exponent.
            // The newer branch of mode 2 uses the note and the correction separately and does not
            // go through this clamp.
            const double p = std::clamp(note + correction, -48.0, 48.0);
            switch (state.ints[MultiState::kPitchCompMode])
            {
            // The period follows the pitch: up an octave, 2400 becomes 1200. Format version 0 and
            // below puts note and rate correction together into the period; later versions let the
            // correction scale the length and the note alone scale the period. Merging the
            // branches would change how older presets sound.
            case 2:
                if (GetFormatVersion() <= 0)
                    period *= std::exp2(-(100.0 * p + d) / 1200.0);
                else
                {
                    length *= std::exp2(correction / 12.0);
                    period *= std::exp2(-(100.0 * note + d) / 1200.0);
                }
                break;
            // The length grows with the transposition while the period, already computed from the
            // unscaled length, stays. An octave up turns 4800 into 9600 at a period of 2400, so
            // four grains overlap instead of two.
            case 1:
                length *= std::exp2((100.0 * p + d) / 1200.0);
                break;
            default:
                break;
            }
        }
        MultiGrainEngine& engine = state.engine;
        engine.SetGrainPeriod(i, period, 0.0);
        engine.SetGrainLength(i, length, 0.0);
        engine.SetPeriodJitter(i, 0.0, state.floats[MultiState::kJitter]);
        engine.SetLengthJitter(i, 0.0, state.floats[MultiState::kDurationVariation]);
        // Staggers the streams within one period, after pitch correction. At full spread, four
        // streams with a period of 2400 start at 0, 600, 1200 and 1800.
        engine.SetTimeOffset(i, state.floats[MultiState::kTimeSpread] * i * period / n);
        engine.SetGain(i, gain);
    }
}

// ---- Rendering --------------------------------------------------------------------------------------------------

void MultiGrainOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    auto& state = static_cast<MultiState&>(base);
    Oscillator::InitVoiceState(state, context);
    // The pitch, and with it the grain timing, is set before the streams start playing, so the
    // first grains already have it.
    UpdatePitch(state, context, state.note + state.pitch, GetPitchOffset());
    for (int i = 0; i < state.Streams(); ++i)
        state.engine.SetPlaying(i, true);
}

void MultiGrainOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                       float pitchOffset)
{
    auto& state = static_cast<MultiState&>(base);
    const float reference = context.GetReferencePitch() * (1.0f / 440.0f);
    const float pitch = state.pitch;
    // The voice's own pitch is taken out of the tracked part and added whole, so key tracking does
    // not scale it. With note 72, base note 60, pitch 0.5, tracking 0.5, no offset and a 440 Hz
    // reference, notePitch is 72.5 and the result is 0.5 + 12 * 0.5 = 6.5 semitones.
    float note = pitchOffset + pitch + 12.0f * std::log2(reference)
                 + (notePitch - (static_cast<float>(GetBaseNote()) + pitch)) * GetNoteTracking();
    // A reference pitch of 0 makes the logarithm infinite; such results fall back to 0, as
    // std::clamp would let a NaN pass.
    note = std::isfinite(note) ? std::clamp(note, -grain::kMaxSemitones, grain::kMaxSemitones) : 0.0f;
    const double rate = GetSampleRate();
    // The difference between file rate and output rate travels separately from the note, because
    // UpdateGrainTiming can apply the two to different quantities.
    SetNotePitch(state, note, static_cast<float>(rate > 0.0 ? grain::SemitonesOf(GetSampleFileRate() / rate) : 0.0));
}

std::uint32_t MultiGrainOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                           float* const* channels)
{
    auto& state = static_cast<MultiState&>(base);
    // Fetched again for each block, so a changed loop mode or region takes effect on a sounding
    // voice.
    const GrainRegion region = VoiceRegion(state.ints[MultiState::kLoopMode]);
    const int n = state.Streams();
    for (int i = 0; i < n; ++i)
        state.engine.SetRange(i, region.start, region.end);
    // Reports no frames and leaves the channels untouched.
    if (sample == nullptr || !state.engine.HasRing())
        return 0;
    state.engine.Process(channels, static_cast<int>(GetRenderChannelCount()), static_cast<int>(frames));
    const VoiceContext* voice = context.GetCurrentVoice();
    // Several voices may render in turn; the note id check keeps them from overwriting each
    // other's published positions. Process has already run, so these are the positions at the end
    // of the block.
    if (voice != nullptr && voice->GetNoteId() == watchedVoice.load(std::memory_order_relaxed))
    {
        for (int i = 0; i < n; ++i)
            publishedPositions[static_cast<std::size_t>(i)].store(state.engine.GetPosition(i), std::memory_order_relaxed);
        publishedCount.store(n, std::memory_order_relaxed);
        playPosition.store(state.engine.GetPosition(0), std::memory_order_relaxed);
    }
    return frames;
}
} // namespace vyr
