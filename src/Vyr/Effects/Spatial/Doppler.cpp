/*
 * Renders a stereo source moving along a straight track past two ears, using four delay lines, one
 * for each pairing of emitter and ear. Setters mark the geometry dirty; ProcessBlock works in
 * short pieces, moves the source when the control mode is speed, turns changed geometry into new
 * delay and gain targets, and reads the lines while those values glide. The changing delays are
 * what bend the pitch. Prepare must have obtained line memory first, otherwise a block passes
 * unchanged. Parameters live in name and field tables that are matched by index, so their order
 * carries meaning.
 */
#include "Vyr/Effects/Spatial/Doppler.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>

namespace vyr
{
namespace
{
struct DoRow
{
    const char* name;
    const char* displayName;
    float minimum;
    float maximum;
    float defaultValue;
    ParameterUnit unit;
    /** Below 0: linear; else a logarithmic mapper with this offset. */
    float logOffset;
    const char* help;
};
// Row order is registration order: these rows fill doIds 0 to 8 and must agree with the start of
// kDoNames. The two widths begin at 0, where a logarithm has no value, hence their offset of 0.1;
// the distances start above 0 and need none.
constexpr DoRow kDoFloats[] = {
    {"ListeningDistance", "Distance", 0.1f, 10.0f, 1.0f, ParameterUnit::Meters, 0.0f,
     "Perpendicular distance from listener to the sound source track"},
    {"TrackLength", "Track Length", 1.0f, 100.0f, 50.0f, ParameterUnit::Meters, 0.0f,
     "Total length of the track along which the sound source moves"},
    {"SourceWidth", "Source Width", 0.0f, 1.0f, 0.3f, ParameterUnit::Meters, 0.1f,
     "Stereo width of the sound source (distance between L/R emitters)"},
    {"HeadWidth", "Head Width", 0.0f, 1.0f, 0.2f, ParameterUnit::Meters, 0.1f,
     "Distance between listener's ears (affects stereo imaging)"},
    {"HeadMicAngle", "Mic. Angle", 0.0f, 180.0f, 180.0f, ParameterUnit::Degrees, -1.0f,
     "Angular separation between left and right microphone orientations"},
    {"Directivity", "Directivity", 0.0f, 1.0f, 0.5f, ParameterUnit::PercentNormalized, -1.0f,
     "Microphone polar pattern (0=omni, 0.5=cardioid, 1=figure-8)"},
    {"Attenuation", "Attenuation", 0.0f, 1.0f, 1.0f, ParameterUnit::PercentNormalized, -1.0f,
     "Distance attenuation model (0=far-field, 0.5=line source, 1=point source)"},
    {"Position", "Position", -1.0f, 1.0f, 0.0f, ParameterUnit::PercentNormalized, -1.0f,
     "Position of sound source along track (-1=left, 0=center, 1=right)"},
    {"Mix", "Mix", 0.0f, 1.0f, 1.0f, ParameterUnit::PercentNormalized, -1.0f,
     "Blend between dry (unprocessed) and wet (processed) signal"},
};
// Registration order of all fourteen: the nine floats above in turn, then these (in their places).
constexpr std::size_t kDoCount = 14;
std::array<ParameterId, kDoCount> doIds{};
// Entry k names the id in doIds[k]. GetIdByName relies on that pairing, so a parameter added to
// the registration needs its name at the same index here.
constexpr const char* kDoNames[kDoCount] = {
    "ListeningDistance", "TrackLength", "SourceWidth",   "HeadWidth", "HeadMicAngle",
    "Directivity",       "Attenuation", "Position",      "Mix",       "MinLatency",
    "ControlMode",       "Direction",   "MaxPitchShift", "BounceMode"};
std::once_flag doRegistered;
// Filled at the end of the one-time registration and valid from then on.
std::unique_ptr<ElementTypeInfo> doRecord;

// Bound fields, in the constructor's order.
constexpr float DopplerState::*kDoFields[] = {
    &DopplerState::listeningDistance, &DopplerState::trackLength,  &DopplerState::sourceWidth,
    &DopplerState::headWidth,         &DopplerState::micAngle,     &DopplerState::directivity,
    &DopplerState::attenuation,       &DopplerState::position,     &DopplerState::mix,
    &DopplerState::direction,         &DopplerState::maxPitchShift};
// Runs parallel to kDoFields: the constructor binds the parameter named at index k to the field at
// index k, so reordering one table alone would connect a control to a different field.
constexpr const char* kDoFieldNames[] = {
    "ListeningDistance", "TrackLength", "SourceWidth", "HeadWidth", "HeadMicAngle", "Directivity",
    "Attenuation",       "Position",    "Mix",         "Direction", "MaxPitchShift"};
// Position comes first here, unlike in registration order. The entries are looked up by name, so
// the spelling must match kDoNames exactly; a mismatch would yield id 0.
constexpr const char* kDoGeneric[] = {"Position",      "ListeningDistance", "TrackLength", "SourceWidth",
                                      "HeadWidth",     "HeadMicAngle",      "Directivity", "Attenuation",
                                      "Mix",           "MinLatency",        "ControlMode", "Direction",
                                      "MaxPitchShift", "BounceMode"};
// LineDelay spells the same 340 out as a literal, so a change here has to be repeated there or the
// lines no longer match the delays computed.
constexpr float kDoSpeedOfSound = 340.0f;
/** 340 ln 2 / 1200: the speed whose first-order Doppler shift is one cent. */
constexpr float kDoCentSpeed = 0.1963917f;

// Registers straight away, so range, display name and mapper must be set on the description before
// the call.
ParameterId DoAdd(ParameterDescription<float>& description, const char* help)
{
    description.ownerType = "Doppler";
    description.helpText = help;
    return ParameterRegistry::Instance().Add(description);
}

// Gain of one path: the microphone's directional response times a distance loss. The emitter is at
// xe, the ear at e, c is the distance from the ear line to the track, and (ax, ay) is the
// microphone's axis.
float DoGain(float xe, float e, float ax, float ay, float c, float pattern, float distance, float reference,
             float attenuation) noexcept
{
    const float span = std::hypot(xe - e, c);
    // The dot product of the axis with the direction to the emitter, divided by the path length. A
    // zero length has no direction and counts as cosine 0.
    const float cosine = span > 0.0f ? (ax * (xe - e) - ay * c) / span : 0.0f;
    // Pattern 0 gives 1 for every direction, and 0.5 gives 0 at cosine -1. Above 0.5 the factor
    // can go negative, which inverts the path's polarity.
    const float factor = (1.0f - pattern) + pattern * cosine;
    // Ratios below 1 are held at 1, so coming nearer than the reference adds no boost. At ten
    // times the reference, attenuation 1 gives 0.1, 0.5 gives about 0.316 and 0 gives 1.
    const float r = reference > 0.0f ? distance / reference : 1.0f;
    return factor * std::pow(std::max(r, 1.0f), -attenuation);
}

// Adds one path to `out`; `read` and `ramp` are scratch for n floats each. The piece must already
// be written to the line, since a short delay reaches into it.
void DoReadPath(dsp::PhantomDelay& line, LinearRamp& delay, LinearRamp& gain, float* out, float* read,
                float* ramp, std::uint32_t n, float wet) noexcept
{
    const auto limit = static_cast<double>(line.GetMaxDelay());
    // A glide that ends inside the piece reads its rest at the target: the same path however blocks are cut.
    const std::uint32_t gliding =
        delay.IsRamping()
            ? std::min<std::uint32_t>(n, static_cast<std::uint32_t>(delay.GetLength() - delay.GetPosition()))
            : n;
    // Must be taken before Advance on the next line moves the ramp: d0 is the delay where the
    // piece starts, d1 where the glide stops. Both are held to what the line can store.
    const double d0 = std::clamp(static_cast<double>(delay.GetValue()), 0.0, limit);
    const double d1 = std::clamp(static_cast<double>(delay.Advance(static_cast<int>(gliding))), 0.0, limit);
    line.Read(read, gliding, d0, d1);
    if (gliding < n)
    {
        // Delays count from the piece's first sample: the rest starts `gliding` samples later.
        const double rest = d1 - static_cast<double>(gliding);
        // With 10 gliding samples and a final delay of 100, the rest is read at 90: the sample at
        // index 10 then comes from 90 samples before the piece, which is 100 before itself.
        line.Read(read + gliding, n - gliding, rest, rest);
    }
    // Comes once, after both reads, because they measure their delays from the same starting
    // point.
    line.Advance(n);
    if (gain.IsRamping())
    {
        // Render writes the gain for each sample and also moves the ramp on. A settled gain needs
        // neither and is folded into the wet factor below.
        gain.Render(ramp, n);
        VecMulInPlace(n, ramp, read);
        VecAddScaled(out, read, n, wet);
    }
    else
        VecAddScaled(out, read, n, gain.GetValue() * wet);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

DopplerState::DopplerState(const DopplerState& other) noexcept
    : ProcessingElementState(other), geometryDirty(other.geometryDirty),
      listeningDistance(other.listeningDistance), trackLength(other.trackLength),
      sourceWidth(other.sourceWidth), headWidth(other.headWidth), position(other.position), mix(other.mix),
      micAngle(other.micAngle), directivity(other.directivity), attenuation(other.attenuation),
      minLatency(other.minLatency), controlMode(other.controlMode), direction(other.direction),
      maxPitchShift(other.maxPitchShift), currentPosition(other.currentPosition),
      positionChanged(other.positionChanged), bounce(other.bounce), directionSign(other.directionSign)
{
    // The ramps are taken over so the copy starts from the same delays and gains. The lines are
    // left out because they point into the other state's memory; the copy needs its own Prepare
    // before it can render.
    for (auto [to, from] : {std::pair{&leftEar, &other.leftEar}, std::pair{&rightEar, &other.rightEar}})
    {
        to->leftGain = from->leftGain;
        to->rightGain = from->rightGain;
        to->leftDelay = from->leftDelay;
        to->rightDelay = from->rightDelay;
    }
}

ElementState* DopplerState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

std::uint64_t DopplerState::LineDelay(float sampleRate) noexcept
{
    // The farthest path the ranges allow: half of both widths (1 m) plus 100 m along the track, at
    // 10 m distance, about 101.49 m. At 48 kHz that is 14329 samples after rounding up, and 15353
    // with the margin. Widening a range in UpdateGeometry means widening it here, or long delays
    // get cut at the line's limit.
    const double longest = std::hypot(0.5 * (1.0 + 1.0) + 100.0 * 1.0, 10.0);
    return static_cast<std::uint64_t>(std::ceil(longest * (1.0 / 340.0) * sampleRate)) + 1024;
}

void DopplerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Cleared before anything can return, so a failed preparation makes ProcessBlock leave the
    // audio alone.
    ready = false;
    auto* owner = GetOwner();
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    // VoiceBytes applies the same minimum of 32; the two must agree for the reserved voice memory
    // to be enough.
    const std::uint64_t block = std::max<std::uint32_t>(maxBlockSize, 32);
    const std::uint64_t delay = LineDelay(sampleRate);
    const auto floats = static_cast<std::size_t>(dsp::PhantomDelay::FloatsFor(block, delay));
    // A single block serves all four lines, so there is no state in which some paths have memory
    // and others do not.
    float* room = memory.Take(4 * floats);
    if (room == nullptr)
        return;
    dsp::PhantomDelay* lines[] = {&leftEar.leftLine, &leftEar.rightLine, &rightEar.leftLine,
                                  &rightEar.rightLine};
    for (std::size_t k = 0; k < 4; ++k)
    {
        lines[k]->interpolation = 1;
        lines[k]->Attach(room + k * floats, block, delay);
    }
    // Must precede Reset, which clears the lines just when this flag is set.
    ready = true;
    Reset();
}

void DopplerState::Reset()
{
    if (ready)
        for (dsp::PhantomDelay* line :
             {&leftEar.leftLine, &leftEar.rightLine, &rightEar.leftLine, &rightEar.rightLine})
            line->Clear();
    // A reset puts the moving source back at the Position parameter and drops any pending jump, so
    // playback starts from the same place each time.
    currentPosition = position;
    positionChanged = false;
    directionSign = 1.0f;
    geometryDirty = true;
    // A piece length of 0 is raised to the shortest glide, 64 samples.
    UpdateGeometry(0);
}

// Computes target delays and gains for the four paths, to be reached over a glide based on the n
// samples of the coming piece. Parameters are held to their registered ranges first, which keeps c
// at 0.1 or more and every distance above zero.
void DopplerState::UpdateGeometry(std::uint32_t n) noexcept
{
    geometryDirty = false;
    const float fs = GetSampleRate();
    const float c = HeldInRange(listeningDistance, 0.1f, 10.0f);
    const float head = HeldInRange(headWidth, 0.0f, 1.0f);
    const float width = HeldInRange(sourceWidth, 0.0f, 1.0f);
    const float el = -head / 2.0f;
    const float er = head / 2.0f;
    // In speed mode the source is where UpdateMotion left it; otherwise the Position parameter
    // places it directly.
    const float p = HeldInRange(controlMode == 1 ? currentPosition : position, -1.0f, 1.0f);
    const float x = p * HeldInRange(trackLength, 1.0f, 100.0f);
    const float xl = x - width / 2.0f;
    const float xr = x + width / 2.0f;
    // The first letter is the emitter, the second the ear: dRL runs from the right emitter to the
    // left ear. The delays array keeps this order, and its indices 0 to 3 are used that way below.
    const float dLL = std::hypot(el - xl, c);
    const float dRL = std::hypot(el - xr, c);
    const float dLR = std::hypot(er - xl, c);
    const float dRR = std::hypot(er - xr, c);
    // Samples of delay per metre: about 141 at 48 kHz.
    const float perMetre = (1.0f / kDoSpeedOfSound) * fs;
    float delays[4] = {dLL * perMetre, dRL * perMetre, dLR * perMetre, dRR * perMetre};
    if (minLatency)
    {
        // Taking the shortest delay off all four keeps their differences, and with them the stereo
        // image: 150, 160, 155 and 165 become 0, 10, 5 and 15.
        const float least = *std::min_element(std::begin(delays), std::end(delays));
        for (float& d : delays)
            d -= least;
    }
    // A 32-sample piece gets a 64-sample glide, so during steady motion the next target arrives
    // before the last is reached and the delay keeps moving without a stop between pieces.
    const int length = static_cast<int>(std::clamp<std::uint32_t>(n, 64, 1024));
    const auto s = static_cast<float>(static_cast<double>(HeldInRange(micAngle, 0.0f, 180.0f)) *
                                      3.14159265358979323846 / 180.0);
    // Each microphone turns by half the angle. The left ear gets -ax and the right +ax, so they
    // mirror each other: at 180 degrees they point in opposite directions along the track, at 0
    // they share one axis.
    const float ax = std::sin(s / 2.0f);
    const float ay = std::cos(s / 2.0f);
    const float pattern = HeldInRange(directivity, 0.0f, 1.0f);
    const float loss = HeldInRange(attenuation, 0.0f, 1.0f);
    // The distance from an ear to the middle of the track serves as unity for the loss, so a
    // larger listening distance alone does not make the centre position quieter.
    const float reference = std::min(std::hypot(el, c), std::hypot(er, c));
    leftEar.leftDelay.SetTarget(length, delays[0]);
    leftEar.leftGain.SetTarget(length, DoGain(xl, el, -ax, ay, c, pattern, dLL, reference, loss));
    leftEar.rightDelay.SetTarget(length, delays[1]);
    leftEar.rightGain.SetTarget(length, DoGain(xr, el, -ax, ay, c, pattern, dRL, reference, loss));
    rightEar.leftDelay.SetTarget(length, delays[2]);
    rightEar.leftGain.SetTarget(length, DoGain(xl, er, ax, ay, c, pattern, dLR, reference, loss));
    rightEar.rightDelay.SetTarget(length, delays[3]);
    rightEar.rightGain.SetTarget(length, DoGain(xr, er, ax, ay, c, pattern, dRR, reference, loss));
}

// Moves the source by n samples' worth of travel. It is called in speed mode alone, ahead of
// UpdateGeometry, which picks up the new position through geometryDirty.
void DopplerState::UpdateMotion(std::uint32_t n) noexcept
{
    // An edited Position acts as a jump, and the motion carries on from there. This is handled
    // before the speed test so that it also works while the source stands still.
    if (positionChanged)
    {
        currentPosition = position;
        positionChanged = false;
        geometryDirty = true;
    }
    const float speed = HeldInRange(direction, -1.0f, 1.0f);
    if (speed == 0.0f)
        return;
    const float c = HeldInRange(listeningDistance, 0.1f, 10.0f);
    const float half = HeldInRange(trackLength, 1.0f, 100.0f) / 2.0f;
    // Share of the source's speed that points along the line of sight at the track's end, seen
    // from the middle: 25 m by 1 m gives 0.9992. The held ranges keep it above roughly 0.049; the
    // floor guards the division below.
    const float q = std::max(half / std::sqrt(half * half + c * c), 0.000001f);
    // For 32 samples at 48 kHz, 100 cents, full direction and the track above, the step is 32 *
    // 0.1963917 * 100 / (48000 * 25 * 0.9992), about 0.00052. The signs of direction and
    // directionSign together decide which way it goes.
    const float step = static_cast<float>(n) * kDoCentSpeed * HeldInRange(maxPitchShift, 0.0f, 1200.0f) *
                       speed * directionSign / (GetSampleRate() * half * q);
    currentPosition += step;
    if (bounce)
    {
        if (currentPosition < -1.0f)
        {
            // Reflects the overshoot instead of discarding it: -1.02 becomes -0.98, and the
            // flipped sign sends later steps back. The other end mirrors this, 1.02 becoming 0.98.
            currentPosition = -2.0f - currentPosition;
            directionSign = -directionSign;
        }
        else if (currentPosition > 1.0f)
        {
            currentPosition = 2.0f - currentPosition;
            directionSign = -directionSign;
        }
        // A very large step can land beyond the opposite end even after reflection: 3.5 turns into
        // -1.5 and is then held at -1.
        currentPosition = std::clamp(currentPosition, -1.0f, 1.0f);
    }
    else
        currentPosition = std::clamp(currentPosition, -1.0f, 1.0f);
    // Set for any non-zero speed, even when the source is resting against an end with bounce off.
    geometryDirty = true;
}

void DopplerState::ProcessBlock(RenderContext& context, float* const* channels, std::uint32_t frames,
                                std::uint32_t channelCount)
{
    // Anything but a two-channel bus passes untouched, as does a state whose lines were not set
    // up.
    if (channelCount != 2 || !ready || frames == 0)
        return;
    MemoryPool& pool = context.GetScratchPool();
    // Created before the two arrays are allocated, so both are given back when the function
    // returns by any route.
    MemoryPool::ScopedPosition scratch(pool);
    float* read = pool.AllocateArray<float>(kPiece);
    float* ramp = pool.AllocateArray<float>(kPiece);
    if (read == nullptr || ramp == nullptr)
        return;
    // Pieces of a sub-block at most, as the motion and the paths' glides are stepped: a whole block handed
    // over at once moves as its sub-blocks would.
    for (std::uint32_t offset = 0; offset < frames; offset += kPiece)
    {
        const std::uint32_t n = std::min(kPiece, frames - offset);
        // The order matters: motion raises geometryDirty, and the geometry must be current before
        // the paths are read.
        if (controlMode == 1)
            UpdateMotion(n);
        if (geometryDirty)
            UpdateGeometry(n);
        float* left = channels[0] + offset;
        float* right = channels[1] + offset;
        // All four lines take their input before any output is mixed, because the output
        // overwrites the same channels. Otherwise the right ear would hear the left channel after
        // the left ear's mix had replaced it.
        leftEar.leftLine.Write(left, n);
        rightEar.leftLine.Write(left, n);
        leftEar.rightLine.Write(right, n);
        rightEar.rightLine.Write(right, n);
        const float blend = HeldInRange(mix, 0.0f, 1.0f);
        // Square roots keep the summed power of dry and wet constant: a mix of 0.5 gives about
        // 0.707 for each.
        const float dry = std::sqrt(1.0f - blend);
        const float wet = std::sqrt(blend);
        for (std::size_t k = 0; k < 2; ++k)
        {
            DopplerEar& ear = k == 0 ? leftEar : rightEar;
            float* out = k == 0 ? left : right;
            // The dry scaling replaces the channel's content, so it has to come before the two
            // paths add to it. The paths run even at mix 0, which keeps their lines and glides
            // moving for when the mix rises.
            VecScaleInPlace(n, out, dry);
            DoReadPath(ear.leftLine, ear.leftDelay, ear.leftGain, out, read, ramp, n, wet);
            DoReadPath(ear.rightLine, ear.rightDelay, ear.rightGain, out, read, ramp, n, wet);
        }
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Doppler::RegisterParameters()
{
    std::call_once(
        doRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            // Counts through doIds in the order of the registrations below, which must follow
            // kDoNames entry by entry.
            std::size_t next = 0;
            for (const DoRow& row : kDoFloats)
            {
                ParameterDescription<float> description(row.name, ParameterRange{row.minimum, row.maximum},
                                                        row.unit, nullptr, row.defaultValue);
                description.displayName = row.displayName;
                if (row.logOffset >= 0.0f)
                    description.SetLogMapper({row.minimum, row.maximum}, row.logOffset);
                doIds[next++] = DoAdd(description, row.help);
            }
            ParameterDescription<bool> latency("MinLatency", true);
            latency.ownerType = "Doppler";
            latency.helpText = "Minimize overall delay by subtracting the shortest delay time";
            doIds[next++] = ParameterRegistry::Instance().Add(latency);
            // Value 0 is "position" and 1 is "speed". The rendering code compares with 1 directly,
            // so the numbers must stay tied to these entries.
            ParameterDescription<std::int32_t> mode("ControlMode", 0, IntParameterRange{0, 1});
            mode.displayName = "Control Mode";
            mode.ownerType = "Doppler";
            mode.helpText = "Control mode: Position (manual) or Velocity (automatic motion)";
            const char* const modes[] = {"position", "speed"};
            MakeEnumEntries(mode, modes, 2);
            doIds[next++] = ParameterRegistry::Instance().Add(mode);
            ParameterDescription<float> direction("Direction", ParameterRange{-1.0f, 1.0f},
                                                  ParameterUnit::PercentNormalized, nullptr, 0.0f);
            doIds[next++] = DoAdd(direction, "Movement direction and speed (-1=left, 0=stop, +1=right)");
            ParameterDescription<float> shift("MaxPitchShift", ParameterRange{0.0f, 1200.0f},
                                              ParameterUnit::Cents, nullptr, 100.0f);
            shift.displayName = "Max Pitch Shift";
            doIds[next++] = DoAdd(shift, "Maximum Doppler pitch shift when moving at full speed");
            ParameterDescription<bool> bounce("BounceMode", true);
            bounce.displayName = "Bounce";
            bounce.ownerType = "Doppler";
            bounce.helpText = "Bounce at track edges (ping-pong) instead of stopping";
            doIds[next++] = ParameterRegistry::Instance().Add(bounce);
            doRecord = std::make_unique<ElementTypeInfo>(
                String("Doppler"), String("Doppler"),
                [](const String& name) { return std::make_shared<Doppler>(name); }, ElementKind::Effect,
                static_cast<std::int32_t>(EffectCategory::Miscellaneous), false);
        });
}

const ElementTypeInfo& Doppler::GetTypeRecord()
{
    // Ensures the record exists before it is dereferenced, whether or not an instance has been
    // created yet.
    RegisterParameters();
    return *doRecord;
}

ParameterId Doppler::GetParameterIdByIndex(std::size_t index) noexcept
{
    // An index past the end returns the last id, BounceMode, rather than reading outside the
    // array.
    return doIds[std::min(index, kDoCount - 1)];
}
std::size_t Doppler::GetParameterCount() noexcept
{
    return kDoCount;
}
ParameterId Doppler::GetIdByName(const char* name) noexcept
{
    // Compares text, not pointers, so any string with the same characters matches. `name` must not
    // be null; an unknown name gives 0, as does any name before registration.
    for (std::size_t k = 0; k < kDoCount; ++k)
        if (std::string_view(kDoNames[k]) == name)
            return doIds[k];
    return 0;
}

Doppler::Doppler(const String& elementName) : VoicePooledEffect("Doppler", elementName)
{
    // Must come first: the lookups by name below would otherwise all find 0.
    RegisterParameters();
    SetDisplayType("Doppler");
    SetStates(new DopplerState(this), new DopplerState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The same k selects the name and is handed to GetFloat and SetFloat as the field index, so
    // one pair of accessors serves every float.
    for (int k = 0; k < static_cast<int>(std::size(kDoFields)); ++k)
        infos.push_back(std::make_unique<ParameterInfo<float>>(GetIdByName(kDoFieldNames[k]), this,
                                                               &Doppler::GetFloat, &Doppler::SetFloat, k));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(GetIdByName("ControlMode"), this,
                                                                  &Doppler::GetMode, &Doppler::SetMode));
    // The trailing number is the k that GetBool and SetBool receive: 0 for MinLatency, 1 for
    // BounceMode.
    infos.push_back(std::make_unique<ParameterInfo<bool>>(GetIdByName("MinLatency"), this, &Doppler::GetBool,
                                                          &Doppler::SetBool, 0));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(GetIdByName("BounceMode"), this, &Doppler::GetBool,
                                                          &Doppler::SetBool, 1));
    AddParameterInfos(std::move(infos));
    std::vector<ParameterId> generic;
    for (const char* name : kDoGeneric)
        generic.push_back(GetIdByName(name));
    SetGenericIdTable(generic);
}

float Doppler::GetFloat(DopplerState* s, int k) const
{
    return s->*kDoFields[k];
}
void Doppler::SetFloat(DopplerState* s, int k, float v)
{
    // An unchanged value (the apply step writes one every block) leaves the paths' glides running, so that
    // the rendering does not depend on how the host cuts its blocks.
    float& field = s->*kDoFields[k];
    if (v == field)
        return;
    // The field's address tells Position apart from the other floats. The flag stays raised in
    // position mode, where UpdateMotion does not run.
    if (&field == &s->position)
        s->positionChanged = true;
    field = v;
    s->geometryDirty = true;
}
void Doppler::SetMode(DopplerState* s, std::int32_t v)
{
    if (v == s->controlMode)
        return;
    // On a change to speed mode the source starts at Position if that was edited since the last
    // jump or reset, and otherwise resumes from the place the motion last reached.
    s->controlMode = v;
    s->geometryDirty = true;
}
bool Doppler::GetBool(DopplerState* s, int k) const
{
    return k == 0 ? s->minLatency : s->bounce;
}
void Doppler::SetBool(DopplerState* s, int k, bool v)
{
    bool& field = k == 0 ? s->minLatency : s->bounce;
    // As with the floats, rewriting the same value must not raise the dirty flag, since that would
    // restart the glides.
    if (v == field)
        return;
    field = v;
    s->geometryDirty = true;
}

// Bytes for the same four lines that Prepare takes, plus 64 for slack. Line count, block minimum
// and LineDelay have to change in both places together.
std::size_t Doppler::VoiceBytes() const
{
    const std::uint64_t block = std::max<std::uint32_t>(GetMaxBlockSize(), 32);
    return 4 *
               static_cast<std::size_t>(
                   dsp::PhantomDelay::FloatsFor(block, DopplerState::LineDelay(GetSampleRate()))) *
               sizeof(float) +
           64;
}

std::int32_t Doppler::GetTailLength(RenderContext&)
{
    // The longest delay the lines are built for, margin included: 15353 samples at 48 kHz,
    // whatever the current geometry is.
    return static_cast<std::int32_t>(DopplerState::LineDelay(GetSampleRate()));
}

void Doppler::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<DopplerState&>(base);
    state.ProcessBlock(context, channels, frames, GetChannelCount());
    // Read after the block so that it includes the block's motion, and published just while
    // reportCounter is above zero. When several voices play, the one processed last leaves its
    // value.
    if (reportCounter.load() > 0)
        reportedPosition.exchange(state.currentPosition);
}
} // namespace vyr
