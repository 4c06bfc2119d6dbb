/*
 * Lowers the sample rate and bit depth of a signal. Process filters the input, takes a new
 * quantized value once per hold period, and adds a table-shaped transition for it to a short ring
 * from which the output is read; a resonant filter can sit before or after this, and the dry
 * signal is mixed in last. The settings, filter histories, ring and two random streams live in
 * ReduxState, so one element can serve several voices. The constructor registers the parameters
 * first, because the bindings that read and write the state need their ids.
 */
#include "Vyr/Effects/Colour/Redux.h"

#include "Vyr/DSP/ButterworthSections.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/Colour/ColourParameters.h"
#include "Vyr/Effects/Colour/ReduxTables.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// Zeros until RegisterParameters has run.
std::array<ParameterId, Redux::kParameterCount> reduxIds{};
std::once_flag reduxRegistered;
// Same order as ReduxSlot: GetIdByName uses an index found here to look up reduxIds.
constexpr const char* kReduxNames[Redux::kParameterCount] = {
    "Frequency",  "Bits",      "Jitter",     "Type",           "QuantizeLaw",  "Dither",
    "FilterFreq", "FilterRes", "FilterMode", "FilterPosition", "Antialiasing", "Mix"};
// In this list and the three below, an entry's position is the integer stored in the state and
// tested in Process, so Blocker and MuLaw are 1, HP and Post 2.
constexpr const char* kReduxTypes[] = {"Decimate", "Blocker"};
constexpr const char* kReduxLaws[] = {"Linear", "MuLaw"};
constexpr const char* kReduxModes[] = {"LP", "BP", "HP"};
constexpr const char* kReduxPositions[] = {"Off", "Pre", "Post"};
constexpr float kReduxTwoToMinus64 = 5.42101086e-20f;
// 1 / ln(256), which brings the mu-law curve to exactly full scale at an input of 1.
constexpr float kReduxMuLawScale = 0.180336878f;
/** The anti-aliasing design stays below half the rate, where an order-16 cascade is still stable. */
constexpr double kReduxHighestDesign = 0.49;

enum ReduxSlot : std::size_t
{
    kRxFrequency,
    kRxBits,
    kRxJitter,
    kRxType,
    kRxLaw,
    kRxDither,
    kRxFilterFreq,
    kRxFilterRes,
    kRxFilterMode,
    kRxFilterPosition,
    kRxAntialiasing,
    kRxMix,
};

// The slot has to be one of the float parameters: any other falls through to mix, so a new float
// parameter needs a case of its own here.
float* ReduxFloatField(ReduxState& s, std::size_t slot) noexcept
{
    switch (slot)
    {
    case kRxFrequency:
        return &s.frequency;
    case kRxJitter:
        return &s.jitter;
    case kRxDither:
        return &s.dither;
    case kRxFilterFreq:
        return &s.filterFreq;
    case kRxFilterRes:
        return &s.filterRes;
    default:
        return &s.mix;
    }
}

// As above for the integers, with filterPosition as the fallback.
std::int32_t* ReduxIntField(ReduxState& s, std::size_t slot) noexcept
{
    switch (slot)
    {
    case kRxBits:
        return &s.bits;
    case kRxType:
        return &s.type;
    case kRxLaw:
        return &s.quantizeLaw;
    case kRxFilterMode:
        return &s.filterMode;
    default:
        return &s.filterPosition;
    }
}

float ReduxDraw(std::uint64_t& state) noexcept
{
    // A linear congruential step that wraps modulo 2^64 by unsigned overflow. The caller's state
    // moves on by one with each draw.
    state = state * 1664525u + 1013904223u;
    // The conversion to float rounds, so the largest states give exactly 1: the range is 0 to 1
    // with both ends included.
    return static_cast<float>(state) * kReduxTwoToMinus64;
}

