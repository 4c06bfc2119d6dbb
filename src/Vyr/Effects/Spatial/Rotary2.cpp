/*
 * Runs a rotating-speaker effect: the first one or two channels are summed to one signal,
 * saturated, split into a drum band and a horn band, and each band is written to a delay line that
 * both outputs read through moving reflection taps. Parameter tables tie names to registered ids
 * and to state fields; the element exposes them and hands rendering to the state. The state must
 * be prepared before it processes, because Prepare takes the memory and computes the first taps.
 * Rotor angles and taps are renewed once per control period of kChunk samples, and phase carries a
 * period across block borders. Box reverb is added last, over the whole block.
 */
#include "Vyr/Effects/Spatial/Rotary2.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Spatial/RotaryParameterRows.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
constexpr double kR2Pi = 3.14159265358979323846;
// Metres per second. DelayCompensation turns metres into samples with it: at 48 kHz one metre is
// 48000 / 340, about 141.2 samples.
constexpr double kR2SpeedOfSound = 340.0;
// Tap slots per channel in the drum tables. The second channel starts at this offset in both
// ComputeDrumTaps and Process, so the two places must keep the same stride.
constexpr std::size_t kR2DrumPaths = 6;

// The model parameter is the index here, so the rows have to stay in the order of kR2ModelLabels;
// moving one without the other would show one cabinet's name over another's geometry.
constexpr std::array<Rotary2Cabinet, kRotary2Models> kR2Cabinets = {{
    {"122", 0.655, 0.465, 0.175, 0.142},
    {"145", 0.7112, 0.5334, 0.175, 0.142},
    {"30", 0.66, 0.506, 0.175, 0.142},
    {"722", 0.7874, 0.5334, 0.175, 0.142},
    {"760", 0.7112, 0.5842, 0.175, 0.142},
    {"950", 0.9144, 0.5842, 0.175, 0.142},
    {"16", 0.5334, 0.3556, 0.175, 0.142},
}};

// The same bounds as the "MicDistance" row. Microphone placement, delay compensation and the
// directivity update share this range, so they work from one held distance.
constexpr ParameterRange kR2MicDistanceRange{0.1f, 2.0f};

// The position in a label list is the stored value. MoveRotors tests for 0 and 2 directly, so
// reordering these labels would change what a saved setting plays.
const char* const kR2SpeedLabels[] = {"Chorale", "Brake", "Tremolo"};
const char* const kR2ModelLabels[] = {"122", "145", "30", "722", "760", "950", "16"};
// Values 1 to 3 select filters[0] to filters[2] in Process and 0 selects no horn filter. "Horn B",
// value 2, also keeps the full band in the horn when the crossover is on.
const char* const kR2HornFilterLabels[] = {"Off", "Horn A", "Horn B", "Horn C"};
const char* const kR2DrumFilterLabels[] = {"Off", "Drum A"};
const char* const kR2DirectivityLabels[] = {"Horn",       "Omni", "Cardio",      "SoftCardio", "Unipolar",
                                            "DrumCardio", "Drum", "DrumCardio2", "DrumCardio3"};
const char* const kR2ReverbLabels[] = {"Open", "Closed"};

// Registration order.
constexpr RotaryParameterRow kR2Rows[] = {
    {"HornAccelerationTime", "Horn Acceleration Time", RotaryParameterKind::Float, 0.1f, 10.0f, 1.0f,
     ParameterUnit::Seconds, nullptr, 0, true},
    {"HornDecelerationTime", "Horn Deceleration Time", RotaryParameterKind::Float, 0.1f, 10.0f, 0.5f,
     ParameterUnit::Seconds, nullptr, 0, true},
    {"DrumAccelerationTime", "Drum Acceleration Time", RotaryParameterKind::Float, 0.1f, 10.0f, 6.28f,
     ParameterUnit::Seconds, nullptr, 0, true},
    {"DrumDecelerationTime", "Drum Deceleration Time", RotaryParameterKind::Float, 0.1f, 10.0f, 3.08f,
     ParameterUnit::Seconds, nullptr, 0, true},
    {"TremoloSpeed", "Tremolo", RotaryParameterKind::Float, 3.0f, 10.0f, 6.8f, ParameterUnit::Hertz, nullptr,
     0, false},
    {"ChoraleSpeed", "Chorale", RotaryParameterKind::Float, 0.1f, 3.0f, 0.8f, ParameterUnit::Hertz, nullptr,
     0, false},
    {"SpeedMode", "Speed Mode", RotaryParameterKind::Int, 0, 2, 2, ParameterUnit::Generic, kR2SpeedLabels, 3,
     false},
    {"Model", "Model", RotaryParameterKind::Int, 0, 6, 0, ParameterUnit::Generic, kR2ModelLabels, 7, true},
    {"MicDistance", "Mic Distance", RotaryParameterKind::Float, 0.1f, 2.0f, 1.0f, ParameterUnit::Generic,
     nullptr, 0, false, 0.0f, true},
    {"MicAngle", "Mic Width", RotaryParameterKind::Float, -180.0f, 180.0f, 90.0f, ParameterUnit::Generic,
     nullptr, 0, false},
    {"AngleSkew", "Angle", RotaryParameterKind::Float, -1.0f, 1.0f, 0.0f, ParameterUnit::PercentNormalized,
     nullptr, 0, false},
    {"DistanceSkew", "Skew", RotaryParameterKind::Float, -1.0f, 1.0f, 0.0f, ParameterUnit::PercentNormalized,
     nullptr, 0, false},
    {"Drive", "Drive", RotaryParameterKind::Float, 0.0f, 1.0f, 0.0f, ParameterUnit::PercentNormalized,
     nullptr, 0, false},
    {"Order", "Order", RotaryParameterKind::Int, 0, 3, 2, ParameterUnit::Generic, nullptr, 0, false},
    {"Reflection", "Reflection", RotaryParameterKind::Float, 0.0f, 1.0f, 0.9f,
     ParameterUnit::PercentNormalized, nullptr, 0, false},
    {"HornFilter", "HornFilter", RotaryParameterKind::Int, 0, 3, 3, ParameterUnit::Generic,
     kR2HornFilterLabels, 4, true},
    {"DrumFilter", "DrumFilter", RotaryParameterKind::Int, 0, 1, 1, ParameterUnit::Generic,
     kR2DrumFilterLabels, 2, true},
    {"DrumVolume", "Drum Vol.", RotaryParameterKind::Float, 0.0f, 1.0f, 1.0f, ParameterUnit::LinearGain,
     nullptr, 0, false},
    {"HornVolume", "Horn Vol.", RotaryParameterKind::Float, 0.0f, 1.0f, 1.0f, ParameterUnit::LinearGain,
     nullptr, 0, false},
    {"OutputGain", "Output Gain", RotaryParameterKind::Float, 0.0f, 4.0f, 1.0f, ParameterUnit::LinearGain,
     nullptr, 0, false},
    {"Radius", "Radius", RotaryParameterKind::Float, 0.0f, 1.0f, 1.0f, ParameterUnit::PercentNormalized,
     nullptr, 0, false},
    {"EnableCrossover", "Enable Crossover", RotaryParameterKind::Bool, 0, 1, 1, ParameterUnit::Generic,
     nullptr, 0, false},
    {"DrumHP", "Drum HP", RotaryParameterKind::Bool, 0, 1, 1, ParameterUnit::Generic, nullptr, 0, false},
    {"HornDirectivity", "HornDirectivity", RotaryParameterKind::Int, 0, 6, 0, ParameterUnit::Generic,
     kR2DirectivityLabels, 9, true},
    {"DrumDirectivity", "DrumDirectivity", RotaryParameterKind::Int, 0, 8, 5, ParameterUnit::Generic,
     kR2DirectivityLabels, 9, true},
    {"ReverbType", "ReverbType", RotaryParameterKind::Int, 0, 1, 0, ParameterUnit::Generic, kR2ReverbLabels,
     2, true},
    {"DelayCompensation", "Delay Compensation", RotaryParameterKind::Bool, 0, 1, 1, ParameterUnit::Generic,
     nullptr, 0, false},
    {"HornLengthMod", "Horn Length Mod", RotaryParameterKind::Float, 0.0f, 1.0f, 1.0f,
     ParameterUnit::PercentNormalized, nullptr, 0, false},
    {"BoxReverb", "Box Reverb", RotaryParameterKind::Bool, 0, 1, 1, ParameterUnit::Generic, nullptr, 0,
     false},
    {"ReverbGain", "Reverb Gain", RotaryParameterKind::Float, 0.0f, 1.0f, 0.3f,
     ParameterUnit::PercentNormalized, nullptr, 0, false},
    {"EnableSaturation", "Enable Saturation", RotaryParameterKind::Bool, 0, 1, 1, ParameterUnit::Generic,
     nullptr, 0, false},
    {"SphericalDamp", "SphericalDamp", RotaryParameterKind::Float, 0.0f, 1.0f, 1.0f,
     ParameterUnit::PercentNormalized, nullptr, 0, false},
    {"EnablePreemphasis", "Enable preemphasis", RotaryParameterKind::Bool, 0, 1, 1, ParameterUnit::Generic,
     nullptr, 0, false},
    {"PreemphasisDepth", "Preemphasis Depth", RotaryParameterKind::Float, 0.0f, 1.0f, 0.5f,
     ParameterUnit::PercentNormalized, nullptr, 0, false},
};
// Sizes R2RowIds and bounds the registration loop, so a row added to the table gets its id slot
// without further edits.
constexpr std::size_t kR2RowCount = std::size(kR2Rows);

