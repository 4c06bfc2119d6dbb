/*
 * Makes a signal sound like a worn record: it filters and limits the input, lets scratches replace
 * it, adds dust clicks and two noise loops, and band-limits the sum to a chosen era. The element
 * holds the recordings, resampled to the host rate, and the parameter ids; a VinylState holds the
 * values, filters, random generator and play positions. Setters store a value and at once refresh
 * what is derived from it, so rendering only reads finished gains, coefficients and triggers.
 * PrepareRecordings must have filled the buffers before clicks, scratches or noises can be heard,
 * and the revolution length must be known before scratch triggers are drawn.
 */
#include "Vyr/Effects/Colour/Vinyl.h"

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/PolyphaseResampler.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/Colour/VinylRecordings.h"
#include "Vyr/Effects/Colour/VinylResampling.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/LevelMaths.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// One set for all instances, filled by Vinyl::RegisterParameters; the ids are 0 before that.
struct VinylIds
{
    ParameterId mechanicalNoiseGain = 0;
    ParameterId wear = 0;
    ParameterId electricalNoiseGain = 0;
    ParameterId dustGain = 0;
    ParameterId dustAmount = 0;
    ParameterId scratchGain = 0;
    ParameterId scratchAmount = 0;
    ParameterId year = 0;
    ParameterId rpmType = 0;
    ParameterId mixToMono = 0;
};
VinylIds vinylIds;
std::once_flag vinylRegistered;

// Gains at or below these floors count as off. They equal the lower ends of the registered ranges,
// so a control turned fully down is silent.
constexpr float kNoiseGainFloor = -30.0f;
constexpr float kScratchGainFloor = -60.0f;
// 2^-31, which scales a 31-bit random integer to a fraction between 0 and 1.
constexpr float kVinylTwoToMinus31 = 4.656612873e-10f;

// Cutoffs in hertz, indexed by the wear level 0 to 10 from TenthsOf. The band narrows from both
// sides as the level rises: level 5 passes about 25 to 9,241 Hz.
constexpr float kWearLowPass[11] = {25000, 15630, 13926, 11370, 10921, 9241, 7963, 6685, 5831, 4981, 3704};
constexpr float kWearHighPass[11] = {0, 20, 21, 23, 25, 25, 30, 40, 51, 71, 93};

// Five points of a piecewise linear curve. The x values must rise strictly, because ApplyWearCurve
// divides by the distance between neighbours.
struct Breakpoints
{
    float x[5];
    float y[5];
};
// The wear limiter's curve per level: input magnitude to output magnitude.
constexpr Breakpoints kWearCurves[11] = {
    {{0, 0.2f, 0.4f, 0.8f, 1}, {0, 0.2f, 0.4f, 0.8f, 1}},
    {{0, 0.2f, 0.4f, 0.836f, 1}, {0, 0.2f, 0.4f, 0.72f, 0.75f}},
    {{0, 0.2f, 0.4f, 0.864f, 1}, {0, 0.2f, 0.4f, 0.591f, 0.598f}},
    {{0, 0.2f, 0.414f, 0.871f, 1}, {0, 0.2f, 0.371f, 0.47f, 0.47f}},
    {{0, 0.2f, 0.443f, 0.893f, 1}, {0, 0.2f, 0.348f, 0.402f, 0.409f}},
    {{0, 0.2f, 0.471f, 0.907f, 1}, {0, 0.2f, 0.311f, 0.348f, 0.348f}},
    {{0, 0.236f, 0.529f, 0.921f, 1}, {0, 0.197f, 0.288f, 0.311f, 0.311f}},
    {{0, 0.236f, 0.586f, 0.936f, 1}, {0, 0.197f, 0.265f, 0.265f, 0.265f}},
    {{0, 0.279f, 0.6f, 0.921f, 1}, {0, 0.205f, 0.22f, 0.227f, 0.212f}},
    {{0, 0.214f, 0.614f, 0.929f, 1}, {0, 0.182f, 0.182f, 0.182f, 0.182f}},
    {{0, 0.136f, 0.657f, 0.907f, 1}, {0, 0.121f, 0.121f, 0.121f, 0.121f}},
};

struct Era
{
    float lowPass;
    float highPass;
    float q;
};
// Indexed by the "Year" value, so the order must match kYearLabels: entry 0 is the narrow band of
// "1930", entry 5 the widest, for "2000".
constexpr Era kEras[6] = {{3900, 800, 1.7f},  {6700, 595, 1.3f}, {8270, 352, 1.0f},
                          {12000, 150, 1.0f}, {16000, 80, 0.7f}, {25000, 0, 0.5f}};
