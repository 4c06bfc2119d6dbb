/*
 * Colours sound with a vowel by running each channel through a resonant four-pole ladder and then
 * a ten-tap recursive filter whose weights come from a fixed table. Parameter setters only store a
 * value and raise a dirty flag; the next Process call turns "Freq" and "Q" into coefficients
 * before it touches audio. Registration must come before the ids are used, so the constructor runs
 * it first. Coefficients are shared by all channels of a state, while the filter memories are kept
 * per channel and carry the sound from one block to the next.
 */
#include "Vyr/Effects/Filters/TalkBox.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace vyr
{
namespace
{
// Both ids stay 0 until registration has run, and GetParameterId below treats 0 as "not found".
ParameterId talkBoxFilterModeId = 0;
ParameterId talkBoxVowelModeId = 0;
std::once_flag talkBoxRegistered;

// The position in each list is the stored parameter value, so the order must match the mode tests
// in Process and the rows of kVowelCoefficients.
const char* const kTalkBoxFilterModes[] = {"LP", "HP", "BP"};
const char* const kTalkBoxVowels[] = {"A", "E", "I", "O", "U"};

// Values run from 0 to count - 1 with 0 as the default: three labels give 0..2, starting at "LP".
ParameterId RegisterTalkBoxEnum(const char* name, const char* displayName, const char* const* labels,
                                std::int32_t count)
{
    ParameterDescription<std::int32_t> description(name, 0, IntParameterRange{0, count - 1});
    description.displayName = displayName;
    description.ownerType = "TalkBox";
    MakeEnumEntries(description, labels, count);
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// The large weights nearly cancel, so every digit matters and the sums need double precision. Row
// A's ten weights add up to about 0.999992; a steady input therefore settles at about 8.11e-06 /
// 8.04e-06, close to unity gain.
const double TalkBox::kVowelCoefficients[5][11] = {
    {8.11044e-06, 8.943665402, -36.83889529, 92.01697887, -154.337906, 181.6233289, -151.8651235, 89.09614114,
     -35.10298511, 8.388101016, -0.923313471},
    {4.36215e-06, 8.90438318, -36.55179099, 91.05750846, -152.422234, 179.1170248, -149.6496211, 87.78352223,
     -34.60687431, 8.282228154, -0.914150747},
    {3.33819e-06, 8.893102966, -36.49532826, 90.96543286, -152.4545478, 179.4835618, -150.315433, 88.43409371,
     -34.98612086, 8.407803364, -0.932568035},
    {1.13572e-06, 8.994734087, -37.2084849, 93.22900521, -156.6929844, 184.596544, -154.3755513, 90.49663749,
     -35.58964535, 8.478996281, -0.929252233},
    {4.09431e-07, 8.997322763, -37.20218544, 93.11385476, -156.2530937, 183.7080141, -153.2631681,
     89.59539726, -35.12454591, 8.338655623, -0.910251753},
};

// ---- State ------------------------------------------------------------------------------------------------

ElementState* TalkBoxState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // The pool must be set before the clone is prepared, because Prepare sizes the channel
    // records. A failed clone is passed on as null.
    if (clone != nullptr)
        clone->channels.UseVoicePool(&pool);
    return clone;
}

void TalkBoxState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // A negative channel count is raised to 0 first, as the cast would otherwise turn it into a
    // huge size.
    channels.Resize(static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)), TalkBoxChannel{});
    Reset();
    coefficientsDirty = true;
    UpdateCoefficients();
}

void TalkBoxState::Reset()
{
    for (TalkBoxChannel& channel : channels)
        channel = TalkBoxChannel{};
}

// Maps the cutoff to a pole coefficient. At 1000 Hz and 44100 Hz, f is about 0.0404, poleGain
// about 0.0713 and poleFeedback about -0.857.
void TalkBoxState::UpdateCoefficients() noexcept
{
    coefficientsDirty = false;
    // The negated test also catches NaN, which fails every comparison and becomes 0. The upper
    // limit of 0.5 is reached at about 0.28 of the sample rate, some 12.4 kHz at 44100 Hz.
    float f = freq * 1.78f / GetSampleRate();
    if (!(f >= 0.0f))
        f = 0.0f;
    else if (f > 0.5f)
        f = 0.5f;
    const double fd = f;
    const double q1 = 1.0 - fd;
    poleGain = fd + 0.8 * fd * q1;
    // This relation gives each pole unity gain for a steady input: y = 2 * poleGain * x / (1 +
    // poleFeedback) = x.
    poleFeedback = 2.0 * poleGain - 1.0;
    // Past 1 the cubic after the last pole bounds nothing: the loop diverges (noise at Q 2 near the ceiling).
    const float held = HeldInRange(resonance, 0.0f, 1.0f) * 0.95f;
    // The factor compensates the feedback for the cutoff, from 3.8 at f = 0 down to 1.475 at f =
    // 0.5, where full resonance gives about 1.40.
    resonanceGain = static_cast<double>(held) * (1.0 + 0.5 * q1 * (fd + 5.6 * q1 * q1));
}

// ---- Element ----------------------------------------------------------------------------------------------

void TalkBox::RegisterParameters()
{
    std::call_once(talkBoxRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       FilterParameters::RegisterParameters();
                       talkBoxFilterModeId =
                           RegisterTalkBoxEnum("FilterMode", "Filter Mode", kTalkBoxFilterModes, 3);
                       talkBoxVowelModeId = RegisterTalkBoxEnum("VowelMode", "Vowel Mode", kTalkBoxVowels, 5);
                   });
}

