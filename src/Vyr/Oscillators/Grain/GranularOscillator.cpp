/*
 * Turns thirteen parameters into settings of one grain engine per voice. Registration fills a
 * shared id table once, and the constructor binds each id to a field of the voice state. A setter
 * clamps and stores its value, then pushes what depends on it into the engine. A voice is cloned
 * into a pool, takes its buffers in Prepare, and gets its sample, range and start position at its
 * first render. Pitch updates then retune the engine and recompute grain length and period, and
 * Render refreshes the play range before the engine writes its output.
 */
#include "Vyr/Oscillators/Grain/GranularOscillator.h"

#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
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
using GranularState = GranularOscillatorState;

// Shared by all oscillators of the process and written only by RegisterGranular; until that has
// run every id is 0.
GranularOscillator::ParameterIds granularIds;
std::once_flag granularRegistered;

// SetFloatValue indexes this table by field number, so the rows must keep the order of the state's
// Float enum. The ranges repeat those given in RegisterGranular; change both together.
constexpr std::array<grain::ValueLimits, GranularState::kFloatCount> kGranularFloatLimits{{
    {0.0f, 1.0f},     // Position
    {0.0f, 500.0f},   // PositionVariation
    {0.1f, 10.0f},    // Density
    {0.0f, 1.0f},     // Jitter
    {5.0f, 500.0f},   // GrainSize
    {0.0f, 10.0f},    // Speed
    {-1.0f, 1.0f},    // Direction
    {0.0f, 1200.0f},  // PitchVariation
    {0.0f, 1.0f},     // GrainSymmetry
    {0.0f, 1.0f},     // GrainFade
}};
// Rows follow the Int enum: loop mode, pitch correction, window. Pitch correction starts at 1, so
// a 0 is raised to 1.
constexpr std::array<grain::ValueLimits, GranularState::kIntCount> kGranularIntLimits{{{0, 2}, {1, 2}, {0, 3}}};


// Half a second is the longest GrainSize, 500 ms. The result is cut to whole frames: 22050 at
// 44100 Hz, 5512 at 11025 Hz.
int MaxGrainFrames(double rate) noexcept
{
    return static_cast<int>(0.5 * rate);
}

// Rounds the half second up as well, so an odd rate gets room for its last partial frame: 5513
// frames rather than 5512 at 11025 Hz.
std::size_t GrainFloats(int channels, double rate) noexcept
{
    return GrainEngine::GrainBufferFloats(std::max(MaxGrainFrames(rate), static_cast<int>(std::ceil(0.5 * rate))),
                                          channels);
}

// Sized for the highest ratio and no time offset. These must stay the arguments Prepare hands to
// the engine's Init, or the ring and the engine would disagree about its length.
std::size_t RingFloats(int channels, double rate, int maxBlock) noexcept
{
    return static_cast<std::size_t>(channels)
           * static_cast<std::size_t>(GrainEngine::RingLength(MaxGrainFrames(rate), grain::kMaxRatio, 0, maxBlock));
}

