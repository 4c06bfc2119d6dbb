/*
 * Runs up to four second-order sections in parallel, with centres that lie between the formants of
 * two vowels taken from a table. Parameter setters only store a value and raise coefficientsDirty
 * in the state they are given; Process sees the flag, has UpdateCoefficients rebuild the sections,
 * and then filters the channels. Prepare raises the same flag, because a section's normalised
 * frequency depends on the sample rate. The parameter ids live in one process-wide record that
 * RegisterParameters fills, so that call has to come before any use of the id getters; the
 * constructor makes it itself.
 */
#include "Vyr/Effects/Filters/VowelFilter.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
struct VowelFilterIds
{
    ParameterId morph = 0;
    ParameterId q = 0;
    ParameterId formant = 0;
    ParameterId filterA = 0;
    ParameterId filterB = 0;
    ParameterId mode = 0;
    ParameterId numFormants = 0;
};
// Shared by all instances. The ids are 0 until RegisterParameters has run, and a getter called
// earlier returns that 0.
VowelFilterIds vowelFilterIds;
std::once_flag vowelFilterRegistered;
// The position of a label is the stored "Mode" value. UpdateCoefficients and Process test for the
// same numbers, so a changed order here would show one section type and run another.
const char* const kVowelFilterModes[] = {"LP2", "BP2", "HP2"};

// Turns a stored choice into a valid row of the vowel tables: -1 gives row 0 and 12 gives row 10.
// The table reads below have no bounds check of their own and depend on this.
std::size_t HeldVowel(std::int32_t index) noexcept
{
    return static_cast<std::size_t>(std::clamp<std::int32_t>(index, 0, VowelFilter::kVowels - 1));
}

// Goes through the same clamp as the coefficient design, so the text shown for an out-of-range
// value names the vowel that is actually used.
String VowelName(ParameterOwner*, const std::int32_t& value)
{
    return String(VowelFilter::kVowelNames[HeldVowel(value)]);
}

ParameterId RegisterVowelFilterFloat(const char* name, float low, float high, float defaultValue,
                                     ParameterUnit unit)
{
    ParameterDescription<float> description(name, ParameterRange{low, high}, unit, nullptr, defaultValue);
    description.ownerType = "VowelFilter";
    return ParameterRegistry::Instance().Register(description);
}

// The range 0 to 10 is written out by hand and has to stay equal to kVowels - 1 when vowels are
// added or removed.
ParameterId RegisterVowelChoice(const char* name, const char* displayName, std::int32_t defaultValue)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, IntParameterRange{0, 10});
    description.displayName = displayName;
    description.ownerType = "VowelFilter";
    description.widgetKind = ParameterWidget::OptionList;
    description.valueToText = &VowelName;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

const char* const VowelFilter::kVowelNames[kVowels] = {"A",    "E (/er/)", "I",   "O",   "U (/oo/)", "/u/",
                                                       "/uh/", "/ae/",     "/e/", "/i/", "/iy/"};
// Rows pair with kVowelNames by index, and that index is the value held by "FilterA" and
// "FilterB". Reordering one table without the other mislabels vowels; reordering both changes what
// an already stored index selects.
const double VowelFilter::kFormantTable[kVowels][kFormants] = {
    {700, 1100, 2450, 2900}, {500, 1350, 1700, 2900}, {250, 1700, 2500, 2700}, {570, 840, 2400, 3500},
    {300, 870, 2240, 2650},  {440, 1020, 2240, 2900}, {520, 1190, 2390, 2900}, {660, 1720, 2410, 2900},
    {530, 1840, 2480, 2900}, {390, 1990, 2550, 2900}, {270, 2290, 3010, 3500}};

// ---- State ------------------------------------------------------------------------------------------------

void VowelFilter::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    Reset();
    // Designed for the rate they were designed at: a new rate needs new sections.
    coefficientsDirty = true;
}

// Touches the section array alone: parameter values and coefficientsDirty stay as they are, which
// is why Prepare has to raise the flag separately.
void VowelFilter::State::Reset()
{
    ResetFormants(formantFilters.data(), kFormants);
}

// The lower bound of 1 also protects Process, which divides by this count outside band-pass mode.
std::size_t VowelFilter::State::FormantCount() const noexcept
{
    return static_cast<std::size_t>(std::clamp<std::int32_t>(numFormants, 1, kFormants));
}