BiquadCoefficients ReduxResonance(const ReduxState& s, float rate) noexcept
{
    // Kept below half the sample rate: 20 kHz at a rate of 32 kHz would be 0.625 and becomes 0.49.
    const double norm =
        std::min(static_cast<double>(HeldInRange(s.filterFreq, 20.0f, 20000.0f) / rate), 0.49);
    // Resonance 0 to 1 maps to a Q of 0.5 to 10.
    const double q = static_cast<double>(HeldInRange(s.filterRes, 0.0f, 1.0f) * 9.5f + 0.5f);
    if (s.filterMode == 1)
        return MakeBandPassCoefficients(norm, q);
    if (s.filterMode == 2)
        return MakeHighPassCoefficients(norm, q);
    return MakeLowPassCoefficients(norm, q);
}

void ReduxCascade(const BiquadSectionList& sections,
                  std::array<ReduxState::SectionHistory, ReduxState::kCascade>& h, float* x,
                  std::uint32_t frames) noexcept
{
    const std::size_t count = std::min(sections.size(), ReduxState::kCascade);
    // The sections run in series, each over the whole block in place, so a section's output is the
    // next one's input. Their histories are kept per section between calls, and the count is
    // limited to the histories there are.
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto b0 = static_cast<float>(sections[k].b0);
        const auto b1 = static_cast<float>(sections[k].b1);
        const auto b2 = static_cast<float>(sections[k].b2);
        const auto a1 = static_cast<float>(sections[k].a1);
        const auto a2 = static_cast<float>(sections[k].a2);
        float z1 = h[k].s1;
        float z2 = h[k].s2;
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            const float in = x[i];
            const float y = b0 * in + z1;
            // z1 takes the old z2, so it has to be updated first.
            z1 = b1 * in + z2 - a1 * y;
            z2 = b2 * in - a2 * y;
            x[i] = y;
        }
        h[k].s1 = z1;
        h[k].s2 = z2;
    }
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ReduxState::ReduxState(Element* owner, std::uint64_t jitterSeed, std::uint64_t ditherSeed) noexcept
    : ProcessingElementState(owner), jitterState(jitterSeed), ditherState(ditherSeed)
{
    // Clears the signal history only, so the two seeds just stored survive.
    Reset();
}

// Returns null when the pool has no room. Without an owner the clone keeps the copied generators.
ElementState* ReduxState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // A copied generator would give every voice the same jitter and dither: each takes seeds of its own.
    if (clone != nullptr)
        if (auto* owner = static_cast<Redux*>(GetOwner()))
        {
            clone->jitterState = owner->NextSeed();
            clone->ditherState = owner->NextSeed();
        }
    return clone;
}