// Same order as kRpmLabels; UpdateRevolution picks the entry by the "RPMType" value.
constexpr float kRpm[3] = {33.333332f, 45.0f, 78.0f};
const char* const kYearLabels[] = {"1930", "1950", "1960", "1970", "1980", "2000"};
const char* const kRpmLabels[] = {"33", "45", "78"};

// At the floor the result is exactly 0, not the small gain the decibels stand for: -30 dB would
// otherwise still let about 0.032 through.
float VinylLinearGain(float decibels, float floor) noexcept
{
    return decibels > floor ? DecibelsToGain(decibels) : 0.0f;
}

// The filter takes the coefficients as one array, the three b values first and then the three a
// values; the order here has to stay as it is.
void InstallSection(mathOptim::IIRFilter<double>& filter, const BiquadDesign& d) noexcept
{
    const double taps[6] = {d.b0, d.b1, d.b2, d.a0, d.a1, d.a2};
    filter.InitState(taps);
}

ParameterId RegisterVinylFloat(const char* name, const char* displayName, float low, float high,
                               float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> description(name, ParameterRange{low, high}, unit, nullptr, defaultValue);
    description.displayName = displayName;
    description.ownerType = "Vinyl";
    return ParameterRegistry::Instance().Register(description);
}

// The label count also sets the largest value, count - 1, so a shorter count would make the last
// labels unreachable.
ParameterId RegisterVinylEnum(const char* name, const char* displayName, std::int32_t defaultValue,
                              const char* const* labels, std::int32_t count)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, IntParameterRange{0, count - 1});
    description.displayName = displayName;
    description.ownerType = "Vinyl";
    MakeEnumEntries(description, labels, count);
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* VinylState::Clone(MemoryPool& pool) const
{
    // The filter bank of the copy is pointed at the pool the copy itself lives in. When the copy
    // could not be made, null is passed on to the caller.
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->filters.UseVoicePool(&pool);
    return clone;
}

// Turns 0 to 100 percent into a level of 0 to 10, rounded to the nearest: 44 gives 4.4 and so 4,
// 45 gives 4.5 and so 5. The result indexes the wear tables and is also the number of scratches.
std::uint32_t VinylState::TenthsOf(float percent) noexcept
{
    const float scaled = HeldInRange(percent, 0.0f, 100.0f) * 10.0f / 100.0f;
    return std::min(static_cast<std::uint32_t>(scaled + 0.5f), 10u);
}

// Rebuilds everything that depends on the sample rate or the channel count. Gains come first
// because they are needed in either case; a state that is not flagged then gets only its scratches
// and rewound positions.
void VinylState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    Element* owner = GetOwner();
    // The prototype never renders: it keeps no filters.
    if (owner != nullptr && owner->GetPrototypeState() != this)
        filters.Build(static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)));
    UpdateGains();
    if (!IsFlagged())
    {
        UpdateScratches(false);
        rotation = 0;
        mechanicalPosition = 0;
        electricalPosition = 0;
        return;
    }
    // Has to come before UpdateScratches, which draws the triggers as fractions of
    // samplesPerRevolution.
    UpdateRevolution();
    UpdateScratches(false);
    ScheduleDust(false);
    // False forces the design: the level may be unchanged while the sample rate or the filters
    // themselves are new.
    UpdateWearFilters(false);
    UpdateYearFilters();
    Reset();
}

// Rewinds the loops and the turn and stops sounding scratches, but leaves their kinds and triggers
// as drawn. Dust is drawn anew, so two resets in a row need not give the same first click.
void VinylState::Reset()
{
    rotation = 0;
    mechanicalPosition = 0;
    electricalPosition = 0;
    for (Scratch& s : scratches)
    {
        s.position = 0;
        s.playing = false;
    }
    ScheduleDust(false);
    if (IsFlagged())
        filters.ClearAll();
}

// Recomputes all four linear gains from the stored decibels, so that Process needs no conversion
// per block.
void VinylState::UpdateGains() noexcept
{
    mechanicalLinear = VinylLinearGain(mechanicalNoiseGain, kNoiseGainFloor);
    electricalLinear = VinylLinearGain(electricalNoiseGain, kNoiseGainFloor);
    dustLinear = VinylLinearGain(dustGain, kNoiseGainFloor);
    scratchLinear = VinylLinearGain(scratchGain, kScratchGainFloor);
}