// Parallel to kR2Rows: slot k holds the id of row k. The slots are zero until RegisterParameters
// has run.
std::array<ParameterId, kR2RowCount> R2RowIds{};
// Guards the filling of R2RowIds. Constructors on several threads may race to register; one does
// the work and the others wait until the ids are in place.
std::once_flag R2RotaryRegistered;

/** The id of the row named `name` (the table is small; only the constructor and the getters ask). */
ParameterId R2IdOf(const char* name) noexcept
{
    // Compares by content through string_view, not by pointer, so a name literal from another
    // table finds its row.
    for (std::size_t k = 0; k < kR2RowCount; ++k)
        if (std::string_view(kR2Rows[k].name) == name)
            return R2RowIds[k];
    // An unknown name yields the null id instead of an error. A typing slip in a field table or in
    // the generic order would therefore bind to id 0 without notice at compile time.
    return 0;
}

// Fields bound to the parameters, in the constructor's binding order.
struct R2FloatField
{
    const char* name;
    // A pointer to member, so one getter and one setter can serve every float parameter on
    // whichever state they are given.
    float Rotary2State::*field;
};
struct R2IntField
{
    const char* name;
    std::int32_t Rotary2State::*field;
};
struct R2BoolField
{
    const char* name;
    bool Rotary2State::*field;
};
// The index in this table is the k that the constructor stores with the parameter and that
// GetFloat and SetFloat receive. Rows are matched by name, so this order may differ from kR2Rows,
// but the row must be of kind Float.
constexpr R2FloatField kR2FloatFields[] = {
    {"TremoloSpeed", &Rotary2State::tremoloSpeed},
    {"ChoraleSpeed", &Rotary2State::choraleSpeed},
    {"HornAccelerationTime", &Rotary2State::hornAccelerationTime},
    {"HornDecelerationTime", &Rotary2State::hornDecelerationTime},
    {"DrumAccelerationTime", &Rotary2State::drumAccelerationTime},
    {"DrumDecelerationTime", &Rotary2State::drumDecelerationTime},
    {"MicDistance", &Rotary2State::micDistance},
    {"MicAngle", &Rotary2State::micAngle},
    {"Drive", &Rotary2State::drive},
    {"Reflection", &Rotary2State::reflection},
    {"DrumVolume", &Rotary2State::drumVolume},
    {"HornVolume", &Rotary2State::hornVolume},
    {"OutputGain", &Rotary2State::outputGain},
    {"Radius", &Rotary2State::radius},
    {"PreemphasisDepth", &Rotary2State::preemphasisDepth},
    {"AngleSkew", &Rotary2State::angleSkew},
    {"DistanceSkew", &Rotary2State::distanceSkew},
    {"ReverbGain", &Rotary2State::reverbGain},
    {"HornLengthMod", &Rotary2State::hornLengthMod},
    {"SphericalDamp", &Rotary2State::sphericalDamp},
};
// Indexed by its own k, counted from zero apart from the float and bool tables. An entry placed in
// the wrong table would not compile, as the member pointer's type would not fit.
constexpr R2IntField kR2IntFields[] = {
    {"SpeedMode", &Rotary2State::speedMode},
    {"Order", &Rotary2State::order},
    {"Model", &Rotary2State::model},
    {"HornFilter", &Rotary2State::hornFilter},
    {"DrumFilter", &Rotary2State::drumFilter},
    {"HornDirectivity", &Rotary2State::hornDirectivity},
    {"DrumDirectivity", &Rotary2State::drumDirectivity},
    {"ReverbType", &Rotary2State::reverbType},
};
constexpr R2BoolField kR2BoolFields[] = {
    {"BoxReverb", &Rotary2State::boxReverb},
    {"EnableCrossover", &Rotary2State::enableCrossover},
    {"DrumHP", &Rotary2State::drumHP},
    {"DelayCompensation", &Rotary2State::delayCompensation},
    {"EnableSaturation", &Rotary2State::enableSaturation},
    {"EnablePreemphasis", &Rotary2State::enablePreemphasis},
};