void ReduxState::Reset()
{
    for (std::size_t c = 0; c < static_cast<std::size_t>(kMaxChannels); ++c)
    {
        cascade[c].fill(SectionHistory{});
        resonant[c].ResetState();
        previous[c] = 0.0f;
        level[c] = 0.0f;
        // With the ring all zero it does not matter where the ring position stands, so that is
        // left alone, as are the hold phase and the random streams.
        ring[c].fill(0.0f);
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Redux::RegisterParameters()
{
    std::call_once(
        reduxRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            // Fetched here so that the call in Process is never the first one.
            ReduxTables::Get();
            constexpr const char* owner = "Redux";
            auto& ids = reduxIds;
            const ParameterUnit percent = ParameterUnit::PercentNormalized;
            ids[kRxFrequency] = RegisterColourFloat("Frequency", nullptr, {200.0f, 44100.0f}, 44100.0f,
                                                    ParameterUnit::Hertz, owner, true);
            ParameterDescription<std::int32_t> bits("Bits", 32, IntParameterRange{1, 32});
            bits.ownerType = owner;
            ids[kRxBits] = ParameterRegistry::Instance().Register(bits);
            ids[kRxJitter] = RegisterColourFloat("Jitter", nullptr, {0.0f, 1.0f}, 0.0f, percent, owner);
            ids[kRxType] = RegisterColourOptions("Type", nullptr, 1, kReduxTypes, 2, owner);
            ids[kRxLaw] = RegisterColourOptions("QuantizeLaw", "Quantize Law", 0, kReduxLaws, 2, owner);
            ids[kRxDither] = RegisterColourFloat("Dither", nullptr, {0.0f, 1.0f}, 0.0f, percent, owner);
            ids[kRxFilterFreq] = RegisterColourFloat("FilterFreq", "Filter Freq", {20.0f, 20000.0f}, 10000.0f,
                                                     ParameterUnit::Hertz, owner, true);
            ids[kRxFilterRes] =
                RegisterColourFloat("FilterRes", "Filter Res", {0.0f, 1.0f}, 0.0f, percent, owner);
            ids[kRxFilterMode] = RegisterColourOptions("FilterMode", "Filter Mode", 0, kReduxModes, 3, owner);
            ids[kRxFilterPosition] =
                RegisterColourOptions("FilterPosition", "Filter Position", 0, kReduxPositions, 3, owner);
            ids[kRxAntialiasing] = RegisterColourBool("Antialiasing", nullptr, true, owner);
            ids[kRxMix] = RegisterColourFloat("Mix", nullptr, {0.0f, 1.0f}, 1.0f, percent, owner);
        });
}

const std::array<ParameterId, Redux::kParameterCount>& Redux::GetIds() noexcept
{
    return reduxIds;
}

ParameterId Redux::GetIdByName(const char* name) noexcept
{
    // A linear search by exact name; an unknown name gives 0.
    for (std::size_t k = 0; k < kParameterCount; ++k)
        if (std::strcmp(kReduxNames[k], name) == 0)
            return reduxIds[k];
    return 0;
}

std::int32_t Redux::TailSamples(float sampleRate) noexcept
{
    // Written as a negation so that a rate that is not a number also takes this branch.
    if (!(sampleRate > 0.0f))
        return static_cast<std::int32_t>(ReduxState::kRing);
    // The longest hold (the lowest frequency slowed 5 % by jitter), the ring, and the cascade's slowest
    // mode (sin(pi / 32) of its cutoff, 0.375 of the slowest reduced rate) down by 100 dB.
    const double hold = std::ceil(static_cast<double>(sampleRate) / (0.95 * kMinFrequency));
    const double cutoff = 2.0 * M_PI * 0.375 * 0.95 * kMinFrequency / static_cast<double>(sampleRate);
    // 11.5129 is ln(100000), the number of time constants a decay takes to fall by 100 dB.
    const double decay = 11.512925464970229 / (cutoff * 0.0980171403295606);
    return static_cast<std::int32_t>(hold + std::ceil(decay)) + static_cast<std::int32_t>(ReduxState::kRing);
}

Redux::Redux(const String& elementName) : BasicProcessingElement("Redux", elementName)
{
    RegisterParameters();
    SetDisplayType("Redux");
    // Two states, each with seeds of its own, so their jitter and dither differ.
    SetStates(new ReduxState(this, NextSeed(), NextSeed()), new ReduxState(this, NextSeed(), NextSeed()));
    const auto& ids = reduxIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The slot travels with the binding and comes back to GetFloat and SetFloat, so one pair of
    // accessors serves all the float parameters.
    const auto bindFloat = [&](std::size_t slot)
    {
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[slot], this, &Redux::GetFloat,
                                                               &Redux::SetFloat, slot));
    };
    const auto bindInt = [&](std::size_t slot)
    {
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids[slot], this, &Redux::GetInt,
                                                                      &Redux::SetInt, slot));
    };
    bindFloat(kRxFrequency);
    bindInt(kRxBits);
    bindFloat(kRxJitter);
    bindInt(kRxType);
    bindInt(kRxLaw);
    bindFloat(kRxDither);
    bindFloat(kRxFilterFreq);
    bindFloat(kRxFilterRes);
    bindInt(kRxFilterMode);
    bindInt(kRxFilterPosition);
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids[kRxAntialiasing], this, &Redux::GetAntialiasing,
                                                          &Redux::SetAntialiasing));
    bindFloat(kRxMix);
    AddParameterInfos(std::move(infos));
    // This table has an order of its own: Type stands second here but fourth in ReduxSlot, so the
    // two indices cannot be exchanged.
    SetGenericIdTable({ids[kRxFrequency], ids[kRxType], ids[kRxBits], ids[kRxJitter], ids[kRxDither],
                       ids[kRxLaw], ids[kRxAntialiasing], ids[kRxFilterMode], ids[kRxFilterPosition],
                       ids[kRxFilterFreq], ids[kRxFilterRes], ids[kRxMix]});
}