// Samples in one turn of the record, rounded to the nearest: 48,000 x 60 / 33.333 gives 86,400,
// and at 78 rpm 36,923. With a sample rate of 0 the result is 1, which keeps it valid as a
// divisor.
void VinylState::UpdateRevolution() noexcept
{
    const double rpm = kRpm[std::clamp(rpmType, 0, 2)];
    const double samples = std::trunc(static_cast<double>(GetSampleRate()) * 60.0 / rpm + 0.5);
    samplesPerRevolution = samples >= 1.0 ? static_cast<std::uint32_t>(samples) : 1u;
}

void VinylState::UpdateWearFilters(bool onlyIfChanged) noexcept
{
    if (!IsFlagged())
        return;
    const std::uint32_t level = TenthsOf(wear);
    // Moving the control within one level, say from 42 to 44 percent, costs no new design.
    if (onlyIfChanged && level == wearLevel)
        return;
    wearLevel = level;
    const double rate = GetSampleRate();
    BiquadDesign lowPass;
    BiquadDesign highPass;
    DesignLowPass(lowPass, rate, kWearLowPass[level], 0.5);
    DesignHighPass(highPass, rate, kWearHighPass[level], 0.5);
    // One design serves all channels and both passes; the second pair runs after the wear curve
    // and has the same cutoffs as the first.
    for (std::size_t c = 0; c < filters.Channels(); ++c)
    {
        InstallSection(filters.At(c, VinylFilterBank::kWearLowPass1), lowPass);
        InstallSection(filters.At(c, VinylFilterBank::kWearHighPass1), highPass);
        InstallSection(filters.At(c, VinylFilterBank::kWearLowPass2), lowPass);
        InstallSection(filters.At(c, VinylFilterBank::kWearHighPass2), highPass);
    }
}

void VinylState::UpdateYearFilters() noexcept
{
    if (!IsFlagged())
        return;
    // The clamp keeps a value outside the list from reading past the table.
    const Era& era = kEras[std::clamp(year, 0, 5)];
    const double rate = GetSampleRate();
    BiquadDesign lowPass;
    BiquadDesign highPass;
    DesignLowPass(lowPass, rate, era.lowPass, era.q);
    DesignHighPass(highPass, rate, era.highPass, era.q);
    for (std::size_t c = 0; c < filters.Channels(); ++c)
    {
        InstallSection(filters.At(c, VinylFilterBank::kYearLowPass), lowPass);
        InstallSection(filters.At(c, VinylFilterBank::kYearHighPass), highPass);
    }
}

// Draws the wait before the next dust click and which click it will be. The longest wait falls in
// a straight line from 5 seconds near amount 0 to nothing at 100; at 48 kHz and amount 50 it is
// 240,000 - 120,000 = 120,000 samples, of which a random fraction is taken. With keepPlaying a
// click already sounding is left to finish, while one still waiting is drawn again.
void VinylState::ScheduleDust(bool keepPlaying) noexcept
{
    if (!IsFlagged())
        return;
    // Written as a negation so that a NaN amount also turns dust off. This comes before the
    // keepPlaying test, so an amount of 0 cuts a sounding click as well.
    if (!(dustAmount > 0.0f))
    {
        dustCountdown = 0;
        dustActive = false;
        return;
    }
    if (keepPlaying && dustActive && dustCountdown == 0)
        return;
    const float amount = std::min(dustAmount, 100.0f);
    float wait = 5.0f * GetSampleRate();
    wait = wait + (0.0f - amount) * wait / (100.0f - 0.0f);
    dustCountdown =
        static_cast<std::uint32_t>(wait * kVinylTwoToMinus31 * static_cast<float>(random.NextInt()) + 0.5f);
    dustActive = true;
    dustRecording = static_cast<std::uint32_t>(random.NextInt()) % vinyl::kDustCount;
    dustPosition = 0;
}