ParameterId TalkBox::GetFilterModeId() noexcept
{
    return talkBoxFilterModeId;
}
ParameterId TalkBox::GetVowelModeId() noexcept
{
    return talkBoxVowelModeId;
}

TalkBox::TalkBox(const String& elementName) : PerVoiceRecordsEffect<TalkBoxChannel>("TalkBox", elementName)
{
    // The bindings below copy the ids, so these must exist by now.
    RegisterParameters();
    SetStates(new TalkBoxState(this), new TalkBoxState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::FreqId(), this,
                                                           &TalkBox::GetFreq, &TalkBox::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::QId(), this,
                                                           &TalkBox::GetResonance, &TalkBox::SetResonance));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        talkBoxFilterModeId, this, &TalkBox::GetFilterMode, &TalkBox::SetFilterMode));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        talkBoxVowelModeId, this, &TalkBox::GetVowelMode, &TalkBox::SetVowelMode));
    AddParameterInfos(std::move(infos));
    // This order defines the generic names and differs from the binding order above.
    SetGenericIdTable(
        {talkBoxFilterModeId, talkBoxVowelModeId, FilterParameters::FreqId(), FilterParameters::QId()});
}

ParameterId TalkBox::GetParameterId(const char* parameterName) const
{
    // The element's own names win; the shared filter names are asked only when the base finds
    // nothing.
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

std::int32_t TalkBox::GetTailLength(RenderContext&)
{
    // The length follows the rate alone, not "Q" or the vowel: 4800 frames at 48000 Hz.
    return static_cast<std::int32_t>(0.1f * GetSampleRate());
}

void TalkBox::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                      float* const* buffers, bool&)
{
    auto& state = static_cast<TalkBoxState&>(base);
    if (state.coefficientsDirty)
        state.UpdateCoefficients();
    // Channels beyond the prepared records are left as they came in.
    const auto count = std::min<std::size_t>(state.channels.size(), GetChannelCount());
    const double p = state.poleGain;
    const double k = state.poleFeedback;
    const double r = state.resonanceGain;
    const std::int32_t mode = state.filterMode;
    // A vowel outside 0..4 falls back to row A.
    const double* c = kVowelCoefficients[state.vowelMode >= 0 && state.vowelMode <= 4 ? state.vowelMode : 0];
    for (std::size_t ch = 0; ch < count; ++ch)
    {
        float* data = buffers[ch];
        TalkBoxChannel& memory = state.channels[ch];
        // Any other mode skips the ladder and leaves its memory as it was; the vowel filter still
        // runs.
        if (mode >= 0 && mode <= 2)
        {
            double x1 = memory.ladder[0], y1 = memory.ladder[1], y2 = memory.ladder[2], y3 = memory.ladder[3],
                   y4 = memory.ladder[4];
            for (std::uint32_t i = 0; i < frames; ++i)
            {
                double x = std::max(static_cast<double>(std::min(data[i], 1.0f)), -1.0);
                // The feedback uses the last pole's output from the previous sample, so the loop
                // has a delay of one sample.
                x -= r * y4;
                // Each pole needs the previous output of the pole before it, which is saved here
                // before being overwritten.
                const double t1 = y1;
                y1 = p * (x + x1) - k * y1;
                const double t2 = y2;
                y2 = p * (y1 + t1) - k * y2;
                const double t3 = y3;
                y3 = p * (y2 + t2) - k * y3;
                y4 = p * (y3 + t3) - k * y4;
                // The cubic softly limits the last pole, turning 1 into about 0.833. The limited
                // value is what the feedback and this pole's own recursion see next.
                y4 = y4 - 0.166667 * y4 * y4 * y4;
                x1 = x;
                // The high-pass subtracts from x after feedback, not from the raw input; the
                // band-pass is the scaled difference of the last two poles.
                const double out = mode == 0 ? y4 : (mode == 1 ? x - y4 : 3.0 * (y3 - y4));
                data[i] = static_cast<float>(out);
            }
            memory.ladder = {x1, y1, y2, y3, y4};
        }
        std::array<double, 10>& m = memory.formant;
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            double y = c[0] * static_cast<double>(data[i]);
            for (std::size_t j = 0; j < 10; ++j)
                y += c[j + 1] * m[j];
            data[i] = static_cast<float>(y);
            // Shifting from the oldest slot down keeps each value until it has been copied. The
            // memory holds the unrounded double, not the float written to the buffer.
            for (std::size_t j = 9; j > 0; --j)
                m[j] = m[j - 1];
            m[0] = y;
        }
    }
}

bool TalkBox::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "TalkBoxFreq", FilterParameters::FreqId());
        // A missing attribute leaves "Q" at its current value.
        if (const std::optional<float> q =
                node != nullptr ? XmlGetOptionalFloat(node, "TalkBoxResonance") : std::nullopt)
            Element::SetParameter(FilterParameters::QId(), HeldInRange(*q, 0.0f, 1.0f));
        LoadLegacyInt(*this, node, "TalkBoxFilterMode", talkBoxFilterModeId);
        LoadLegacyInt(*this, node, "TalkBoxVowelMode", talkBoxVowelModeId);
    }
    return true;
}
} // namespace vyr