// Runs under the once flag. The defaults given here must equal those in the state's constructor,
// which does not read them from the descriptions.
void RegisterGranular()
{
    // The tables exist before any voice: no first render builds them.
    GranularOscillator::GetWindowTables();
    GrainEngine::InterpolationTable();
    using namespace grain;
    GranularOscillator::ParameterIds& id = granularIds;
    id.direction = AddFloat("Direction", "Direction", {-1.0f, 1.0f}, ParameterUnit::Generic, 1.0f);
    id.speed = AddCurve("Speed", "Speed", {0.0f, 10.0f}, ParameterUnit::Generic, 1.0f, 1.0f);
    id.grainSize = AddCurve("GrainSize", "Grain Size", {5.0f, 500.0f}, ParameterUnit::MilliSeconds, 100.0f, 100.0f);
    id.grainSymmetry = AddFloat("GrainSymmetry", "Grain Symmetry", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.5f);
    id.grainFade = AddFloat("GrainFade", "Grain Fade", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 1.0f);
    id.density = AddLog("Density", "Density", {0.1f, 10.0f}, ParameterUnit::Generic, 1.0f, 0.0f);
    id.jitter = AddFloat("Jitter", "Jitter", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
    id.position = AddFloat("Position", "Position", {0.0f, 1.0f}, ParameterUnit::PercentNormalized, 0.0f);
    id.positionVariation =
        AddFloat("PositionVariation", "Position Variation", {0.0f, 500.0f}, ParameterUnit::MilliSeconds, 0.0f);
    id.pitchVariation =
        AddCurve("PitchVariation", "Pitch Variation", {0.0f, 1200.0f}, ParameterUnit::Cents, 0.0f, 100.0f);
    id.loopMode = AddChoice("LoopMode", "Loop Mode", 0, 0, {"None", "Forward", "Forward-Backward"});
    // The two choices are the values 1 and 2, not 0 and 1, matching the limits table and the cases
    // in UpdateGrainTiming.
    id.pitchCompMode = AddChoice("PitchCompMode", "Pitch Correction", 2, 1, {"Grain size", "Period"});
    id.window = AddChoice("Window", "Window", 0, 0, {"Triangle", "Hanning", "Welch", "Squared"});
}

} // namespace

// ---- GranularState ------------------------------------------------------------------------------------------------------

GranularOscillatorState::GranularOscillatorState(Element* owner) noexcept : OscillatorState(owner)
{
    // Listed in enum order, not registration order: density 1, grain size 100 ms, speed 1,
    // direction 1, symmetry 0.5, fade 1, the rest 0.
    floats = {0.0f, 0.0f, 1.0f, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f};
    ints = {0, 2, 0};
}

// The engine, pool, buffers and pitch flags are left at their member defaults, so a copy never
// points into the buffers of the state it came from.
GranularOscillatorState::GranularOscillatorState(const GranularOscillatorState& other) noexcept
    : OscillatorState(other), floats(other.floats), ints(other.ints)
{
}

// The copy remembers the pool it was made in, because Prepare later takes the buffers from there.
// A failed clone is passed on as null.
ElementState* GranularOscillatorState::Clone(MemoryPool& memory) const
{
    GranularOscillatorState* copy = CloneIn(*this, memory);
    if (copy != nullptr)
        copy->pool = &memory;
    return copy;
}

void GranularOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    const int channels = std::max(GetOutputNumChannels(), 1);
    const double rate = sampleRate;
    // Dropped first, so a state without a pool or with a zero rate ends up with no buffers and
    // renders nothing.
    grainBuffer = ring = nullptr;
    if (pool != nullptr && rate > 0.0)
    {
        grainBuffer = TakeVoiceFloats(pool, GrainFloats(channels, rate));
        ring = TakeVoiceFloats(pool, RingFloats(channels, rate, static_cast<int>(maxBlockSize)));
        // Both buffers or neither: one alone would be of no use, and the engine is started with
        // the same pair that HasBuffers tests.
        if (grainBuffer == nullptr || ring == nullptr)
            grainBuffer = ring = nullptr;
    }
    auto* owner = static_cast<GranularOscillator*>(GetOwner());
    // Only a state with a pool draws a seed from the oscillator; the others take 1 and leave the
    // sequence of voice seeds untouched.
    const std::uint32_t seed = owner != nullptr && pool != nullptr ? owner->NextVoiceSeed() : 1u;
    engine.Init(grainBuffer, ring, MaxGrainFrames(rate), channels, channels, grain::kMaxRatio, rate, 0,
                static_cast<int>(maxBlockSize), seed);
    // Follows Init because the fades and the window table are written into the engine that Init
    // has just set up.
    if (owner != nullptr)
        owner->ApplyWindow(*this);
}