/** The order generic ids reach. */
constexpr const char* kR2GenericOrder[] = {"SpeedMode",
                                           "ChoraleSpeed",
                                           "TremoloSpeed",
                                           "HornAccelerationTime",
                                           "HornDecelerationTime",
                                           "DrumAccelerationTime",
                                           "DrumDecelerationTime",
                                           "Drive",
                                           "MicAngle",
                                           "MicDistance",
                                           "AngleSkew",
                                           "DistanceSkew",
                                           "Order",
                                           "Reflection",
                                           "HornFilter",
                                           "DrumFilter",
                                           "HornVolume",
                                           "DrumVolume",
                                           "OutputGain",
                                           "Model",
                                           "Radius",
                                           "DrumHP",
                                           "EnableCrossover",
                                           "HornDirectivity",
                                           "DrumDirectivity",
                                           "DelayCompensation",
                                           "BoxReverb",
                                           "ReverbGain",
                                           "ReverbType",
                                           "HornLengthMod",
                                           "SphericalDamp",
                                           "PreemphasisDepth",
                                           "EnablePreemphasis",
                                           "EnableSaturation"};

/** The saturator's curve, f(u) = tanh(u / (1 - tanh(u / 2))). */
double R2Saturate(double u) noexcept
{
    // Lopsided on purpose of the inner term: the divisor shrinks for positive u and grows toward 2
    // for negative u. f(1) is about 0.953 while f(-1) is about -0.594. For large positive u the
    // divisor may round to zero; the quotient is then infinite and the outer tanh gives 1.
    return std::tanh(u / (1.0 - std::tanh(0.5 * u)));
}

/** One chunk of a rotor's speed law: the slewed speed moves toward `target` by at most `rising` when it must
    grow and `falling` when it must shrink; the smoothed speed follows it by the coefficient q. */
void R2Slew(RotorMotion& rotor, float target, float rising, float falling, float q) noexcept
{
    // A signed difference, so "grow" means toward positive numbers. For the drum, whose speed is
    // negative, speeding up is a falling step.
    const float e = target - rotor.slewed;
    // Limiting the step by e itself lets the speed land on the target exactly instead of swinging
    // around it.
    const float step = e >= 0.0f ? std::min(rising, e) : std::max(-falling, e);
    rotor.slewed += step;
    // Uses the slewed speed already moved in this chunk. The gap between the two speeds shrinks by
    // the factor q, which rounds the corners of the straight ramp.
    rotor.smoothed = rotor.slewed + (rotor.smoothed - rotor.slewed) * q;
}

// Rotates the direction in the x-z plane by `angle` radians; the sign of the angle sets the sense
// of rotation, which is how horn and drum turn opposite ways.
void R2Turn(RotaryVector& d, double angle) noexcept
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double x = d.x * c - d.z * s;
    const double z = d.z * c + d.x * s;
    const double length = std::hypot(x, z);
    // Scaling back to unit length stops rounding errors from building up over many small turns. A
    // zero or non-finite length leaves the old direction in place, so one bad angle cannot spoil
    // the rotor for good.
    if (length > 0.0 && std::isfinite(length))
        d = {x / length, 0.0, z / length};
}

float R2EmphasisDepth(const Rotary2State& s) noexcept
{
    return HeldInRange(s.preemphasisDepth, 0.0f, 1.0f);
}

/** A high shelf of `gainDb` at 3.1 kHz (A = 10^(gain / 40), the designer taking half of that). */
BiquadCoefficients R2Shelf(float sampleRate, double gainDb) noexcept
{
    BiquadDesign design;
    DesignHighShelf(design, sampleRate, 3100.0, 0.5 * gainDb, 1.0);
    return design.ToCoefficients();
}

/** The one-second horn line and the half-second drum line. */
std::uint64_t R2HornDelay(float sampleRate) noexcept
{
    // One second of samples. Prepare and MemoryBytes both take the length from here, which keeps
    // the memory asked for and the memory counted equal.
    return static_cast<std::uint64_t>(sampleRate);
}
std::uint64_t R2DrumDelay(float sampleRate) noexcept
{
    return static_cast<std::uint64_t>(sampleRate) / 2;
}
} // namespace

const Rotary2Cabinet& Rotary2CabinetModel(std::int32_t model) noexcept
{
    // Out-of-range models are held to the first or last cabinet, so the index is valid even if the
    // field holds an unexpected value.
    return kR2Cabinets[static_cast<std::size_t>(std::clamp(model, 0, kRotary2Models - 1))];
}

// ---- State ------------------------------------------------------------------------------------------------

Rotary2State::Rotary2State(const Rotary2State& other) noexcept
    : ProcessingElementState(other), tremoloSpeed(other.tremoloSpeed), choraleSpeed(other.choraleSpeed),
      hornAccelerationTime(other.hornAccelerationTime), hornDecelerationTime(other.hornDecelerationTime),
      drumAccelerationTime(other.drumAccelerationTime), drumDecelerationTime(other.drumDecelerationTime),
      speedMode(other.speedMode), micDistance(other.micDistance), micAngle(other.micAngle),
      angleSkew(other.angleSkew), distanceSkew(other.distanceSkew), drive(other.drive), radius(other.radius),
      order(other.order), model(other.model), reflection(other.reflection), hornFilter(other.hornFilter),
      drumFilter(other.drumFilter), drumVolume(other.drumVolume), hornVolume(other.hornVolume),
      sphericalDamp(other.sphericalDamp), drumHP(other.drumHP), enableCrossover(other.enableCrossover),
      hornDirectivity(other.hornDirectivity), drumDirectivity(other.drumDirectivity),
      delayCompensation(other.delayCompensation), outputGain(other.outputGain),
      enableSaturation(other.enableSaturation), enablePreemphasis(other.enablePreemphasis),
      hornLengthMod(other.hornLengthMod), boxReverb(other.boxReverb), reverbGain(other.reverbGain),
      reverbType(other.reverbType), preemphasisDepth(other.preemphasisDepth), horn(other.horn),
      drum(other.drum), microphones(other.microphones), hornPattern(other.hornPattern),
      drumPattern(other.drumPattern), hornTaps(other.hornTaps), drumTaps(other.drumTaps),
      nextHornTaps(other.nextHornTaps), nextDrumTaps(other.nextDrumTaps), hornCount(other.hornCount),
      drumCount(other.drumCount), phase(other.phase), hornActive(other.hornActive),
      crossover(other.crossover), drumHighPass(other.drumHighPass), preemphasis(other.preemphasis),
      hornDeemphasis(other.hornDeemphasis), drumDeemphasis(other.drumDeemphasis), inputGain(other.inputGain),
      outputRamp(other.outputRamp)
{
}