// Brings the number of scratches to the level of scratchAmount and draws a kind and a trigger for
// each. With keepPlaying an unchanged number leaves everything alone; otherwise the sounding
// scratches survive and the rest are drawn again. Without it all are drawn anew and stopped.
void VinylState::UpdateScratches(bool keepPlaying) noexcept
{
    const std::uint32_t wanted = TenthsOf(scratchAmount);
    if (keepPlaying)
    {
        if (scratchCount == wanted)
            return;
        // Packs the sounding scratches to the front in their old order. With numbers 1 and 3 of
        // five sounding and three wanted, they move to slots 0 and 1 and slot 2 is new; with one
        // wanted, only the former number 1 goes on.
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < scratchCount; ++i)
            if (scratches[i].playing)
                scratches[kept++] = scratches[i];
        scratchCount = kept;
    }
    for (std::uint32_t i = scratchCount; i < wanted; ++i)
        scratches[i] = Scratch{};
    scratchCount = wanted;
    for (std::uint32_t i = 0; i < scratchCount; ++i)
    {
        Scratch& s = scratches[i];
        if (keepPlaying && s.playing)
            continue;
        s.kind = static_cast<std::uint32_t>(random.NextInt()) % vinyl::kScratchCount;
        const float turn = static_cast<float>(random.NextInt()) * kVinylTwoToMinus31;
        // The place in the turn where the scratch sits: a fraction of 0.25 at 86,400 samples per
        // turn gives 21,600. Process starts it each time the rotation gets there.
        s.trigger = static_cast<std::uint32_t>(static_cast<float>(samplesPerRevolution) * turn);
        s.position = 0;
        s.playing = false;
    }
}

// Runs one filter stage over the first `count` channels in place. The filters work in double
// precision, so each channel passes through `work`, which must hold at least `frames` values.
// `count` must not exceed the channels of the filter bank.
void VinylState::RunFilter(std::size_t stage, std::uint32_t frames, float* const* channels,
                           std::uint32_t count, double* work) noexcept
{
    for (std::uint32_t c = 0; c < count; ++c)
    {
        float* data = channels[c];
        for (std::uint32_t i = 0; i < frames; ++i)
            work[i] = data[i];
        filters.At(c, stage).Process(work, work, frames);
        for (std::uint32_t i = 0; i < frames; ++i)
            data[i] = static_cast<float>(work[i]);
    }
}

void VinylState::ApplyWearCurve(std::uint32_t frames, float* data) const noexcept
{
    const Breakpoints& curve = kWearCurves[std::min(wearLevel, 10u)];
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const float v = data[i];
        const float m = std::fabs(v);
        // The search stops at the last segment, so magnitudes above 1 follow its slope onwards: at
        // level 1 an input of 2 gives about 0.93.
        std::size_t g = 1;
        while (g < 4 && !(m < curve.x[g]))
            ++g;
        const float y =
            (m - curve.x[g]) * (curve.y[g] - curve.y[g - 1]) / (curve.x[g] - curve.x[g - 1]) + curve.y[g];
        data[i] = v >= 0.0f ? y : -y;
    }
}

namespace
{
/** Adds `gain` x the loop from `position` on to `channel`; the position reached, wrapped. */
std::uint32_t MixNoiseLoop(std::uint32_t frames, const std::vector<float>& loop, std::uint32_t position,
                           float* channel, float* mix, float gain) noexcept
{
    const auto length = static_cast<std::uint32_t>(loop.size());
    // An empty loop adds nothing, and returning here also avoids a modulo by zero.
    if (length == 0)
        return 0;
    std::uint32_t done = 0;
    // A stored position may lie beyond the end when the loop has since been replaced by a shorter
    // one.
    position %= length;
    while (done < frames)
    {
        // Each chunk ends at the loop's end or the block's end, whichever is nearer. With a loop
        // of 100, position 90 and 25 frames, the chunks are 10 and 15 and the position returned is
        // 15.
        const std::uint32_t chunk = std::min(length - position, frames - done);
        // Scaled into `mix` first, since the loop is shared and must keep its own level.
        VecScale(chunk, loop.data() + position, mix, gain);
        VecAddInPlace(chunk, mix, channel + done);
        done += chunk;
        position += chunk;
        if (position >= length)
            position %= length;
    }
    return position;
}
} // namespace