// The sample, its range and the start position are handed over here rather than in Prepare, which
// only deals with memory, rate and window.
void GranularOscillatorState::OnFirstRender(RenderContext&)
{
    if (auto* owner = static_cast<GranularOscillator*>(GetOwner()))
        owner->InitVoice(*this);
}

// ---- Registration -----------------------------------------------------------------------------------------------

void GranularOscillator::RegisterParameters()
{
    // Each constructor calls this too; later calls do nothing, and a concurrent one waits until
    // the first has finished. The base goes first, so its parameters are registered ahead of
    // these.
    std::call_once(granularRegistered,
                   []
                   {
                       SampleBasedOscillator::RegisterParameters();
                       RegisterGranular();
                   });
}

const GranularOscillator::ParameterIds& GranularOscillator::GetParameterIds() noexcept
{
    return granularIds;
}

// Built on the first call, which registration makes. The three tables take 768 KB and live on the
// heap until the process ends.
const GrainWindowTables& GranularOscillator::GetWindowTables() noexcept
{
    static const std::unique_ptr<const GrainWindowTables> tables = std::make_unique<GrainWindowTables>();
    return *tables;
}

GranularOscillator::GranularOscillator(const String& elementName)
    : GrainSampleOscillator("GranularOscillator", elementName)
{
    // Must come before the ids are read below, otherwise the first oscillator would bind all its
    // parameters to id 0.
    RegisterParameters();
    SetDisplayType("IRCAM Granular");
    SetStates(new GranularState(this), new GranularState(this));
    using Self = GranularOscillator;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const ParameterIds& id = granularIds;
    const auto addFloat = [&](ParameterId parameter, GranularState::Float field)
    {
        // One getter and setter pair serves all float parameters; the field number stored with
        // each description tells them which array entry is meant.
        infos.push_back(std::make_unique<ParameterInfo<float>>(parameter, this, &Self::GetFloatValue,
                                                               &Self::SetFloatValue, static_cast<std::uint16_t>(field)));
    };
    const auto addInt = [&](ParameterId parameter, GranularState::Int field)
    {
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
            parameter, this, &Self::GetIntValue, &Self::SetIntValue, static_cast<std::uint16_t>(field)));
    };
    addFloat(id.direction, GranularState::kDirection);
    addFloat(id.speed, GranularState::kSpeed);
    addFloat(id.grainSize, GranularState::kGrainSize);
    addFloat(id.grainSymmetry, GranularState::kGrainSymmetry);
    addFloat(id.grainFade, GranularState::kGrainFade);
    addFloat(id.density, GranularState::kDensity);
    addFloat(id.jitter, GranularState::kJitter);
    addFloat(id.position, GranularState::kPosition);
    addFloat(id.positionVariation, GranularState::kPositionVariation);
    addFloat(id.pitchVariation, GranularState::kPitchVariation);
    addInt(id.loopMode, GranularState::kLoopMode);
    addInt(id.pitchCompMode, GranularState::kPitchCompMode);
    addInt(id.window, GranularState::kWindow);
    AddParameterInfos(std::move(infos));
}

// Translates a generic id by its index into this oscillator's own id. The array order is the
// meaning of those indices and differs from registration order: index 2 is jitter, index 12 the
// window. An index of 13 or more returns the id unchanged.
ParameterId GranularOscillator::ResolveParameterId(ParameterId id) const
{
    const ParameterIds& p = granularIds;
    const ParameterId generic[] = {p.direction, p.grainSize,      p.jitter,         p.position, p.grainFade,
                                   p.pitchCompMode, p.loopMode,   p.speed,          p.density,  p.pitchVariation,
                                   p.positionVariation, p.grainSymmetry, p.window};
    const std::uint32_t index = Element::GetGenericIds().GetIndex(id);
    if (index < std::size(generic))
        return generic[index];
    return id;
}