// Copies settings, rotor positions, taps, filter states and gain ramps. The delay lines, rotor
// filters, reverb memory and the ready flag are not copied, so the clone passes audio through
// unchanged until its own Prepare succeeds.
ElementState* Rotary2State::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // Remembering the pool makes Prepare carve the clone's memory from it rather than create a
    // pool on the heap. CloneIn may give null, hence the test.
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

// Adds up what Prepare requests: two delay lines, the rotor filters' histories and the reverb.
// VoiceBytes reports the same sum for a voice, so a new allocation in Prepare needs its
// counterpart here or the last request may fail.
std::size_t Rotary2State::MemoryBytes(const RotaryRateData& data, float sampleRate) noexcept
{
    const std::uint64_t lines = dsp::PhantomDelay::FloatsFor(kLineMargin, R2HornDelay(sampleRate)) +
                                dsp::PhantomDelay::FloatsFor(kLineMargin, R2DrumDelay(sampleRate));
    // Room for the pool's rounding of each of the seven requests.
    return (static_cast<std::size_t>(lines) + data.FilterHistoryFloats()) * sizeof(float) +
           data.GetReverbKernel().GetVoiceBytes() + 16 * 64;
}

// Binds the state to the rate tables, takes its memory and computes the starting taps. A failed
// step returns early and leaves the state unready, which Process answers by leaving the audio as
// it came.
void Rotary2State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<Rotary2*>(GetOwner());
    // Cleared before anything else, so that an early return below cannot leave an older success
    // standing over memory that is no longer attached.
    ready = false;
    // The next Process call then opens a new control period, and StartPeriod fills the next taps
    // and their counts before they are read.
    phase = 0;
    // The prototype state holds values and takes no audio memory. The rate test is written as a
    // negated comparison so that it also turns away NaN.
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    data = owner->GetRateData();
    // The filter tables belong to one integer sample rate; with tables for another rate the state
    // stays unready instead of sounding wrong.
    if (data == nullptr || data->GetRate() != static_cast<std::int32_t>(sampleRate))
        return;
    MemoryPool* pool = voicePool;
    if (pool == nullptr)
    {
        // The live state, prepared off the audio thread: a pool of its own.
        ownPool = std::make_unique<MemoryPool>(MemoryBytes(*data, sampleRate));
        // Replacing ownPool frees the pool of an earlier Prepare together with the lines cut from
        // it. That is why the lines and filters are attached afresh below.
        pool = ownPool.get();
    }
    const auto hornFloats = dsp::PhantomDelay::FloatsFor(kLineMargin, R2HornDelay(sampleRate));
    const auto drumFloats = dsp::PhantomDelay::FloatsFor(kLineMargin, R2DrumDelay(sampleRate));
    float* hornMemory = pool->AllocateArray<float>(static_cast<std::size_t>(hornFloats));
    float* drumMemory = pool->AllocateArray<float>(static_cast<std::size_t>(drumFloats));
    if (hornMemory == nullptr || drumMemory == nullptr)
        return;
    hornLine.interpolation = 1;
    drumLine.interpolation = 1;
    // Margin and length must be the values given to FloatsFor above, since the line relies on the
    // block having been sized for them.
    hornLine.Attach(hornMemory, kLineMargin, R2HornDelay(sampleRate));
    drumLine.Attach(drumMemory, kLineMargin, R2DrumDelay(sampleRate));
    for (std::size_t k = 0; k < kRotaryFilterCount; ++k)
    {
        const RotaryFilterTable& table = data->GetFilter(k);
        // Two table lengths of history per filter. The filter share in MemoryBytes has to cover
        // this amount.
        float* history = pool->AllocateArray<float>(2 * table.reversed.size());
        if (history == nullptr)
            return;
        filters[k].Attach(table, table.gain, history);
    }
    if (!reverb.Prepare(data->GetReverbKernel(), *pool))
        return;
    const double compensation = DelayCompensation(sampleRate);
    // Filled as the "previous" taps, which gives the first period a point to glide from. The
    // returned counts can be dropped here because StartPeriod sets them before the taps are read.
    ComputeHornTaps(hornTaps.data(), compensation);
    ComputeDrumTaps(drumTaps.data(), compensation);
    // Cutoffs are passed as a fraction of the sample rate: at 48 kHz, 800 Hz is about 0.0167 and
    // the 12 Hz high-pass is 0.00025. A Q of 0.7071 gives the flat Butterworth response.
    crossover.SetCoefficients(MakeLowPassCoefficients(800.0 / sampleRate, 0.70710677));
    drumHighPass.SetCoefficients(MakeHighPassCoefficients(12.0 / sampleRate, 0.70710677));
    // Set last, when every piece of memory is attached.
    ready = true;
}

// Silences the stored sound and stops the rotors. Directions, microphones, taps and phase are
// kept, so rendering resumes within the same control period and the rotors spin up from rest.
void Rotary2State::Reset()
{
    // Before a successful Prepare the lines and filters may have no memory to clear.
    if (ready)
    {
        hornLine.Clear();
        drumLine.Clear();
        for (RotorFir& filter : filters)
            filter.Clear();
        reverb.Reset();
    }
    crossover.ResetState();
    drumHighPass.ResetState();
    preemphasis.ResetState();
    hornDeemphasis.ResetState();
    drumDeemphasis.ResetState();
    horn.smoothed = horn.slewed = 0.0f;
    drum.smoothed = drum.slewed = 0.0f;
}

void Rotary2State::PlaceMicrophones() noexcept
{
    const Rotary2Cabinet& cabinet = Rotary2CabinetModel(model);
    const double d = HeldInRange(micDistance, kR2MicDistanceRange.min, kR2MicDistanceRange.max);
    // Half the width in radians: 90 degrees times pi / 360 is pi / 4. A negative width swaps the
    // sides of the two microphones.
    const double half = HeldInRange(micAngle, -180.0f, 180.0f) * kR2Pi / 360.0;
    const double skew = HeldInRange(angleSkew, -1.0f, 1.0f);
    const double spread = HeldInRange(distanceSkew, -1.0f, 1.0f);
    // The skew shifts the pair's middle by the room left beside it. For a 90 degree width, a skew
    // of 1 moves the centre from 90 to 135 degrees, so the outer microphone ends exactly at 180.
    const double centre = kR2Pi / 2.0 + skew * (kR2Pi / 2.0 - half);
    const std::array<double, 2> angles = {std::clamp(centre - half, 0.0, kR2Pi),
                                          std::clamp(centre + half, 0.0, kR2Pi)};
    // The spread pushes the distances apart by two metres each way at full setting. A distance of
    // 1 with a spread of 0.25 gives 0.5 and 1.5; a spread of 0.5 already reaches the limits, 0.1
    // and 2.
    const std::array<double, 2> distances = {std::clamp(std::max(d - 2.0 * spread, 0.1), 0.1, 2.0),
                                             std::clamp(std::max(d + 2.0 * spread, 0.1), 0.1, 2.0)};
    const double front = -0.6 * cabinet.depth;
    for (std::size_t i = 0; i < 2; ++i)
    {
        RotaryVector& m = microphones[i];
        m.x = std::clamp(std::cos(angles[i]) * distances[i], -2.0, 2.0);
        m.y = 0.0;
        // The tiny minimum keeps a microphone just beyond the front plane when it stands fully to
        // the side and its sine is zero.
        m.z = std::clamp(front - std::max(std::sin(angles[i]) * distances[i], 1e-10), front - 2.0, front);
    }
}