float Redux::GetFloat(ReduxState* s, std::size_t slot) const
{
    return *ReduxFloatField(*s, slot);
}
void Redux::SetFloat(ReduxState* s, std::size_t slot, float value)
{
    *ReduxFloatField(*s, slot) = value;
}
std::int32_t Redux::GetInt(ReduxState* s, std::size_t slot) const
{
    return *ReduxIntField(*s, slot);
}
void Redux::SetInt(ReduxState* s, std::size_t slot, std::int32_t value)
{
    *ReduxIntField(*s, slot) = value;
}

void Redux::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    auto* state = static_cast<ReduxState*>(context.GetElementState(*this));
    // Reseeding is for a voice's own state. The live state keeps its running streams.
    if (state == nullptr || state == GetLiveState())
        return;
    voiceSeeds.NextPair(event.data1, state->jitterState, state->ditherState);
}

std::int32_t Redux::GetTailLength(RenderContext&)
{
    return TailSamples(GetSampleRate());
}

void Redux::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                    float* const* channels, bool&)
{
    auto& s = static_cast<ReduxState&>(base);
    const float fs = GetSampleRate();
    // Channels beyond the state's limit pass through unchanged.
    const auto count = std::min<std::uint32_t>(GetChannelCount(), ReduxState::kMaxChannels);
    if (frames == 0 || count == 0 || !(fs > 0.0f))
        return;
    MemoryPool& pool = context.GetScratchPool();
    const MemoryPool::ScopedPosition restore(pool);
    const float mix = HeldInRange(s.mix, 0.0f, 1.0f);
    float* dry[ReduxState::kMaxChannels] = {};
    // The dry copy is taken before any filtering, and only when it will be heard. If memory runs
    // out the channels have not been touched yet, so the input passes through as it came.
    if (1.0f - mix > 0.0f)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            dry[c] = pool.AllocateArray<float>(frames);
            if (dry[c] == nullptr)
                return;
            VecCopy(frames, channels[c], dry[c]);
        }

    // The hold period for the call. Held in range where used: a frequency of 0 or below would make it
    // infinite or negative, and the hold phase's wrap would never end.
    const float reduced = HeldInRange(s.frequency, kMinFrequency, 44100.0f);
    const float spread = HeldInRange(s.jitter, 0.0f, 1.0f);
    // One draw per call, so the period is constant within a block and jitter moves it from block
    // to block.
    const float u = ReduxDraw(s.jitterState);
    // Full jitter varies the reduced rate by up to 5 % either way. Without jitter, 12000 Hz at a
    // sample rate of 48000 gives a period of 4 samples.
    const float period = fs / ((spread * 0.1f * (u - 0.5f) + 1.0f) * reduced);
    // 1 bit gives 2 levels and 32 bits about 4.3 billion, too fine for float, so the quantizer
    // works in double.
    const double levels = std::ldexp(1.0, std::clamp(s.bits, 1, 32));
    const float ditherAmount = HeldInRange(s.dither, 0.0f, 1.0f);
    const bool blocker = s.type == 1;
    const bool muLaw = s.quantizeLaw == 1;
    // Impulses spaced further apart carry less power; the square root of the spacing offsets this,
    // for instance a factor of 2 at a period of 4.
    const float impulseWeight = std::sqrt(period);
    const bool resonant = s.filterPosition == 1 || s.filterPosition == 2;
    const BiquadCoefficients resonance = resonant ? ReduxResonance(s, fs) : BiquadCoefficients{};

    // Removes what the reduced rate cannot carry, before the hold samples it. The cutoff is 0.375
    // of that rate: a period of 4 gives 0.094 of the sample rate. The sections are designed anew
    // in each call because jitter moves the period.
    if (s.antialiasing)
    {
        // Above half the rate the order-16 design's poles would leave the unit circle.
        const double cutoff = std::min(0.375 / static_cast<double>(period), kReduxHighestDesign);
        BiquadSectionList sections;
        DesignButterworthSections(16, 0, sections, 1, static_cast<float>(cutoff));
        for (std::uint32_t c = 0; c < count; ++c)
            ReduxCascade(sections, s.cascade[c], channels[c], frames);
    }
    if (s.filterPosition == 1)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            s.resonant[c].SetCoefficients(resonance);
            s.resonant[c].Process(channels[c], frames);
        }

    const ReduxTables& tables = ReduxTables::Get();
    const auto& shape = blocker ? tables.step : tables.impulse;
    // The phase carries over from the last block so that holds run on across block borders; a
    // value that is not finite or is negative starts over at 0.
    float m = s.holdPhase;
    if (!std::isfinite(m) || m < 0.0f)
        m = 0.0f;
    auto position = static_cast<std::size_t>(std::clamp(s.ringPosition, 0, 31));
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        // With a period of 2.5 the phase reaches 3 and wraps to 0.5, then reaches 2.5 and wraps to
        // 0: the holds last 3 and 2 samples in turn and average 2.5.
        if (m >= period)
        {
            // One wrap for any number of periods: a tiny period would otherwise loop about 1/T times.
            m = std::fmod(m, period);
            if (m >= period)
                m = 0.0f;
            const float offset = m - std::floor(m);
            // Drops whole samples that remain when the period has shrunk since the last block.
            m = offset;
            // One dither value for all channels, at most half a quantizer step either way.
            const float r = ReduxDraw(s.ditherState) - 0.5f;
            const double scaled = 64.0 * static_cast<double>(offset);
            // Splits the fraction of a sample into a table phase and a rest for interpolation: an
            // offset of 0.3 gives 19.2, so phase 19 and frac 0.2.
            const auto phase =
                std::min<std::size_t>(static_cast<std::size_t>(scaled), ReduxTables::kPhases - 1);
            const double frac = scaled - static_cast<double>(phase);
            for (std::uint32_t c = 0; c < count; ++c)
            {
                const float x = channels[c][n];
                float xe = s.previous[c] + offset * (x - s.previous[c]);
                if (muLaw)
                {
                    const float sign = xe >= 0.0f ? 1.0f : -1.0f;
                    // Compresses so that quiet signals get more of the steps: 0.5 becomes about
                    // 0.88, and 1 stays 1.
                    xe = sign * std::log(1.0f + 255.0f * std::abs(xe)) * kReduxMuLawScale;
                }
                // Maps -1 to 1 onto the step numbers. At 2 bits there are 4 steps: 0.3 gives 2.6,
                // so step 2, which maps back to 0.
                double q = std::floor((static_cast<double>(xe) * 0.5 + 0.5) * levels +
                                      static_cast<double>(ditherAmount * r));
                // An input of 1 would land on one step too many. The highest output is therefore 1
                // - 2 / levels, for instance 0.5 at 2 bits, while -1 is reached exactly.
                q = std::clamp(q, 0.0, levels - 1.0);
                auto j = static_cast<float>(2.0 * q / levels - 1.0);
                if (muLaw)
                {
                    const float sign = j >= 0.0f ? 1.0f : -1.0f;
                    // The inverse of the compression above, applied to the quantized value.
                    j = sign * (std::exp2(8.0f * std::abs(j)) - 1.0f) / 255.0f;
                }
                // Saved before the level is overwritten, since the step below is the difference of
                // the two.
                const float k = s.level[c];
                s.level[c] = j;
                auto& row = s.ring[c];
                const double* entry = shape.data() + phase;
                if (blocker)
                {
                    const float change = j - k;
                    for (std::size_t t = 0; t < ReduxState::kRing; ++t, entry += ReduxTables::kPhases)
                    {
                        // entry[1] at the last phase is the first entry of the next row, so the
                        // table reads as one continuous curve, and the last row needs one entry
                        // beyond kRing x kPhases.
                        const double value = entry[0] + frac * (entry[1] - entry[0]);
                        // The output adds the new level at once, so the ring holds only the
                        // correction: where the table is 0 the old level still sounds, where it is
                        // 1 the new one does. Adding rather than assigning lets the transitions of
                        // close holds overlap.
                        row[(position + t) % ReduxState::kRing] += change * static_cast<float>(value - 1.0);
                    }
                }
                else
                {
                    // In this mode the level itself is not added to the output; the sound consists
                    // of the weighted impulses alone.
                    const float weight = j * impulseWeight;
                    for (std::size_t t = 0; t < ReduxState::kRing; ++t, entry += ReduxTables::kPhases)
                    {
                        const double value = entry[0] + frac * (entry[1] - entry[0]);
                        row[(position + t) % ReduxState::kRing] += weight * static_cast<float>(value);
                    }
                }
            }
        }
        for (std::uint32_t c = 0; c < count; ++c)
        {
            // The input has to be kept before the output overwrites it in the same buffer.
            s.previous[c] = channels[c][n];
            float& entry = s.ring[c][position];
            channels[c][n] = entry + (blocker ? s.level[c] : 0.0f);
            // Cleared once played, so the slot starts from zero when the ring comes round to it.
            entry = 0.0f;
        }
        // Moves once per sample, after the channels have read the same slot.
        position = (position + 1) % ReduxState::kRing;
        m += 1.0f;
    }
    s.holdPhase = m;
    s.ringPosition = static_cast<std::int32_t>(position);

    for (std::uint32_t c = 0; c < count; ++c)
    {
        if (s.filterPosition == 2)
        {
            s.resonant[c].SetCoefficients(resonance);
            s.resonant[c].Process(channels[c], frames);
        }
        const auto& history = s.cascade[c];
        // Checked once per block, on the state left at its end, since it is the state that would
        // carry the trouble into later blocks.
        const bool broken = !std::isfinite(s.resonant[c].s1) || !std::isfinite(s.level[c]) ||
                            !std::isfinite(s.previous[c]) ||
                            std::any_of(history.begin(), history.end(),
                                        [](const ReduxState::SectionHistory& h)
                                        { return !std::isfinite(h.s1) || !std::isfinite(h.s2); });
        if (broken)
        {
            // A non-finite input would hold the filters not a number: the channel starts again at rest.
            s.cascade[c].fill(ReduxState::SectionHistory{});
            s.resonant[c].ResetState();
            s.previous[c] = 0.0f;
            s.level[c] = 0.0f;
            s.ring[c].fill(0.0f);
            VecZero(frames, channels[c]);
        }
        if (dry[c] != nullptr)
        {
            // A dry copy exists only for a mix below 1; at full mix the wet signal goes out
            // unscaled.
            VecScaleInPlace(frames, channels[c], mix);
            VecScaleInPlace(frames, dry[c], 1.0f - mix);
            VecAddInPlace(frames, dry[c], channels[c]);
        }
    }
}
} // namespace vyr