// Redesigns just the sections in use. Raising "NumFormants" later is covered, since its setter
// raises the flag and the added sections are designed before the next block runs through them.
void VowelFilter::State::UpdateCoefficients() noexcept
{
    coefficientsDirty = false;
    const double* a = kFormantTable[HeldVowel(filterA)];
    const double* b = kFormantTable[HeldVowel(filterB)];
    // "Formant" counts octaves: -1 halves every centre, 0 leaves it alone and 1 doubles it.
    const double shift = std::pow(2.0, static_cast<double>(formant));
    const double rate = GetSampleRate();
    for (std::size_t i = 0; i < FormantCount(); ++i)
    {
        // The morph is linear in Hz, and the shift is applied after it. From "A" (700) to "I"
        // (250) at morph 0.5 the first centre is 700 - 225 = 475 Hz; with "Formant" at 1 it
        // becomes 950 Hz.
        const double centre = shift * (a[i] + (b[i] - a[i]) * static_cast<double>(morph));
        // Frequency as a fraction of the sample rate: 475 Hz at 48000 Hz is about 0.0099.
        const double w = centre / rate;
        // Low-pass is the fallback, so it serves mode 0 and also any value other than 1 or 2.
        const BiquadCoefficients coefficients = mode == 1   ? MakeBandPassCoefficients(w, q)
                                                : mode == 2 ? MakeHighPassCoefficients(w, q)
                                                            : MakeLowPassCoefficients(w, q);
        SetFormantCoefficients(formantFilters.data(), i, coefficients);
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void VowelFilter::RegisterParameters()
{
    // Constructors may reach this from several threads: one caller runs the body and the others
    // wait until the ids are filled in.
    std::call_once(
        vowelFilterRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            VowelFilterIds& ids = vowelFilterIds;
            // Ids follow the order of registration, so moving one of these calls changes the ids
            // of the parameters after it.
            ids.morph = RegisterVowelFilterFloat("Morph", 0.0f, 1.0f, 0.0f, ParameterUnit::PercentNormalized);
            ids.q = RegisterVowelFilterFloat("Q", 10.0f, 20.0f, 10.0f, ParameterUnit::Generic);
            ids.formant =
                RegisterVowelFilterFloat("Formant", -1.0f, 1.0f, 0.0f, ParameterUnit::PercentNormalized);
            ids.filterA = RegisterVowelChoice("FilterA", "Filter A", 0);
            ids.filterB = RegisterVowelChoice("FilterB", "Filter B", 2);
            ParameterDescription<std::int32_t> mode("Mode", 1, IntParameterRange{0, 2});
            mode.ownerType = "VowelFilter";
            MakeEnumEntries(mode, kVowelFilterModes, 3);
            ids.mode = ParameterRegistry::Instance().Register(mode);
            ParameterDescription<std::int32_t> count("NumFormants", 3, IntParameterRange{1, 4});
            count.displayName = "Num Formants";
            count.ownerType = "VowelFilter";
            ids.numFormants = ParameterRegistry::Instance().Register(count);
        });
}

ParameterId VowelFilter::GetMorphId() noexcept
{
    return vowelFilterIds.morph;
}
ParameterId VowelFilter::GetQId() noexcept
{
    return vowelFilterIds.q;
}
ParameterId VowelFilter::GetFormantId() noexcept
{
    return vowelFilterIds.formant;
}
ParameterId VowelFilter::GetFilterAId() noexcept
{
    return vowelFilterIds.filterA;
}
ParameterId VowelFilter::GetFilterBId() noexcept
{
    return vowelFilterIds.filterB;
}
ParameterId VowelFilter::GetModeId() noexcept
{
    return vowelFilterIds.mode;
}
ParameterId VowelFilter::GetNumFormantsId() noexcept
{
    return vowelFilterIds.numFormants;
}

VowelFilter::VowelFilter(const String& elementName) : BasicProcessingElement("VowelFilter", elementName)
{
    // Has to come before the ids are read below; otherwise the first instance would bind its
    // parameters to id 0.
    RegisterParameters();
    SetDisplayType("Vowel Filter");
    // Both states start with coefficientsDirty set, so whichever one is processed first designs
    // its sections before filtering.
    SetStates(new State(this), new State(this));
    const VowelFilterIds& ids = vowelFilterIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ids.morph, this, &VowelFilter::Get<float, &State::morph>, &VowelFilter::Set<float, &State::morph>));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.q, this, &VowelFilter::Get<float, &State::q>,
                                                           &VowelFilter::Set<float, &State::q>));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.formant, this,
                                                           &VowelFilter::Get<float, &State::formant>,
                                                           &VowelFilter::Set<float, &State::formant>));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.filterA, this, &VowelFilter::Get<std::int32_t, &State::filterA>,
        &VowelFilter::Set<std::int32_t, &State::filterA>));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.filterB, this, &VowelFilter::Get<std::int32_t, &State::filterB>,
        &VowelFilter::Set<std::int32_t, &State::filterB>));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.mode, this, &VowelFilter::Get<std::int32_t, &State::mode>,
        &VowelFilter::Set<std::int32_t, &State::mode>));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.numFormants, this, &VowelFilter::Get<std::int32_t, &State::numFormants>,
        &VowelFilter::Set<std::int32_t, &State::numFormants>));
    AddParameterInfos(std::move(infos));
    // The position in this list decides which "ParamN" a parameter answers to, so "Param0" is the
    // morph and "Param6" the formant count. New entries belong at the end if existing names are to
    // keep their meaning.
    SetGenericIdTable({ids.morph, ids.q, ids.formant, ids.filterA, ids.filterB, ids.mode, ids.numFormants});
}

// The rate in samples per second is itself the length of one second in samples, whatever the
// current Q or centres.
std::int32_t VowelFilter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void VowelFilter::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                          float* const* channels, bool&)
{
    auto& state = static_cast<State&>(base);
    // The flag is per state, so a change made in one state does not trigger a redesign in another.
    if (state.coefficientsDirty)
        state.UpdateCoefficients();
    const std::size_t n = state.FormantCount();
    // Band-pass outputs are summed at full level, while low-pass and high-pass outputs are
    // averaged: three sections give a factor of 1/3. Overlapping low-pass sections each pass the
    // same low range, which would otherwise add up with the count.
    const float scale = state.mode == 1 ? 1.0f : 1.0f / static_cast<float>(n);
    // Declared before the filter call so that it outlives it, as that call is given the same pool.
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    RunParallelFormants(state.formantFilters.data(), n, channels, GetChannelCount(), frames, scale,
                        context.GetScratchPool());
}
} // namespace vyr