// Finds the travel time, in samples, that can be taken off the paths. It reads the microphone
// positions, so within a block PlaceMicrophones has to run first.
double Rotary2State::DelayCompensation(float sampleRate) const noexcept
{
    if (!delayCompensation)
        return 0.0;
    const double d = HeldInRange(micDistance, kR2MicDistanceRange.min, kR2MicDistanceRange.max);
    // Takes the smallest of the set distance and the two microphones' real distances from the
    // origin, so that a skewed pair is governed by its nearer microphone.
    const double nearest =
        std::min({d,
                  std::sqrt(microphones[0].x * microphones[0].x + microphones[0].y * microphones[0].y +
                            microphones[0].z * microphones[0].z),
                  std::sqrt(microphones[1].x * microphones[1].x + microphones[1].y * microphones[1].y +
                            microphones[1].z * microphones[1].z)});
    // At 48 kHz and 1 m this is about 141.2 samples less kLineMargin. Where the margin is larger
    // than the travel time, the result is held at zero.
    return std::max(0.0, sampleRate / kR2SpeedOfSound * nearest - kLineMargin);
}

// Writes both channels' horn taps into one table, the second channel starting at kRotaryMaxPaths,
// for the horn's present direction. The caller provides room for both halves.
std::int32_t Rotary2State::ComputeHornTaps(RotaryTap* taps, double compensation) const noexcept
{
    const Rotary2Cabinet& cabinet = Rotary2CabinetModel(model);
    // Scales the swing of the source by the rotor's radius relative to the cabinet depth. At a
    // radius setting of 0 the factor is 0, and the source point no longer depends on the rotor's
    // angle.
    const double k = 2.0 * HeldInRange(radius, 0.0f, 1.0f) * cabinet.rotorRadius / cabinet.depth;
    const RotaryVector source{(horn.direction.x + 0.348) * k, 1.0 / 3.0, horn.direction.z * k};
    const RotaryVector centre{0.348, 1.0 / 3.0, 0.0};
    const RotaryVector box{cabinet.width, cabinet.hornBoxHeight, cabinet.depth};
    RotaryPathSettings settings;
    settings.sampleRate = GetSampleRate();
    settings.delayCompensation = compensation;
    settings.hornLengthMod = HeldInRange(hornLengthMod, 0.0f, 1.0f);
    settings.sphericalDamp = HeldInRange(sphericalDamp, 0.0f, 1.0f);
    settings.reflection = HeldInRange(reflection, 0.0f, 1.0f);
    settings.order = order;
    settings.directivity = &hornPattern;
    const std::int32_t first = ComputeReflectionTaps(source, microphones[0], centre, box, taps, settings);
    const std::int32_t second =
        ComputeReflectionTaps(source, microphones[1], centre, box, taps + kRotaryMaxPaths, settings);
    // One count serves both channels in ReadTaps, so the longer list decides.
    return std::max(first, second);
}

// Works like ComputeHornTaps with the drum's direction and pattern, a smaller swing, a box height
// of 0.3 for all cabinets, and fewer and weaker reflections.
std::int32_t Rotary2State::ComputeDrumTaps(RotaryTap* taps, double compensation) const noexcept
{
    const Rotary2Cabinet& cabinet = Rotary2CabinetModel(model);
    const double k = 0.98 * HeldInRange(radius, 0.0f, 1.0f) * cabinet.rotorRadius / cabinet.depth;
    const RotaryVector source{(drum.direction.x + 0.348) * k, 1.0 / 3.0, drum.direction.z * k};
    const RotaryVector centre{0.348, 1.0 / 3.0, 0.0};
    const RotaryVector box{cabinet.width, 0.3, cabinet.depth};
    RotaryPathSettings settings;
    settings.sampleRate = GetSampleRate();
    settings.delayCompensation = compensation;
    settings.hornLengthMod = HeldInRange(hornLengthMod, 0.0f, 1.0f);
    settings.sphericalDamp = HeldInRange(sphericalDamp, 0.0f, 1.0f);
    // The drum box reflects 0.46 times as much as the horn box: a setting of 0.9 becomes 0.414.
    settings.reflection = 0.46 * HeldInRange(reflection, 0.0f, 1.0f);
    // Held to the first order whatever the setting. Each channel has kR2DrumPaths slots, so
    // raising this cap means checking that stride and the table's size.
    settings.order = std::min(std::clamp(order, 0, kRotaryMaxOrder), 1);
    settings.directivity = &drumPattern;
    settings.isDrum = true;
    const std::int32_t first = ComputeReflectionTaps(source, microphones[0], centre, box, taps, settings);
    const std::int32_t second =
        ComputeReflectionTaps(source, microphones[1], centre, box, taps + kR2DrumPaths, settings);
    return std::max(first, second);
}

void Rotary2State::MoveRotors(float sampleRate, std::uint32_t n) noexcept
{
    const float trem = HeldInRange(tremoloSpeed, 3.0f, 10.0f);
    // Mode 2 takes the tremolo speed and mode 0 the chorale speed; other values act as a brake and
    // let the rotors run down to rest.
    const float target = speedMode == 2   ? trem
                         : speedMode == 0 ? HeldInRange(choraleSpeed, 0.1f, 3.0f)
                                          : 0.0f;
    const float chunkRate = sampleRate / static_cast<float>(n);
    const float k = chunkRate / 11.0f;
    // The smoothed speed closes two thirds of its gap to the slewed speed in 1/11 second, because
    // after k chunks q has multiplied to 1/3.
    const float q = k > 0.0f ? std::exp(-std::log(3.0f) / k) : 0.0f;
    // The times are those for a change of the full tremolo speed. With 32-sample chunks at 48 kHz
    // there are 1500 chunks a second, so 6.8 in 1 s is about 0.0045 per chunk; going from chorale
    // at 0.8 to 6.8 takes about 0.88 s.
    const auto step = [&](float seconds) { return trem / HeldInRange(seconds, 0.1f, 10.0f) / chunkRate; };
    // Acceleration and deceleration are passed in swapped places because the drum's speed is
    // negative: a falling value means that the drum speeds up.
    R2Slew(drum, -0.9f * target, step(drumDecelerationTime), step(drumAccelerationTime), q);
    R2Slew(horn, target, step(hornAccelerationTime), step(hornDecelerationTime), q);
}

