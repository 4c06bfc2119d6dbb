/*
 * Runs sound in place through eight biquad bands in series, each with a fixed filter type. The
 * setters store raw values in a state's bands; once the element is prepared they also redesign
 * that band and raise coefficientsChanged. The next Process on that state copies designs and
 * switches into the bank, then runs the kernel that Prepare chose. Until Prepare has run the
 * kernel is null and the sound passes unchanged. The parameter ids live in one table for the whole
 * process, filled once before a constructor reads it.
 */
#include "Vyr/Effects/EQ/ParametricEQ.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <mutex>

namespace vyr
{
namespace
{
constexpr std::size_t kParametricBands = ParametricEQState::kBands;
constexpr std::size_t kParametricFields = 4;

// Laid out band by band, four ids each in the order Freq, Q, Gain, Enable, so band 2's Q sits at 2
// * 4 + 1 = 9. Entries are 0 until registration has run.
std::array<ParameterId, kParametricBands * kParametricFields> parametricIds{};
std::once_flag parametricRegistered;

// These limits serve twice: as the registered ranges and as the bounds Design holds values to. The
// slope formula in Design repeats the Q limits as literals, so a change here has to be made there
// too.
constexpr float kParametricMinFreq = 10.0f;
constexpr float kParametricMaxFreq = 20000.0f;
constexpr float kParametricMinQ = 0.2f;
constexpr float kParametricMaxQ = 12.0f;
constexpr float kParametricMinGain = -30.0f;
constexpr float kParametricMaxGain = 20.0f;

struct ParametricBandDefault
{
    std::int32_t type;
    float freq;
    float q;
    /** The display names' prefix; bands 3 to 6 number their peaks. */
    const char* label;
};
constexpr std::array<ParametricBandDefault, kParametricBands> kParametricBandDefaults{{
    {ParametricEQState::HighPass, 30.0f, 0.7f, "HP"},
    {ParametricEQState::LowShelf, 70.0f, 12.0f, "LShelf"},
    {ParametricEQState::Peak, 180.0f, 0.7f, "Peak %1"},
    {ParametricEQState::Peak, 520.0f, 0.7f, "Peak %1"},
    {ParametricEQState::Peak, 1870.0f, 0.7f, "Peak %1"},
    {ParametricEQState::Peak, 3900.0f, 0.7f, "Peak %1"},
    {ParametricEQState::HighShelf, 7400.0f, 12.0f, "HShelf"},
    {ParametricEQState::LowPass, 16000.0f, 0.7f, "LP"},
}};

/** The generic ids' positions: Enable and Freq of every band, Gain and Q between them for bands 2 to 7. */
constexpr std::array<std::array<std::int32_t, 2>, 28> kParametricGenericOrder{{
    {0, 3}, {0, 0}, {1, 3}, {1, 0}, {1, 2}, {1, 1}, {2, 3}, {2, 0}, {2, 2}, {2, 1},
    {3, 3}, {3, 0}, {3, 2}, {3, 1}, {4, 3}, {4, 0}, {4, 2}, {4, 1}, {5, 3}, {5, 0},
    {5, 2}, {5, 1}, {6, 3}, {6, 0}, {6, 2}, {6, 1}, {7, 3}, {7, 0},
}};

// Bands count from 0 here: band 2 with "Freq" gives "Peak 1 Freq", band 0 gives "HP Freq". An
// empty field gives the prefix alone, which names the band's switch; a null field is not allowed.
String ParametricBandDisplayName(std::size_t band, const char* field)
{
    String prefix(kParametricBandDefaults[band].label);
    if (band >= 2 && band <= 5)
        prefix = prefix.Arg(static_cast<int>(band) - 1);
    if (field[0] == '\0')
        return prefix;
    return prefix + String(" ") + String(field);
}

// The names count from 1, so band 0 registers "Freq1" to "Enable1". Each id is stored at its
// field's position, which GetBandParameterId relies on.
void RegisterParametricBand(std::size_t band)
{
    ParameterRegistry& registry = ParameterRegistry::Instance();
    const String number = String::FromInt(static_cast<std::int32_t>(band) + 1);
    const ParametricBandDefault& defaults = kParametricBandDefaults[band];
    ParameterId* ids = &parametricIds[band * kParametricFields];

    ParameterDescription<float> freq(String("Freq%1").Arg(number), {kParametricMinFreq, kParametricMaxFreq},
                                     ParameterUnit::Hertz, nullptr, defaults.freq);
    freq.SetLogMapper({kParametricMinFreq, kParametricMaxFreq});
    freq.displayName = ParametricBandDisplayName(band, "Freq");
    freq.ownerType = "ParametricEQ";
    ids[0] = registry.Register(freq);

    ParameterDescription<float> q(String("Q%1").Arg(number), {kParametricMinQ, kParametricMaxQ},
                                  ParameterUnit::Generic, nullptr, defaults.q);
    q.displayName = ParametricBandDisplayName(band, "Q");
    q.ownerType = "ParametricEQ";
    ids[1] = registry.Register(q);

    ParameterDescription<float> gain(String("Gain%1").Arg(number), {kParametricMinGain, kParametricMaxGain},
                                     ParameterUnit::Decibels, nullptr, 0.0f);
    gain.displayName = ParametricBandDisplayName(band, "Gain");
    gain.ownerType = "ParametricEQ";
    ids[2] = registry.Register(gain);

    ParameterDescription<bool> enable(String("Enable%1").Arg(number), false);
    enable.displayName = ParametricBandDisplayName(band, "");
    enable.ownerType = "ParametricEQ";
    ids[3] = registry.Register(enable);
}

/** One transposed direct form II step in double precision. */
inline double ParametricSection(const double (&c)[5][ParametricEQState::kMaxChannels],
                                double (&s)[2][ParametricEQState::kMaxChannels], std::size_t ch,
                                double x) noexcept
{
    // From rest, a first sample x = 1 gives y = b0 and leaves b1 - a1 * b0 and b2 - a2 * b0 in
    // memory. The first word is updated before the second because it needs the second's old value.
    const double y = c[0][ch] * x + s[0][ch];
    s[0][ch] = c[1][ch] * x + s[1][ch] - c[3][ch] * y;
    s[1][ch] = c[2][ch] * x - c[4][ch] * y;
    return y;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

void ParametricEQState::Band::Design(float sampleRate) noexcept
{
    // Stored and modulated values may lie anywhere: the designs take them within the ranges.
    const double f = HeldInRange(freq, kParametricMinFreq, kParametricMaxFreq);
    const float heldQ = HeldInRange(q, kParametricMinQ, kParametricMaxQ);
    const double g = HeldInRange(gain, kParametricMinGain, kParametricMaxGain);
    // Shelves take a slope instead of Q, mapped linearly from 0.2..12 to 0.1..1: Q 6.1 gives 0.55,
    // and the shelves' default of 12 gives 1.
    const float slope = 0.1f + (1.0f - 0.1f) * (heldQ - 0.2f) / (12.0f - 0.2f);
    switch (type)
    {
    case ParametricEQState::Peak:
        DesignPeak(coefficients, sampleRate, f, g, heldQ);
        break;
    case ParametricEQState::LowShelf:
        DesignLowShelf(coefficients, sampleRate, f, g, slope);
        break;
    case ParametricEQState::HighShelf:
        DesignHighShelf(coefficients, sampleRate, f, g, slope);
        break;
    case ParametricEQState::LowPass:
        DesignLowPass(coefficients, sampleRate, f, heldQ);
        break;
    default:
        DesignHighPass(coefficients, sampleRate, f, heldQ);
        break;
    }
    // Relies on the enum placing the peak and both shelves at 0 to 2. A pass filter is never flat:
    // its gain is 0 by default and it must still run. The test reads the stored gain, not the held
    // one.
    flat = type <= ParametricEQState::HighShelf && gain == 0.0f;
}

// Gain and enable keep Band's initial values, 0 dB and off, which match the registered defaults.
// Nothing is designed yet, as the rate comes with Prepare.
ParametricEQState::ParametricEQState(Element* owner) noexcept : ProcessingElementState(owner)
{
    for (std::size_t b = 0; b < kParametricBands; ++b)
    {
        bands[b].type = kParametricBandDefaults[b].type;
        bands[b].freq = kParametricBandDefaults[b].freq;
        bands[b].q = kParametricBandDefaults[b].q;
    }
}

void ParametricEQState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    for (Band& band : bands)
        band.Design(sampleRate);
    bank.channelCount =
        static_cast<std::uint64_t>(std::clamp(GetOutputNumChannels(0), 0, static_cast<int>(kMaxChannels)));
    for (auto& band : bank.state)
        for (auto& word : band)
            std::fill(std::begin(word), std::end(word), 0.0);
    // ProcessStereo uses channels[0] and channels[1] without a check, so it is picked for exactly
    // two channels.
    kernel = bank.channelCount == 2 ? &FilterBank::ProcessStereo : &FilterBank::ProcessChannels;
    // The bank still holds coefficients for the former rate and channel count. Going from 2 to 6
    // channels, slots 2 to 5 would stay unfilled without a fresh copy in the next Process.
    coefficientsChanged = true;
}

void ParametricEQState::Process(float* const* channels, std::uint32_t frames) noexcept
{
    if (coefficientsChanged)
    {
        for (std::size_t b = 0; b < kParametricBands; ++b)
        {
            const BiquadDesign& d = bands[b].coefficients;
            const double values[5] = {d.b0, d.b1, d.b2, d.a1, d.a2};
            for (std::size_t k = 0; k < 5; ++k)
                std::fill_n(bank.coefficients[b][k], bank.channelCount, values[k]);
            // A band raised from 0 dB to 3 dB counts as coming on, just like one that is switched
            // on.
            const bool active = bands[b].enable && !bands[b].flat;
            // A band coming on starts from rest; one switched off keeps its state but does not run.
            if (active && !bank.active[b])
            {
                std::fill_n(bank.state[b][0], bank.channelCount, 0.0);
                std::fill_n(bank.state[b][1], bank.channelCount, 0.0);
            }
            bank.active[b] = active;
        }
        bank.bandCount = kParametricBands;
        coefficientsChanged = false;
    }
    if (kernel != nullptr && frames > 0)
        (bank.*kernel)(channels, frames);
}

// Each band reads what the band before it wrote, so the index order is the order of the chain.
// Samples are narrowed to float between bands, while the filter memory stays double.
void ParametricEQState::FilterBank::ProcessStereo(float* const* channels, std::uint32_t frames) noexcept
{
    float* left = channels[0];
    float* right = channels[1];
    for (std::size_t b = 0; b < bandCount; ++b)
    {
        if (!active[b])
            continue;
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            left[i] = static_cast<float>(ParametricSection(coefficients[b], state[b], 0, left[i]));
            right[i] = static_cast<float>(ParametricSection(coefficients[b], state[b], 1, right[i]));
        }
    }
}

// Channels share no filter memory, so finishing one before the next gives the same result as
// interleaving them. With a count of 0 no sample is touched.
void ParametricEQState::FilterBank::ProcessChannels(float* const* channels, std::uint32_t frames) noexcept
{
    for (std::size_t b = 0; b < bandCount; ++b)
    {
        if (!active[b])
            continue;
        for (std::size_t ch = 0; ch < channelCount; ++ch)
        {
            float* data = channels[ch];
            for (std::uint32_t i = 0; i < frames; ++i)
                data[i] = static_cast<float>(ParametricSection(coefficients[b], state[b], ch, data[i]));
        }
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void ParametricEQ::RegisterParameters()
{
    // Each constructor calls this as well; call_once lets one caller do the work and makes
    // concurrent ones wait until the ids are there.
    std::call_once(parametricRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       for (std::size_t band = 0; band < kParametricBands; ++band)
                           RegisterParametricBand(band);
                   });
}

// Arguments out of range give 0, the same value an unregistered entry holds.
ParameterId ParametricEQ::GetBandParameterId(std::size_t band, std::size_t field) noexcept
{
    if (band >= kParametricBands || field >= kParametricFields)
        return 0;
    return parametricIds[band * kParametricFields + field];
}

ParametricEQ::ParametricEQ(const String& elementName) : BasicProcessingElement("ParametricEQ", elementName)
{
    RegisterParameters();
    SetDisplayType("8 Band EQ");
    SetStates(new ParametricEQState(this), new ParametricEQState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::size_t b = 0; b < kParametricBands; ++b)
    {
        // The band index b is bound into each info and comes back as the band argument of getter
        // and setter, so one pair serves eight parameters.
        infos.push_back(std::make_unique<ParameterInfo<float>>(GetFreqId(b), this, &ParametricEQ::GetFreq,
                                                               &ParametricEQ::SetFreq, b));
        infos.push_back(std::make_unique<ParameterInfo<float>>(GetQId(b), this, &ParametricEQ::GetQ,
                                                               &ParametricEQ::SetQ, b));
        infos.push_back(std::make_unique<ParameterInfo<float>>(GetGainId(b), this, &ParametricEQ::GetGain,
                                                               &ParametricEQ::SetGain, b));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(GetEnableId(b), this, &ParametricEQ::GetEnable,
                                                              &ParametricEQ::SetEnable, b));
    }
    AddParameterInfos(std::move(infos));
    std::vector<ParameterId> generic;
    for (const auto& [band, field] : kParametricGenericOrder)
        generic.push_back(
            GetBandParameterId(static_cast<std::size_t>(band), static_cast<std::size_t>(field)));
    SetGenericIdTable(std::move(generic));
}

// Before preparation there is no rate to design for, so the value is only stored and Prepare
// designs from it later. Afterwards one band is redesigned, but the flag makes the next Process
// copy all eight.
void ParametricEQ::Changed(ParametricEQState* state, std::size_t band)
{
    if (!IsPrepared())
        return;
    state->bands[band].Design(GetSampleRate());
    state->coefficientsChanged = true;
}

// The value is stored as given and only the design holds it to the range: with 30000 set, GetFreq
// returns 30000 while the filter sits at 20000 Hz. Q and gain work the same way.
void ParametricEQ::SetFreq(ParametricEQState* state, std::size_t band, float value)
{
    state->bands[band].freq = value;
    Changed(state, band);
}

void ParametricEQ::SetQ(ParametricEQState* state, std::size_t band, float value)
{
    state->bands[band].q = value;
    Changed(state, band);
}

void ParametricEQ::SetGain(ParametricEQState* state, std::size_t band, float value)
{
    state->bands[band].gain = value;
    Changed(state, band);
}

// The switch plays no part in the design; the call is needed for its flag, without which the bank
// would keep the former setting.
void ParametricEQ::SetEnable(ParametricEQState* state, std::size_t band, bool value)
{
    state->bands[band].enable = value;
    Changed(state, band);
}

bool ParametricEQ::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy || node == nullptr)
        return true;
    for (std::size_t i = 0; i < kParametricBands; ++i)
    {
        // These attribute names count from 0 while the parameters count from 1: "EQFreq0" sets
        // "Freq1".
        const String index = String::FromInt(static_cast<std::int32_t>(i));
        LoadLegacyFloat(*this, node, String("EQFreq%1").Arg(index).CStr(), GetFreqId(i));
        LoadLegacyFloat(*this, node, String("EQGain%1").Arg(index).CStr(), GetGainId(i));
        // An older band without a readable Q had the narrowest shelf slope.
        if (!LoadLegacyFloat(*this, node, String("EQQ%1").Arg(index).CStr(), GetQId(i)))
            Element::SetParameter(GetQId(i), kParametricMinQ);
        // Without a number the switch keeps its current value; 0 and negative numbers turn the
        // band off.
        if (const std::optional<std::int32_t> on =
                XmlGetOptionalInt(node, String("EQEnable%1").Arg(index).CStr()))
            Element::SetParameter(GetEnableId(i), *on > 0);
    }
    return true;
}

std::int32_t ParametricEQ::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

// A bus that has gained channels is still processed: prepared for 2 and now 6, the first two are
// filtered and the others pass unchanged.
void ParametricEQ::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                           float* const* channels, bool&)
{
    auto& state = static_cast<ParametricEQState&>(base);
    // The bank runs the channels it was prepared for; a bus that has fewer since is left until it is
    // prepared again.
    if (state.bank.channelCount > GetChannelCount())
        return;
    state.Process(channels, frames);
}
} // namespace vyr