// Renders one block in place. The order shapes the sound: wear acts on the input alone, scratches
// then take its place, dust and noises are added on top, and the era filters cover the whole sum.
// The work arrays are taken from `scratch` and not given back here; the caller restores the pool's
// position.
void VinylState::Process(const Vinyl& owner, std::uint32_t frames, float* const* channels,
                         std::uint32_t count, MemoryPool& scratch) noexcept
{
    if (frames == 0 || count == 0)
        return;
    double* work = scratch.AllocateArray<double>(frames);
    float* mix = scratch.AllocateArray<float>(frames);
    // Without work memory the block passes unchanged and no position advances.
    if (work == nullptr || mix == nullptr)
        return;
    // Channels beyond the filters built at Prepare (a bus that grew since) get the noises unfiltered.
    const auto filtered = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(filters.Channels()));

    RunFilter(VinylFilterBank::kWearLowPass1, frames, channels, filtered, work);
    RunFilter(VinylFilterBank::kWearHighPass1, frames, channels, filtered, work);
    // Level 0's curve is the identity; skipping it keeps the program bit for bit.
    if (wearLevel != 0)
        for (std::uint32_t c = 0; c < count; ++c)
            ApplyWearCurve(frames, channels[c]);
    // The curve bends the wave and so creates new harmonics; the second pair of filters limits the
    // band again after it.
    RunFilter(VinylFilterBank::kWearLowPass2, frames, channels, filtered, work);
    RunFilter(VinylFilterBank::kWearHighPass2, frames, channels, filtered, work);

    // Guards the modulo below for a state whose revolution length has not been computed.
    const std::uint32_t revolution = std::max(samplesPerRevolution, 1u);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // Advanced before the comparison, so the first sample after a reset is position 1, and a
        // trigger at 0 fires when the turn wraps.
        rotation = (rotation + 1) % revolution;
        bool first = true;
        for (std::uint32_t k = 0; k < scratchCount; ++k)
        {
            Scratch& s = scratches[k];
            // Tested for sounding scratches too: one that lasts longer than a turn starts over
            // when its trigger comes round again.
            if (s.trigger == rotation)
            {
                s.position = 0;
                s.playing = true;
            }
            if (!s.playing)
                continue;
            // The first sounding scratch mutes the programme at this sample; further ones add to
            // it. Clearing for each scratch would leave only the last one audible.
            if (first)
            {
                for (std::uint32_t c = 0; c < count; ++c)
                    channels[c][i] = 0.0f;
                first = false;
            }
            // Scratch recordings lie in pairs, left then right, from kFirstScratch on, so kind 2
            // starts four buffers further.
            const std::size_t left = Vinyl::kFirstScratch + 2 * std::min(s.kind, vinyl::kScratchCount - 1);
            const std::vector<float>& leftBuffer = owner.GetBuffer(left);
            // The buffers can be empty or shorter than before, so the position is checked before
            // the read.
            if (s.position >= leftBuffer.size())
            {
                s.position = 0;
                s.playing = false;
                continue;
            }
            for (std::uint32_t c = 0; c < count; ++c)
            {
                // In mono and stereo, channel 0 reads the left buffer and channel 1 the right;
                // with three or more channels all of them read the left one.
                const std::size_t buffer = count < 3 ? left + std::min(c, 1u) : left;
                channels[c][i] += scratchLinear * owner.GetBuffer(buffer)[s.position];
            }
            // Stops after the last sample, but the trigger stays, so the scratch returns on the
            // next turn.
            if (++s.position >= leftBuffer.size())
            {
                s.position = 0;
                s.playing = false;
            }
        }
        if (dustActive)
        {
            // A countdown of 3 gives three samples without dust, and the click begins on the
            // fourth.
            if (dustCountdown != 0)
                --dustCountdown;
            else
            {
                const std::vector<float>& click =
                    owner.GetBuffer(std::min(dustRecording, vinyl::kDustCount - 1));
                if (dustPosition < click.size())
                {
                    const float value = dustLinear * click[dustPosition];
                    for (std::uint32_t c = 0; c < count; ++c)
                        channels[c][i] += value;
                }
                // After the last sample, or at once for an empty click, the next wait and
                // recording are drawn.
                if (++dustPosition >= click.size())
                    ScheduleDust(false);
            }
        }
    }

    // Each channel starts from the same stored position, and it is updated only after the loop.
    // Storing it inside would let the second channel continue where the first ended, and the noise
    // would run too fast.
    std::uint32_t reached = mechanicalPosition;
    for (std::uint32_t c = 0; c < count; ++c)
        reached = MixNoiseLoop(frames, owner.GetBuffer(Vinyl::kMechanical), mechanicalPosition, channels[c],
                               mix, mechanicalLinear);
    mechanicalPosition = reached;
    reached = electricalPosition;
    for (std::uint32_t c = 0; c < count; ++c)
        reached = MixNoiseLoop(frames, owner.GetBuffer(Vinyl::kElectrical), electricalPosition, channels[c],
                               mix, electricalLinear);
    electricalPosition = reached;

    // Placed after the noises so that they too get the limited band of the chosen era.
    RunFilter(VinylFilterBank::kYearLowPass, frames, channels, filtered, work);
    RunFilter(VinylFilterBank::kYearHighPass, frames, channels, filtered, work);

    // Channel 0 collects the sum, is scaled to the average and is then copied to the others: 0.6
    // and 0.2 give 0.4 on both. The copy must come last, since the other channels are still inputs
    // to the sum.
    if (mixToMono && count > 1)
    {
        for (std::uint32_t c = 1; c < count; ++c)
            VecAddInPlace(frames, channels[c], channels[0]);
        VecScaleInPlace(frames, channels[0], 1.0f / static_cast<float>(count));
        for (std::uint32_t c = 1; c < count; ++c)
            VecCopy(frames, channels[0], channels[c]);
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Vinyl::RegisterParameters()
{
    // Each constructor calls this, but the body runs once per process. The base class registers
    // its parameters first.
    std::call_once(
        vinylRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            using U = ParameterUnit;
            vinylIds.mechanicalNoiseGain = RegisterVinylFloat("MechanicalNoiseGain", "Mechanical Noise Gain",
                                                              -30.0f, 20.0f, -30.0f, U::Decibels);
            vinylIds.wear = RegisterVinylFloat("Wear", "Wear", 0.0f, 100.0f, 0.0f, U::Percent);
            vinylIds.electricalNoiseGain = RegisterVinylFloat("ElectricalNoiseGain", "Electrical Noise Gain",
                                                              -30.0f, 20.0f, -30.0f, U::Decibels);
            vinylIds.dustGain =
                RegisterVinylFloat("DustGain", "Dust Gain", -30.0f, 20.0f, -30.0f, U::Decibels);
            vinylIds.dustAmount =
                RegisterVinylFloat("DustAmount", "Dust Amount", 0.0f, 100.0f, 0.0f, U::Percent);
            vinylIds.scratchGain =
                RegisterVinylFloat("ScratchGain", "Scratch Gain", -60.0f, 40.0f, -60.0f, U::Decibels);
            vinylIds.scratchAmount =
                RegisterVinylFloat("ScratchAmount", "Scratch Amount", 0.0f, 100.0f, 0.0f, U::Percent);
            // The default 5 is the last label, "2000", with the widest band.
            vinylIds.year = RegisterVinylEnum("Year", "Year", 5, kYearLabels, 6);
            vinylIds.rpmType = RegisterVinylEnum("RPMType", "RPM Type", 0, kRpmLabels, 3);
            ParameterDescription<bool> mono("MixToMono", false);
            mono.displayName = "Mix To Mono";
            mono.ownerType = "Vinyl";
            vinylIds.mixToMono = ParameterRegistry::Instance().Register(mono);
        });
}