// Opens a control period: moves the speeds first, then turns the rotors by the new speeds, then
// computes the taps that the period will glide toward.
void Rotary2State::StartPeriod(float sampleRate, double compensation, float hornGain) noexcept
{
    MoveRotors(sampleRate, kChunk);
    // Radians per chunk for one revolution per second. For 32 samples at 48 kHz that is about
    // 0.0042, so a horn at 6.8 turns about 0.028 radians in a period.
    const double turn = 2.0 * kR2Pi * kChunk / sampleRate;
    R2Turn(drum.direction, static_cast<double>(drum.smoothed) * turn);
    // Starting from a copy means that a slot left unwritten by the computation keeps its previous
    // tap and does not glide.
    nextDrumTaps = drumTaps;
    drumCount = ComputeDrumTaps(nextDrumTaps.data(), compensation);
    hornActive = hornGain > 0.0f;
    // The horn's speed has moved above even when it is silent; its angle and taps have not. Since
    // the flag is set here, a horn volume raised from zero takes effect at the next period.
    if (!hornActive)
        return;
    R2Turn(horn.direction, static_cast<double>(horn.smoothed) * turn);
    nextHornTaps = hornTaps;
    hornCount = ComputeHornTaps(nextHornTaps.data(), compensation);
}

// Adds the taps of one channel to `out`, gliding delay and gain from the previous set to the next.
// `from` and `to` are the piece's place in the period, from 0 to 1. The caller clears `out` first,
// and `scratch` must hold n samples.
void Rotary2State::ReadTaps(const dsp::PhantomDelay& line, const RotaryTap* previous, const RotaryTap* next,
                            std::int32_t count, float tapGain, float from, float to, float* out,
                            float* scratch, std::uint32_t n) const noexcept
{
    const auto limit = static_cast<double>(line.GetMaxDelay());
    const float perSample = 1.0f / static_cast<float>(kChunk);
    for (std::int32_t j = 0; j < count; ++j)
    {
        const float g0 = previous[j].gain * tapGain;
        const float g1 = next[j].gain * tapGain;
        // A path that is silent at both ends costs no line read. If one end sounds, the tap is
        // read so that it can fade in or out.
        if (g0 == 0.0f && g1 == 0.0f)
            continue;
        // Both ends are held to what the line can deliver, and so every delay between them is in
        // range too.
        const double d0 = std::clamp(static_cast<double>(previous[j].delay), 0.0, limit);
        const double d1 = std::clamp(static_cast<double>(next[j].delay), 0.0, limit);
        line.Read(scratch, n, d0 + (d1 - d0) * from, d0 + (d1 - d0) * to);
        const float slope = (g1 - g0) * perSample;
        // With kChunk of 32, gains of 0.2 and 0.4 and a piece from 0.25 to 0.5, the start is 0.25
        // and the slope 0.00625. After 8 samples the gain is 0.3, just where the next piece
        // begins, so splitting a period leaves no step.
        const float start = g0 + (g1 - g0) * from;
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] += scratch[i] * (start + static_cast<float>(i) * slope);
    }
}