// Has to cover what Clone and Prepare take from the voice's pool, hence the same two size
// functions. If Prepare ever takes more, this must grow with it, or a voice could be left without
// buffers.
std::size_t GranularOscillator::VoiceBytes(int channels, float sampleRate, int maxBlock) const
{
    constexpr std::size_t kSlack = 256;
    return sizeof(GranularState) + sizeof(float) * (GrainFloats(channels, sampleRate) + RingFloats(channels, sampleRate, maxBlock))
           + kSlack;
}

// ---- Setters ----------------------------------------------------------------------------------------------------

void GranularOscillator::SetFloatValue(GranularState* state, std::uint16_t field, float value)
{
    if (field >= GranularState::kFloatCount)
        return;
    const grain::ValueLimits limits = kGranularFloatLimits[field];
    // NaN needs its own test because std::clamp would let it through. A grain size of 800 is
    // stored as 500, a NaN as 5.
    state->floats[field] = std::isnan(value) ? limits.low : std::clamp(value, limits.low, limits.high);
    switch (field)
    {
    case GranularState::kDirection:
    case GranularState::kSpeed:
        // The speed depends on the file's sample rate, so without a sample only the value is
        // stored; InitVoice applies it when the voice starts.
        if (IsSampleLoaded())
            ApplySpeed(*state);
        break;
    case GranularState::kPosition:
        if (IsSampleLoaded())
            ApplyPosition(*state);
        break;
    case GranularState::kGrainSize:
    case GranularState::kDensity:
    case GranularState::kJitter:
        if (IsPrepared())
            UpdateGrainTiming(*state);
        break;
    case GranularState::kPositionVariation:
        if (IsPrepared())
            ApplyPositionJitter(*state);
        break;
    case GranularState::kPitchVariation:
        // Needs no guard: the engine gets the stored cents as they are, with no rate or sample
        // involved.
        state->engine.SetTranspositionJitter(state->floats[GranularState::kPitchVariation]);
        break;
    // Grain symmetry and grain fade land here; both only shape the window.
    default:
        if (IsPrepared())
            ApplyWindow(*state);
        break;
    }
}

void GranularOscillator::SetIntValue(GranularState* state, std::uint16_t field, std::int32_t value)
{
    if (field >= GranularState::kIntCount)
        return;
    const grain::ValueLimits limits = kGranularIntLimits[field];
    // A window value of 7 becomes 3. The limits are converted to integers so that the clamp
    // compares like with like.
    state->ints[field] = std::clamp(value, static_cast<std::int32_t>(limits.low), static_cast<std::int32_t>(limits.high));
    switch (field)
    {
    // Only the engine's mode and wrap start change here; the matching play range follows with the
    // next Render.
    case GranularState::kLoopMode:
        ApplyLoopMode(*state);
        break;
    case GranularState::kPitchCompMode:
        if (IsPrepared())
            UpdateGrainTiming(*state);
        break;
    default:
        if (IsPrepared())
            ApplyWindow(*state);
        break;
    }
}

// ---- Voice steps ------------------------------------------------------------------------------------------------

void GranularOscillator::ApplySpeed(GranularState& state) const noexcept
{
    // Converts the speed to file frames per output frame. A 44100 Hz file at 48000 Hz with
    // direction -1 and speed 2 gives -1.8375. Direction is a factor, not just a sign, so 0.5
    // halves the speed and 0 holds the position.
    const double rate = GetSampleRate();
    const double speed = rate > 0.0 ? static_cast<double>(state.floats[GranularState::kDirection]) * state.floats[GranularState::kSpeed]
                                          * GetSampleFileRate() / rate
                                    : 0.0;
    state.engine.SetSpeed(speed);
}