// Like the other id getters below, this returns 0 until RegisterParameters has run.
ParameterId Vinyl::GetMechanicalNoiseGainId() noexcept
{
    return vinylIds.mechanicalNoiseGain;
}
ParameterId Vinyl::GetWearId() noexcept
{
    return vinylIds.wear;
}
ParameterId Vinyl::GetElectricalNoiseGainId() noexcept
{
    return vinylIds.electricalNoiseGain;
}
ParameterId Vinyl::GetDustGainId() noexcept
{
    return vinylIds.dustGain;
}
ParameterId Vinyl::GetDustAmountId() noexcept
{
    return vinylIds.dustAmount;
}
ParameterId Vinyl::GetScratchGainId() noexcept
{
    return vinylIds.scratchGain;
}
ParameterId Vinyl::GetScratchAmountId() noexcept
{
    return vinylIds.scratchAmount;
}
ParameterId Vinyl::GetYearId() noexcept
{
    return vinylIds.year;
}
ParameterId Vinyl::GetRPMTypeId() noexcept
{
    return vinylIds.rpmType;
}
ParameterId Vinyl::GetMixToMonoId() noexcept
{
    return vinylIds.mixToMono;
}

// Registration comes first because the parameter infos made below capture the ids by value. Each
// info ties an id to a getter and a setter that take the state to work on, so the same pair serves
// any state of this element.
Vinyl::Vinyl(const String& elementName) : BasicProcessingElement("Vinyl", elementName)
{
    RegisterParameters();
    SetDisplayType("VYRnyl");
    SetStates(new VinylState(this), new VinylState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto addFloat =
        [&](ParameterId id, float (Vinyl::*get)(VinylState*) const, void (Vinyl::*set)(VinylState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    addFloat(vinylIds.mechanicalNoiseGain, &Vinyl::GetMechanicalNoiseGain, &Vinyl::SetMechanicalNoiseGain);
    addFloat(vinylIds.wear, &Vinyl::GetWear, &Vinyl::SetWear);
    addFloat(vinylIds.electricalNoiseGain, &Vinyl::GetElectricalNoiseGain, &Vinyl::SetElectricalNoiseGain);
    addFloat(vinylIds.dustGain, &Vinyl::GetDustGain, &Vinyl::SetDustGain);
    addFloat(vinylIds.dustAmount, &Vinyl::GetDustAmount, &Vinyl::SetDustAmount);
    addFloat(vinylIds.scratchGain, &Vinyl::GetScratchGain, &Vinyl::SetScratchGain);
    addFloat(vinylIds.scratchAmount, &Vinyl::GetScratchAmount, &Vinyl::SetScratchAmount);
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(vinylIds.year, this, &Vinyl::GetYear, &Vinyl::SetYear));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(vinylIds.rpmType, this, &Vinyl::GetRPMType,
                                                                  &Vinyl::SetRPMType));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(vinylIds.mixToMono, this, &Vinyl::GetMixToMono,
                                                          &Vinyl::SetMixToMono));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({vinylIds.mechanicalNoiseGain, vinylIds.wear, vinylIds.electricalNoiseGain,
                       vinylIds.dustGain, vinylIds.dustAmount, vinylIds.scratchGain, vinylIds.scratchAmount,
                       vinylIds.year, vinylIds.rpmType, vinylIds.mixToMono});
}