// Renders in place. Channels beyond the second are left untouched, and so is the whole buffer when
// the state is unready or the scratch memory runs out.
void Rotary2State::Process(RenderContext& context, float* const* channels, std::uint32_t frames,
                           std::uint32_t channelCount)
{
    const std::uint32_t nCh = std::min<std::uint32_t>(channelCount, 2);
    if (!ready || nCh == 0 || frames == 0)
        return;
    const float fs = GetSampleRate();
    MemoryPool& pool = context.GetScratchPool();
    // Gives the scratch memory back when the method ends, including the early returns and the two
    // reverb buffers taken near the end.
    MemoryPool::ScopedPosition scratch(pool);
    float* m = pool.AllocateArray<float>(kChunk);
    float* x = pool.AllocateArray<float>(kChunk);
    float* read = pool.AllocateArray<float>(kChunk);
    float* ramp = pool.AllocateArray<float>(kChunk);
    if (m == nullptr || x == nullptr || read == nullptr || ramp == nullptr)
        return;

    // Once per block: microphones, emphasis, gains, compensation, directivity.
    PlaceMicrophones();
    const float depth = R2EmphasisDepth(*this);
    // Treble is raised before the saturator and lowered by the same amount after it. At the
    // default depth of 0.5 the pair is +10 dB and -10 dB.
    preemphasis.SetCoefficients(R2Shelf(fs, 20.0 * depth));
    hornDeemphasis.SetCoefficients(R2Shelf(fs, -20.0 * depth));
    drumDeemphasis.SetCoefficients(R2Shelf(fs, -20.0 * depth));
    // A tenth of a second in samples, 4800 at 48 kHz, for glides of the input and output gain.
    const int glide = static_cast<int>(0.1f * fs);
    const float driveValue = HeldInRange(drive, 0.0f, 1.0f);
    // Drive covers 60 dB: 0 gives 0.01 and 1 gives 10, before the division by the channel count.
    const float inputTarget =
        (enableSaturation ? std::pow(10.0f, 3.0f * driveValue - 2.0f) : 1.0f) / static_cast<float>(nCh);
    // The computed target is above zero, so a stored target of 0 marks a ramp that has not been
    // set yet; it jumps to its value instead of gliding up from silence.
    if (inputGain.GetTarget() == 0.0f)
        inputGain.SetImmediate(inputTarget);
    else if (inputGain.GetTarget() != inputTarget)
        inputGain.SetTarget(glide, inputTarget);
    const float gainOut = HeldInRange(outputGain, 0.0f, 4.0f);
    if (gainOut != outputRamp.GetTarget())
        outputRamp.SetTarget(glide, gainOut);
    // Held for the whole block, and computed after PlaceMicrophones because it reads the
    // positions.
    const double compensation = DelayCompensation(fs);
    const double distance = HeldInRange(micDistance, kR2MicDistanceRange.min, kR2MicDistanceRange.max);
    hornPattern.Update(std::max(hornDirectivity, 0), distance);
    drumPattern.Update(std::max(drumDirectivity, 0), distance);
    const float drumGain = HeldInRange(drumVolume, 0.0f, 1.0f);
    const float hornGain = HeldInRange(hornVolume, 0.0f, 1.0f);
    const std::int32_t hornChoice = std::clamp(hornFilter, 0, 3);
    const bool drumFir = drumFilter == 1;

    for (std::uint32_t offset = 0; offset < frames;)
    {
        // Control periods of kChunk samples, counted from the start of the rendering whatever the host's
        // blocks: the rotors move and the paths are found at a period's start, and every piece of the period
        // reads its share of the glide from the previous paths to the new ones.
        const std::uint32_t n = std::min(kChunk - phase, frames - offset);
        // With a chunk of 32 and blocks of 48, the first block renders pieces of 32 and 16; the
        // next one starts at phase 16 and finishes that period with the taps already computed
        // before it opens a new one.
        if (phase == 0)
            StartPeriod(fs, compensation, hornGain);
        const float from = static_cast<float>(phase) / static_cast<float>(kChunk);
        const float to = static_cast<float>(phase + n) / static_cast<float>(kChunk);

        // The input has to be gathered here, from both channels, before the output is cleared,
        // because the same buffers are used for both.
        VecCopy(n, channels[0] + offset, m);
        if (nCh == 2)
            VecAddInPlace(n, channels[1] + offset, m);
        if (enablePreemphasis)
            preemphasis.Process(m, n);
        if (enableSaturation)
        {
            const bool moving = inputGain.IsRamping();
            if (moving)
                inputGain.Render(ramp, n);
            // Read after Render; it is used for the whole piece when no glide is running.
            const float constant = inputGain.GetValue();
            for (std::uint32_t i = 0; i < n; ++i)
            {
                const double g = moving ? ramp[i] : constant;
                // Dividing by the curve's value at g makes an input of 1 come out as 1 at any
                // drive, so more drive bends the curve without raising that level. A zero gain
                // yields silence instead of a division by zero.
                const double norm = R2Saturate(g);
                m[i] = norm != 0.0 ? static_cast<float>(R2Saturate(g * m[i]) / norm) : 0.0f;
            }
        }
        // Applied after the saturator and ahead of the split, so this gain does not alter the
        // distortion and reaches both bands alike.
        if (outputRamp.IsRamping())
        {
            outputRamp.Render(ramp, n);
            VecMulInPlace(n, ramp, m);
        }
        else
            VecScaleInPlace(n, m, outputRamp.GetValue());

        // Band split: the drum takes the low band; the horn the rest (inverted) or, with "Horn B",
        // everything.
        VecCopy(n, m, x);
        // With the crossover off, both x and m keep the full signal.
        if (enableCrossover)
        {
            crossover.Process(x, n);
            if (hornChoice != 2)
                VecSub(n, m, x, m);
        }
        if (drumHP)
            drumHighPass.Process(x, n);
        // filters[3] is the drum's; the first three belong to the horn. The selected filter takes
        // the place of the de-emphasis shelf, so the two do not run together.
        if (drumFir)
            filters[3].Process(x, n);
        else if (enablePreemphasis)
            drumDeemphasis.Process(x, n);
        if (drumGain != 1.0f)
            VecScaleInPlace(n, x, drumGain);
        // The order matters: the current samples are written first, both channels read them, and
        // the line advances once afterwards. Advancing between the channels would shift the second
        // one by n samples.
        drumLine.Write(x, n);
        for (std::uint32_t k = 0; k < nCh; ++k)
        {
            float* out = channels[k] + offset;
            // Drops the dry input from the output. The drum taps and then the horn taps add onto
            // this cleared buffer.
            VecZero(n, out);
            ReadTaps(drumLine, drumTaps.data() + k * kR2DrumPaths, nextDrumTaps.data() + k * kR2DrumPaths,
                     drumCount, drumGain, from, to, out, read, n);
        }
        drumLine.Advance(n);

        // A silent horn stands still: its line, paths and angle wait for it.
        if (hornActive)
        {
            if (hornGain != 1.0f)
                VecScaleInPlace(n, m, hornGain);
            // As for the drum, the de-emphasis shelf runs when no filter is chosen, and a chosen
            // filter replaces it.
            if (hornChoice == 0)
            {
                if (enablePreemphasis)
                    hornDeemphasis.Process(m, n);
            }
            else
                filters[static_cast<std::size_t>(hornChoice - 1)].Process(m, n);
            hornLine.Write(m, n);
            for (std::uint32_t k = 0; k < nCh; ++k)
                ReadTaps(hornLine, hornTaps.data() + k * kRotaryMaxPaths,
                         nextHornTaps.data() + k * kRotaryMaxPaths, hornCount, 1.0f, from, to,
                         channels[k] + offset, read, n);
            hornLine.Advance(n);
        }
        phase += n;
        // The period's end points become the start points of the next, which keeps delays and
        // gains continuous.
        if (phase == kChunk)
        {
            phase = 0;
            drumTaps = nextDrumTaps;
            // An idle horn computed no new taps, so its last ones stay as the starting point for
            // when it sounds again.
            if (hornActive)
                hornTaps = nextHornTaps;
        }
        offset += n;
    }

    // Leaving here also skips the level correction below, which belongs to the added reverb.
    if (!boxReverb)
        return;
    float* a = pool.AllocateArray<float>(frames);
    float* b = pool.AllocateArray<float>(frames);
    // Without memory for the copies, the rotor sound stands as rendered, with neither reverb nor
    // level correction.
    if (a == nullptr || b == nullptr)
        return;
    VecCopy(frames, channels[0], a);
    // The reverb takes a pair. In mono both inputs are copies of the one channel, and below both
    // outputs are added back to it.
    VecCopy(frames, channels[nCh == 2 ? 1 : 0], b);
    float* io[2] = {a, b};
    reverb.Process(io, frames);
    const float wet = HeldInRange(reverbGain, 0.0f, 1.0f);
    VecAddScaled(channels[0], a, frames, wet);
    VecAddScaled(channels[nCh == 2 ? 1 : 0], b, frames, wet);
    // Makes up for the level that the reverb adds: a gain of 0 leaves the sound as it is, 0.3
    // scales it by about 0.725 and 1 halves it.
    const float norm = 1.0f / std::sqrt(1.0f + 3.0f * wet);
    for (std::uint32_t k = 0; k < nCh; ++k)
        VecScaleInPlace(frames, channels[k], norm);
}

// ---- Element ----------------------------------------------------------------------------------------------

void Rotary2::RegisterParameters()
{
    std::call_once(R2RotaryRegistered,
                   []
                   {
                       // The base class's parameters are registered before the rows of this
                       // effect.
                       ProcessingElement::RegisterParameters();
                       for (std::size_t k = 0; k < kR2RowCount; ++k)
                           R2RowIds[k] = RegisterRotaryParameter(kR2Rows[k], "Rotary2");
                   });
}