void GranularOscillator::ApplyPosition(GranularState& state) const noexcept
{
    // Position refers to the region without the loop, whatever the loop mode. Half a grain is
    // taken off (0.0005 is half a millisecond in seconds) so that the grain is centred on the
    // chosen point: in a region of 0 to 44100 at 44100 Hz, position 0.5 with 100 ms grains gives
    // 22050 - 2205 = 19845. Position 0 therefore lies half a grain before the start.
    const GrainRegion whole = GetRegion(false);
    state.engine.SetPosition(whole.start + (whole.end - whole.start) * state.floats[GranularState::kPosition]
                             - GetSampleFileRate() * state.floats[GranularState::kGrainSize] * 0.0005);
}

void GranularOscillator::ApplyPositionJitter(GranularState& state) const noexcept
{
    // Milliseconds to frames at the oscillator's rate: 10 ms is 480 at 48000 Hz.
    state.engine.SetPositionJitter(GetSampleRate() * 0.001 * state.floats[GranularState::kPositionVariation]);
}

void GranularOscillator::ApplyLoopMode(GranularState& state) const noexcept
{
    state.engine.SetLoopMode(state.ints[GranularState::kLoopMode]);
    // Back to 0 the wrap start stays as it was.
    if (state.ints[GranularState::kLoopMode] != 0)
        state.engine.SetWrapStart(GetWrapStart());
}

// Hands the voice everything that depends on the loaded sample. The final timing step works
// without a pitch as well; UpdatePitch repeats it once the note is known.
void GranularOscillator::InitVoice(GranularState& state) noexcept
{
    state.engine.SetSource(0, GetSampleFrames(), GetSampleFrameCount(), GetSampleChannels());
    const GrainRegion region = VoiceRegion(state.ints[GranularState::kLoopMode]);
    state.engine.SetRangeStart(region.start);
    state.engine.SetRangeEnd(region.end);
    state.engine.SetLoopMode(state.ints[GranularState::kLoopMode]);
    ApplySpeed(state);
    ApplyPosition(state);
    ApplyPositionJitter(state);
    state.engine.SetTranspositionJitter(state.floats[GranularState::kPitchVariation]);
    if (state.ints[GranularState::kLoopMode] != 0)
        state.engine.SetWrapStart(GetWrapStart());
    UpdateGrainTiming(state);
}

void GranularOscillator::UpdateGrainTiming(GranularState& state) const noexcept
{
    const double rate = GetSampleRate();
    const double density = state.floats[GranularState::kDensity];
    // At 48000 Hz, 100 ms is a length of 4800, and density 1 gives a period of 2400, so two grains
    // overlap. Density 4 gives 600 and eight overlapping grains. The limits keep density at 0.1 or
    // above, so the division never meets zero.
    double length = rate * state.floats[GranularState::kGrainSize] / 1000.0;
    double period = 0.5 * length / density;
    // Until UpdatePitch has stored both values, length and period stay uncorrected.
    if (state.notePitchSet && state.rateCorrectionSet)
    {
        const double note = state.notePitch;
        const double correction = state.rateCorrection;
        // Held to four octaves either way, so the factors taken from p stay between 1/16 and 16.
        const double p = std::clamp(note + correction, -48.0, 48.0);
        switch (state.ints[GranularState::kPitchCompMode])
        {
        case 2:
            // Format version 0 and below puts note and file rate correction together into the
            // period. Later versions let the period follow the note alone and the length the rate
            // correction: a note of +12 halves the period, and a file at twice the oscillator's
            // rate doubles the length.
            if (GetFormatVersion() <= 0)
                period *= std::exp2(-p / 12.0);
            else
            {
                length *= std::exp2(correction / 12.0);
                period *= std::exp2(-note / 12.0);
            }
            break;
        case 1:
            // The length grows with the transposition while the period stays: at p = 12, 4800
            // becomes 9600 and the onsets remain 2400 apart.
            length *= std::exp2(p / 12.0);
            break;
        default:
            break;
        }
    }
    state.engine.SetGrainLength(length);
    state.engine.SetGrainPeriod(period);
    state.engine.SetPeriodJitter(state.floats[GranularState::kJitter]);
    // Makes up for the overlap: density 4 gives a gain of 0.5, about -6 dB. Below density 1 the
    // cap holds it at 1, 0 dB, so sparse grains are not boosted.
    const float gain = std::min(1.0f, 1.0f / std::sqrt(state.floats[GranularState::kDensity]));
    state.engine.SetGain(20.0 * std::log10(static_cast<double>(gain)));
}

