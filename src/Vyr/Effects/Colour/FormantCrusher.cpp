/*
 * Filters each channel with a resonant low-pass and then reduces the result to a coarse ramp or
 * staircase, both tuned by a pair of vowel formants. Setters in the header only store values and,
 * apart from the mix, raise the state's dirty flag; Process sees the flag and has UpdateFilters
 * turn the values into coefficients and a reducer period before any sample is touched. Filter
 * history and reducer phase live in the state and carry over between blocks. The parameter ids are
 * shared by the whole process and are filled once, by the registration that the constructor
 * triggers first.
 */
#include "Vyr/Effects/Colour/FormantCrusher.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/Colour/ColourParameters.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Every id is 0 until RegisterParameters has run, so the static getters answer 0 before that.
struct FormantCrusherIds
{
    ParameterId morph = 0;
    ParameterId q = 0;
    ParameterId formant = 0;
    ParameterId mix = 0;
    ParameterId bite = 0;
    ParameterId filterA = 0;
    ParameterId filterB = 0;
};
FormantCrusherIds formantIds;
std::once_flag formantRegistered;

// The option value is the index here and in both formant tables below, so the three must keep the
// same order and length. Value 2, for example, is "I" with 250 Hz and 1700 Hz.
constexpr const char* kVowelLabels[FormantCrusher::kVowels] = {
    "A", "E (/er/)", "I", "O", "U (/oo/)", "/u/", "/uh/", "/ae/", "/e/", "/i/", "/iy/"};
constexpr double kFirstFormants[FormantCrusher::kVowels] = {700, 500, 250, 570, 300, 440,
                                                            520, 660, 530, 390, 270};
constexpr double kSecondFormants[FormantCrusher::kVowels] = {1100, 1350, 1700, 840,  870, 1020,
                                                             1190, 1720, 1840, 1990, 2290};

// Holds an index within the tables: -1 reads entry 0 and 11 reads entry 10.
std::size_t VowelIndex(std::int32_t vowel) noexcept
{
    return static_cast<std::size_t>(std::clamp(vowel, 0, FormantCrusher::kVowels - 1));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

void FormantCrusherState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The history is cleared before the filters are computed; UpdateFilters leaves history alone,
    // so neither call replaces the other.
    Reset();
    UpdateFilters();
}

// Step and target may keep old values: with the phase at 0 the next sample takes a new target and
// computes a new step before either is read. Bite and period stay too, since UpdateFilters owns
// them.
void FormantCrusherState::Reset()
{
    for (std::int32_t c = 0; c < kMaxChannels; ++c)
    {
        filters[static_cast<std::size_t>(c)].ResetState();
        FormantReducer& reducer = reducers[static_cast<std::size_t>(c)];
        reducer.phase = 0.0;
        reducer.ramp = 0.0f;
    }
}

void FormantCrusherState::UpdateFilters() noexcept
{
    // Cleared even when there is no sample rate yet; Prepare calls this again without looking at
    // the flag, so values set before then still arrive.
    dirty = false;
    const double fs = static_cast<double>(GetSampleRate());
    if (!(fs > 0.0))
        return;
    // Vowels index the table and Q divides: both are held within their ranges (modulation reaches anywhere).
    const double m = static_cast<double>(HeldInRange(morph, 0.0f, 1.0f));
    // The shift is in octaves: -1 halves both formants, 0 leaves them and 1 doubles them.
    const double shift = std::exp2(static_cast<double>(HeldInRange(formant, -1.0f, 1.0f)));
    const std::size_t a = VowelIndex(filterA);
    const std::size_t b = VowelIndex(filterB);
    // The morph moves by equal ratios rather than equal steps in Hz. From "A" (700 Hz) to "I" (250
    // Hz) at 0.5 this gives 700 x (250 / 700)^0.5, about 418 Hz. The table holds no zero, so the
    // division is defined.
    f1 = kFirstFormants[a] * shift * std::pow(kFirstFormants[b] / kFirstFormants[a], m);
    f2 = kSecondFormants[a] * shift * std::pow(kSecondFormants[b] / kSecondFormants[a], m);
    const BiquadCoefficients lowPass =
        MakeLowPassCoefficients(f1 / fs, static_cast<double>(HeldInRange(q, 10.0f, 20.0f)));
    // The period is the sample rate over the sum of the formants, in samples. "A" unshifted at 48
    // kHz gives 48000 / (700 + 1100), about 26.7 samples between targets.
    const auto sum = static_cast<float>(f1 / fs + f2 / fs);
    const double period = 1.0 / static_cast<double>(sum);
    const float held = HeldInRange(bite, 0.0f, 1.0f);
    // All twelve channels are written, whatever the element's channel count, so a change of that
    // count needs no new update.
    for (std::size_t c = 0; c < static_cast<std::size_t>(kMaxChannels); ++c)
    {
        filters[c].SetCoefficients(lowPass);
        reducers[c].period = period;
        reducers[c].bite = held;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void FormantCrusher::RegisterParameters()
{
    // Constructors may call this repeatedly; the body runs once and later calls find the ids
    // filled.
    std::call_once(
        formantRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            constexpr const char* owner = "FormantCrusher";
            FormantCrusherIds& ids = formantIds;
            const ParameterUnit percent = ParameterUnit::PercentNormalized;
            ids.morph = RegisterColourFloat("Morph", "Morph", {0.0f, 1.0f}, 0.0f, percent, owner);
            ids.q = RegisterColourFloat("Q", "Q", {10.0f, 20.0f}, 10.0f, ParameterUnit::Generic, owner);
            ids.formant = RegisterColourFloat("Formant", "Formant", {-1.0f, 1.0f}, 0.0f, percent, owner);
            ids.mix = RegisterColourFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f, percent, owner);
            ids.bite = RegisterColourFloat("Bite", "Bite", {0.0f, 1.0f}, 0.0f, percent, owner);
            ids.filterA = RegisterColourOptions("FilterA", "Filter A", 0, kVowelLabels, kVowels, owner);
            ids.filterB = RegisterColourOptions("FilterB", "Filter B", 2, kVowelLabels, kVowels, owner);
        });
}