std::size_t Rotary2::GetParameterCount() noexcept
{
    return kR2RowCount;
}
ParameterId Rotary2::GetParameterIdByIndex(std::size_t index) noexcept
{
    // An index past the end gives the last row's id rather than reading outside the table. The
    // result is the null id until RegisterParameters has run.
    return R2RowIds[std::min(index, kR2RowCount - 1)];
}
// This and the named getters after it look the id up by row name on each call, so they too give
// the null id before registration.
ParameterId Rotary2::GetSpeedModeId() noexcept
{
    return R2IdOf("SpeedMode");
}
ParameterId Rotary2::GetTremoloSpeedId() noexcept
{
    return R2IdOf("TremoloSpeed");
}
ParameterId Rotary2::GetChoraleSpeedId() noexcept
{
    return R2IdOf("ChoraleSpeed");
}
ParameterId Rotary2::GetModelId() noexcept
{
    return R2IdOf("Model");
}
ParameterId Rotary2::GetOrderId() noexcept
{
    return R2IdOf("Order");
}
ParameterId Rotary2::GetHornFilterId() noexcept
{
    return R2IdOf("HornFilter");
}
ParameterId Rotary2::GetDrumFilterId() noexcept
{
    return R2IdOf("DrumFilter");
}
ParameterId Rotary2::GetHornVolumeId() noexcept
{
    return R2IdOf("HornVolume");
}
ParameterId Rotary2::GetDrumVolumeId() noexcept
{
    return R2IdOf("DrumVolume");
}
ParameterId Rotary2::GetDriveId() noexcept
{
    return R2IdOf("Drive");
}
ParameterId Rotary2::GetReflectionId() noexcept
{
    return R2IdOf("Reflection");
}
ParameterId Rotary2::GetBoxReverbId() noexcept
{
    return R2IdOf("BoxReverb");
}
ParameterId Rotary2::GetReverbGainId() noexcept
{
    return R2IdOf("ReverbGain");
}
ParameterId Rotary2::GetEnableSaturationId() noexcept
{
    return R2IdOf("EnableSaturation");
}
ParameterId Rotary2::GetEnablePreemphasisId() noexcept
{
    return R2IdOf("EnablePreemphasis");
}
ParameterId Rotary2::GetEnableCrossoverId() noexcept
{
    return R2IdOf("EnableCrossover");
}
ParameterId Rotary2::GetDelayCompensationId() noexcept
{
    return R2IdOf("DelayCompensation");
}
ParameterId Rotary2::GetMicDistanceId() noexcept
{
    return R2IdOf("MicDistance");
}
ParameterId Rotary2::GetRadiusId() noexcept
{
    return R2IdOf("Radius");
}

namespace
{
// The index is not checked here. It comes from the constructor's loop over the same table, which
// keeps it in range; the int and bool helpers rely on the same rule.
float R2GetFloatField(Rotary2State* s, int k)
{
    return s->*kR2FloatFields[k].field;
}
void R2SetFloatField(Rotary2State* s, int k, float v)
{
    s->*kR2FloatFields[k].field = v;
}
std::int32_t R2GetIntField(Rotary2State* s, int k)
{
    return s->*kR2IntFields[k].field;
}
void R2SetIntField(Rotary2State* s, int k, std::int32_t v)
{
    s->*kR2IntFields[k].field = v;
}
bool R2GetBoolField(Rotary2State* s, int k)
{
    return s->*kR2BoolFields[k].field;
}
void R2SetBoolField(Rotary2State* s, int k, bool v)
{
    s->*kR2BoolFields[k].field = v;
}
} // namespace

// Registers the parameters, creates the states and binds each field to its id. Registration comes
// first because R2IdOf would otherwise return null ids for the bindings.
Rotary2::Rotary2(const String& elementName) : RotaryRateEffect("Rotary2", elementName)
{
    RegisterParameters();
    SetDisplayType("Rotary");
    // Two separate states. Prepare tells the prototype from the other by asking the owner, and
    // gives memory to the latter.
    SetStates(new Rotary2State(this), new Rotary2State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // Here k is both the position in the field table and the value handed back to the getter and
    // setter, so the loop and the accessors must use the same table.
    for (int k = 0; k < static_cast<int>(std::size(kR2FloatFields)); ++k)
        infos.push_back(std::make_unique<ParameterInfo<float>>(R2IdOf(kR2FloatFields[k].name), this,
                                                               &Rotary2::GetFloat, &Rotary2::SetFloat, k));
    for (int k = 0; k < static_cast<int>(std::size(kR2IntFields)); ++k)
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(R2IdOf(kR2IntFields[k].name), this,
                                                                      &Rotary2::GetInt, &Rotary2::SetInt, k));
    for (int k = 0; k < static_cast<int>(std::size(kR2BoolFields)); ++k)
        infos.push_back(std::make_unique<ParameterInfo<bool>>(R2IdOf(kR2BoolFields[k].name), this,
                                                              &Rotary2::GetBool, &Rotary2::SetBool, k));
    AddParameterInfos(std::move(infos));
    // A generic id reaches its parameter by position in kR2GenericOrder, so an entry inserted in
    // the middle would move those behind it.
    std::vector<ParameterId> generic;
    for (const char* name : kR2GenericOrder)
        generic.push_back(R2IdOf(name));
    SetGenericIdTable(generic);
}

float Rotary2::GetFloat(Rotary2State* s, int k) const
{
    return R2GetFloatField(s, k);
}
void Rotary2::SetFloat(Rotary2State* s, int k, float v)
{
    R2SetFloatField(s, k, v);
}
std::int32_t Rotary2::GetInt(Rotary2State* s, int k) const
{
    return R2GetIntField(s, k);
}
void Rotary2::SetInt(Rotary2State* s, int k, std::int32_t v)
{
    R2SetIntField(s, k, v);
}
bool Rotary2::GetBool(Rotary2State* s, int k) const
{
    return R2GetBoolField(s, k);
}
void Rotary2::SetBool(Rotary2State* s, int k, bool v)
{
    R2SetBoolField(s, k, v);
}

// Tells how much pool memory a voice's clone will take in Prepare. Without rate data the answer is
// 0, which fits, because Prepare then returns before it allocates.
std::size_t Rotary2::VoiceBytes() const
{
    const RotaryRateData* data = GetRateData();
    return data != nullptr ? Rotary2State::MemoryBytes(*data, GetSampleRate()) : 0;
}

void Rotary2::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    // The cast relies on the constructor having installed Rotary2State objects. The silent flag is
    // left as the caller set it, and note that the state's method takes channels before frames.
    static_cast<Rotary2State&>(base).Process(context, channels, frames, GetChannelCount());
}
} // namespace vyr