void GranularOscillator::ApplyWindow(GranularState& state) const noexcept
{
    // Symmetry splits the fade between the two ends: fade 1 with symmetry 0.25 gives 0.25 in and
    // 0.75 out. The floor of 0.01 keeps a short ramp at either end even when its share is zero.
    const double fade = state.floats[GranularState::kGrainFade];
    const double symmetry = state.floats[GranularState::kGrainSymmetry];
    state.engine.SetFadeIn(std::max(0.01, fade * symmetry));
    state.engine.SetFadeOut(std::max(0.01, fade * (1.0 - symmetry)));
    const float* table = GetWindowTables().Get(state.ints[GranularState::kWindow]);
    // One rising table serves both ends. For the triangle it is null, and the engine fades
    // linearly.
    state.engine.SetWindow(table, table, GrainWindowTables::kBits);
}

// ---- Rendering --------------------------------------------------------------------------------------------------

void GranularOscillator::InitVoiceState(OscillatorState& state, RenderContext& context)
{
    // The state's first render runs InitVoice; the pitch follows at once (the voice's pitch is dirty).
    Oscillator::InitVoiceState(state, context);
}

void GranularOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                     float pitchOffset)
{
    auto& state = static_cast<GranularState&>(base);
    const float reference = context.GetReferencePitch() * (1.0f / 440.0f);
    const float pitch = state.pitch;
    // Semitones from the sample's base note, with the key distance scaled by note tracking. With
    // base note 60, pitch 0, no offset, a 440 Hz reference and tracking 0.5, note 67 gives 3.5.
    float note = pitchOffset + pitch + 12.0f * std::log2(reference)
                 + (notePitch - (static_cast<float>(GetBaseNote()) + pitch)) * GetNoteTracking();
    // A reference pitch of 0 makes the logarithm infinite; such a result, or a NaN, plays
    // untransposed instead of reaching the engine.
    note = std::isfinite(note) ? std::clamp(note, -grain::kMaxSemitones, grain::kMaxSemitones) : 0.0f;
    state.notePitch = note;
    state.notePitchSet = true;
    const double rate = GetSampleRate();
    // Semitones that make up for the file's rate: a 44100 Hz file at 48000 Hz gives about -1.47.
    state.rateCorrection = static_cast<float>(rate > 0.0 ? grain::SemitonesOf(GetSampleFileRate() / rate) : 0.0);
    state.rateCorrectionSet = true;
    // Clamped again because the sum can leave the range even when the note is inside it; then
    // semitones become cents.
    state.engine.SetTransposition(std::clamp(state.rateCorrection + note, -grain::kMaxSemitones, grain::kMaxSemitones) * 100.0);
    // Has to come last, as it reads the note, the rate correction and their flags set above.
    UpdateGrainTiming(state);
}

std::uint32_t GranularOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                         float* const* channels)
{
    auto& state = static_cast<GranularState&>(base);
    // Every call: edited options and loop points apply from the next sub-block.
    const GrainRegion region = VoiceRegion(state.ints[GranularState::kLoopMode]);
    state.engine.SetRangeStart(region.start);
    state.engine.SetRangeEnd(region.end);
    // Zero tells the caller that nothing was written to the channels. The new range is already in
    // the engine by then.
    if (sample == nullptr || !state.HasBuffers())
        return 0;
    state.engine.Process(channels, static_cast<int>(GetRenderChannelCount()), static_cast<int>(frames));
    // Read after Process, so the published position is the one at the end of this block.
    PublishPlayPosition(context, state.engine.GetPosition());
    return frames;
}
} // namespace vyr