void Vinyl::SetMechanicalNoiseGain(VinylState* s, float v)
{
    s->mechanicalNoiseGain = v;
    s->UpdateGains();
}
// True lets a change that stays within the same wear level pass without a new filter design.
void Vinyl::SetWear(VinylState* s, float v)
{
    s->wear = v;
    s->UpdateWearFilters(true);
}
void Vinyl::SetElectricalNoiseGain(VinylState* s, float v)
{
    s->electricalNoiseGain = v;
    s->UpdateGains();
}
void Vinyl::SetDustGain(VinylState* s, float v)
{
    s->dustGain = v;
    s->UpdateGains();
}
// A click that is sounding goes on, unless the new amount is 0; a pending one gets a new wait that
// fits the new amount.
void Vinyl::SetDustAmount(VinylState* s, float v)
{
    s->dustAmount = v;
    if (s->IsFlagged())
        s->ScheduleDust(true);
}
void Vinyl::SetScratchGain(VinylState* s, float v)
{
    s->scratchGain = v;
    s->UpdateGains();
}
// Unlike the dust setter this also works on a state that is not flagged, which keeps its scratches
// drawn too.
void Vinyl::SetScratchAmount(VinylState* s, float v)
{
    s->scratchAmount = v;
    s->UpdateScratches(true);
}
void Vinyl::SetYear(VinylState* s, std::int32_t v)
{
    s->year = v;
    if (s->IsFlagged())
        s->UpdateYearFilters();
}
// The order matters: triggers are drawn from the new turn length. Triggers kept from 33 rpm could
// lie beyond a turn at 78 rpm and would then never be reached. Sounding scratches are cut.
void Vinyl::SetRPMType(VinylState* s, std::int32_t v)
{
    s->rpmType = v;
    if (s->IsFlagged())
    {
        s->UpdateRevolution();
        s->UpdateScratches(false);
    }
}
// Also rewinds the loops, stops scratches and clears the filters, even when the value is the same
// as before.
void Vinyl::SetMixToMono(VinylState* s, bool v)
{
    s->mixToMono = v;
    s->Reset();
}

// The base class goes first; then the recordings are converted to the current rate and memory for
// the voices' filters is reserved.
void Vinyl::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    PrepareRecordings();
    ReserveVoiceMemory();
}

// The reservation depends on where the element sits in the tree, so it is repeated after a move.
void Vinyl::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void Vinyl::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(*this, VinylFilterBank::VoiceBytes(GetOutputNumChannels(0)));
}