ParameterId FormantCrusher::GetMorphId() noexcept
{
    return formantIds.morph;
}
ParameterId FormantCrusher::GetQId() noexcept
{
    return formantIds.q;
}
ParameterId FormantCrusher::GetFormantId() noexcept
{
    return formantIds.formant;
}
ParameterId FormantCrusher::GetMixId() noexcept
{
    return formantIds.mix;
}
ParameterId FormantCrusher::GetBiteId() noexcept
{
    return formantIds.bite;
}
ParameterId FormantCrusher::GetFilterAId() noexcept
{
    return formantIds.filterA;
}
ParameterId FormantCrusher::GetFilterBId() noexcept
{
    return formantIds.filterB;
}

double FormantCrusher::FirstFormant(std::int32_t vowel) noexcept
{
    return kFirstFormants[VowelIndex(vowel)];
}

double FormantCrusher::SecondFormant(std::int32_t vowel) noexcept
{
    return kSecondFormants[VowelIndex(vowel)];
}

FormantCrusher::FormantCrusher(const String& elementName)
    : BasicProcessingElement("FormantCrusher", elementName)
{
    // Must come first: the bindings and the generic table below copy the ids.
    RegisterParameters();
    SetDisplayType("Formant Crusher");
    SetStates(new FormantCrusherState(this), new FormantCrusherState(this));
    const FormantCrusherIds& ids = formantIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    const auto bind = [&](ParameterId id, auto getter, auto setter)
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, getter, setter)); };
    bind(ids.morph, &FormantCrusher::GetMorph, &FormantCrusher::SetMorph);
    bind(ids.q, &FormantCrusher::GetQ, &FormantCrusher::SetQ);
    bind(ids.formant, &FormantCrusher::GetFormant, &FormantCrusher::SetFormant);
    bind(ids.mix, &FormantCrusher::GetMix, &FormantCrusher::SetMix);
    bind(ids.bite, &FormantCrusher::GetBite, &FormantCrusher::SetBite);
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.filterA, this, &FormantCrusher::GetFilterA, &FormantCrusher::SetFilterA));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.filterB, this, &FormantCrusher::GetFilterB, &FormantCrusher::SetFilterB));
    AddParameterInfos(std::move(infos));
    // The order here fixes the generic numbering and is not the binding order: Q is bound second
    // but is the last generic parameter.
    SetGenericIdTable({ids.morph, ids.formant, ids.bite, ids.filterA, ids.filterB, ids.mix, ids.q});
}

std::int32_t FormantCrusher::GetTailLength(RenderContext&)
{
    // The tail is counted in samples, so the sample rate itself stands for one second.
    return static_cast<std::int32_t>(GetSampleRate());
}

void FormantCrusher::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                             float* const* channels, bool& silent)
{
    auto& state = static_cast<FormantCrusherState&>(base);
    silent = false;
    // Done before the check for an empty block, so a call with 0 frames still brings the filters
    // up to date.
    if (state.dirty)
        state.UpdateFilters();
    if (frames == 0)
        return;
    MemoryPool& pool = context.GetScratchPool();
    const MemoryPool::ScopedPosition restore(pool);
    float* wet = pool.AllocateArray<float>(frames);
    // Without scratch memory the block passes through dry, as nothing has been written to the
    // channels yet.
    if (wet == nullptr)
        return;
    const float mix = HeldInRange(state.mix, 0.0f, 1.0f);
    // Channels beyond the twelfth have no filter or reducer and keep their input.
    const auto count = std::min<std::uint32_t>(GetChannelCount(), FormantCrusherState::kMaxChannels);
    for (std::uint32_t c = 0; c < count; ++c)
    {
        float* x = channels[c];
        VecCopy(frames, x, wet);
        BiquadState& filter = state.filters[c];
        filter.Process(wet, frames);
        FormantReducer& r = state.reducers[c];
        const auto period = static_cast<float>(r.period);
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            const float v = wet[i];
            // The remainder is carried over by adding the period instead of setting it, so
            // fractional periods hold on average: about 26.7 samples come out as runs of 27, 27
            // and 26.
            if (r.phase <= 0.0)
            {
                r.target = v;
                r.step = (v - r.ramp) / period;
                r.phase += r.period;
            }
            // Bite 0 gives the ramp, which lags by up to a period; bite 1 gives the target held as
            // a hard step; 0.5 lies halfway between them.
            wet[i] = r.ramp + r.bite * (r.target - r.ramp);
            r.ramp += r.step;
            r.phase -= 1.0;
        }
        if (!std::isfinite(filter.s1) || !std::isfinite(filter.s2) || !std::isfinite(r.ramp))
        {
            // A non-finite input would hold the filter not a number: the channel starts again at rest.
            filter.ResetState();
            // Bite and period are kept because UpdateFilters will not set them again until a value
            // changes.
            r = FormantReducer{r.bite, 0.0f, 0.0f, 0.0f, 0.0, r.period};
            VecZero(frames, wet);
        }
        // The channel still holds the dry input here, so it is scaled first and the wet part
        // added: a mix of 0.25 gives 0.75 dry plus 0.25 wet.
        VecScaleInPlace(frames, x, 1.0f - mix);
        VecAddScaled(x, wet, frames, mix);
    }
}
} // namespace vyr