// Converts the recordings to the host rate, so that rendering can step through them one sample at
// a time. It allocates and replaces the buffers that Process reads, so it must not run while a
// block is being rendered. Without a positive sample rate the buffers stay as they are.
void Vinyl::PrepareRecordings()
{
    const float rate = GetSampleRate();
    if (!(rate > 0.0f))
        return;
    // Recorded samples per host sample: a host at twice the recorded rate gives 0.5.
    const float ratio = vinyl::kRecordedRate / rate;
    auto linear = [ratio](const vinyl::Recording& recording, std::vector<float>& buffer)
    {
        // The resampler writes through a raw pointer, so the buffer first gets the estimated
        // length plus 5 and is then cut to the number of samples written.
        buffer.assign(EstimateResampledLength(recording.count, ratio) + 5, 0.0f);
        buffer.resize(ResampleLinearInt16(recording.count, recording.values, buffer.data(), ratio));
    };
    for (std::size_t k = 0; k < vinyl::kDustCount; ++k)
        linear(vinyl::kDustClicks[k], buffers[k]);
    for (std::size_t k = 0; k < vinyl::kScratchCount; ++k)
    {
        const vinyl::Recording& recording = vinyl::kScratches[k];
        std::vector<float>& left = buffers[kFirstScratch + 2 * k];
        std::vector<float>& right = buffers[kFirstScratch + 2 * k + 1];
        // A scratch recording holds both sides, so each side has half of the values.
        left.assign(EstimateResampledLength(recording.count / 2, ratio) + 5, 0.0f);
        right.assign(left.size(), 0.0f);
        left.resize(
            ResampleLinearInt16Stereo(recording.count, recording.values, left.data(), right.data(), ratio));
        // Both sides must have equal length: Process checks its position against the left buffer
        // only and then reads the right one.
        right.resize(left.size());
    }
    const vinyl::Recording& mechanical = vinyl::kMechanicalNoise;
    std::vector<float> converted(mechanical.count);
    // Scales 16-bit samples so that -32,768 becomes -1.
    for (std::uint32_t i = 0; i < mechanical.count; ++i)
        converted[i] = static_cast<float>(mechanical.values[i]) * (1.0f / 32768.0f);
    // At the recorded rate the samples are used directly. Other rates go through a polyphase
    // filter instead of the linear interpolation used for the other recordings.
    if (rate == vinyl::kRecordedRate)
        buffers[kMechanical] = std::move(converted);
    else
        ResampleWithPolyphaseFir(44100, static_cast<std::int32_t>(rate), mechanical.count, converted.data(),
                                 buffers[kMechanical]);
    linear(vinyl::kElectricalNoise, buffers[kElectrical]);
}

// Gives a voice its own pattern of scratches and dust. The live and the prototype state are left
// out and keep the patterns they have.
void Vinyl::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    auto* state = static_cast<VinylState*>(context.GetElementState(*this));
    if (state == nullptr || state == GetLiveState() || state == GetPrototypeState())
        return;
    // The seed has to be set before the two draws below, which take their numbers from this
    // generator.
    state->random.SetSeed(voiceSeeds.Next(event.data1, 0));
    state->UpdateScratches(false);
    state->ScheduleDust(false);
}

// The noise loops go on without any input, so the answer is the same negative value in place of a
// sample count.
std::int32_t Vinyl::GetTailLength(RenderContext&)
{
    return -1;
}

void Vinyl::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                    float* const* channels, bool& silent)
{
    auto& state = static_cast<VinylState&>(base);
    // Gives the work arrays that the state takes from the pool back when this method returns.
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    state.Process(*this, frames, channels, GetChannelCount(), context.GetScratchPool());
    // Noise, dust and scratches can sound over a silent input, so the output is not reported as
    // silent.
    silent = false;
}

// The base class reads the node first; for the legacy version, values under the older attribute
// names are then read on top. "MixToMono" is not among them and keeps what it had.
bool Vinyl::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "VinylMechNoiseGain", vinylIds.mechanicalNoiseGain);
        LoadLegacyFloat(*this, node, "VinylWear", vinylIds.wear);
        LoadLegacyFloat(*this, node, "VinylElecNoiseGain", vinylIds.electricalNoiseGain);
        LoadLegacyFloat(*this, node, "VinylDustGain", vinylIds.dustGain);
        LoadLegacyFloat(*this, node, "VinylDustAmount", vinylIds.dustAmount);
        LoadLegacyFloat(*this, node, "VinylScratchGain", vinylIds.scratchGain);
        LoadLegacyFloat(*this, node, "VinylScratchAmount", vinylIds.scratchAmount);
        LoadLegacyInt(*this, node, "VinylYear", vinylIds.year);
        LoadLegacyInt(*this, node, "VinylRPMType", vinylIds.rpmType);
    }
    return true;
}
} // namespace vyr
