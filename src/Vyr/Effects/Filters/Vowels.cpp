/*
 * Places a point on a plane of first and second formant frequencies and filters the input with two
 * to five parallel sections tuned to it. Setters store a value and raise coefficientsDirty; the
 * next Process call then runs UpdateCoefficients, which asks Design for centres and Q values,
 * applies the octave shift and writes the sections. Design is a pure function of the two morph
 * values and the count, so it can be called without a state. The ids are shared by all instances
 * and are filled by RegisterParameters, which the constructor calls before reading them.
 */
#include "Vyr/Effects/Filters/Vowels.h"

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
struct VowelsIds
{
    ParameterId morphX = 0;
    ParameterId morphY = 0;
    ParameterId formant = 0;
    ParameterId mode = 0;
    ParameterId numFormants = 0;
};
VowelsIds vowelsIds;
std::once_flag vowelsRegistered;
// Indexed by the stored "Mode" value; UpdateCoefficients compares against the same 1 and 2.
const char* const kVowelsModes[] = {"LP", "BP", "HP"};

ParameterId RegisterVowelsFloat(const char* name, float low, float high)
{
    ParameterDescription<float> description(name, ParameterRange{low, high}, ParameterUnit::PercentNormalized,
                                            nullptr, 0.0f);
    description.ownerType = "Vowels";
    return ParameterRegistry::Instance().Register(description);
}

// The divisor is a bandwidth in Hz that grows with frequency, and Q is centre over bandwidth. At
// 500 Hz it is 0.1 * 500 + 40 = 90 Hz, giving a Q of about 5.6; the result stays below 10 however
// high f goes.
double FirstQ(double f) noexcept
{
    return f / (0.1 * f + 40.0);
}
// Same form with a narrower band: 1500 Hz gives 1500 / 105, about 14.3, and the limit is 20.
double SecondQ(double f) noexcept
{
    return f / (0.05 * f + 30.0);
}
} // namespace

// The first two columns are also the coordinates Design measures distances to, so editing them
// moves the vowel on the plane as well as changing its formants. All rows lie inside the area the
// two morph values can reach. Row order carries no meaning, as no parameter selects a row.
const double Vowels::kFormantTable[kRows][kFormants] = {
    {270, 2290, 3010, 3750, 4900}, {310, 2300, 2950, 3700, 4800}, {320, 1990, 2600, 3400, 4600},
    {350, 1900, 2450, 3300, 4400}, {300, 1390, 2300, 3100, 4300}, {300, 870, 2240, 2890, 3950},
    {390, 1990, 2550, 3400, 4600}, {440, 1900, 2450, 3250, 4400}, {440, 1020, 2240, 3000, 4200},
    {390, 2300, 2750, 3400, 4500}, {400, 2000, 2550, 3300, 4400}, {400, 1800, 2500, 3250, 4350},
    {450, 1700, 2400, 3150, 4300}, {400, 1500, 2300, 3050, 4200}, {360, 640, 2400, 2900, 3900},
    {530, 1840, 2480, 3250, 4350}, {500, 1700, 2400, 3200, 4300}, {500, 1500, 2300, 3100, 4200},
    {500, 1200, 2100, 2950, 4100}, {640, 1190, 2390, 3100, 4000}, {500, 820, 2150, 2800, 3900},
    {660, 1720, 2410, 3150, 4250}, {750, 1450, 2100, 2900, 4050}, {730, 2050, 2480, 3300, 4400},
    {700, 1100, 2150, 3050, 4200}, {750, 940, 2200, 2900, 4000},  {700, 760, 2100, 2800, 3900}};

// ---- State ------------------------------------------------------------------------------------------------

void Vowels::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    Reset();
    // Designed for the rate they were designed at: a new rate needs new sections.
    coefficientsDirty = true;
}

// Leaves coefficientsDirty alone; Prepare raises it after this call.
void Vowels::State::Reset()
{
    ResetFormants(formantFilters.data(), kFormants);
}

// With at least 2 sections the division by the count in Process is defined, and Design's
// two-formant branch covers the smallest case.
std::size_t Vowels::State::FormantCount() const noexcept
{
    return static_cast<std::size_t>(std::clamp<std::int32_t>(numFormants, 2, kFormants));
}

// The first two centres come straight from the morph values in every case. The table influences
// only their Q and the higher formants, and only when count is 3 or more.
std::array<Vowels::Formant, Vowels::kFormants> Vowels::State::Design(float morphX, float morphY,
                                                                     std::size_t count) noexcept
{
    // Both axes run downwards: morphX 0, 0.5 and 1 give 2500, 1570 and 640 Hz, while morphY gives
    // 800, 500 and 200 Hz.
    const double x = 2500.0 - 1860.0 * static_cast<double>(morphX);
    const double y = 800.0 - 600.0 * static_cast<double>(morphY);
    std::array<Formant, kFormants> out{};
    // Two formants need no table, so Q follows directly from the centres. The remaining entries
    // stay zero, and UpdateCoefficients does not read them.
    if (count < 3)
    {
        out[0] = {y, FirstQ(y)};
        out[1] = {x, SecondQ(x)};
        return out;
    }
    double g[kFormants] = {};
    double total = 0.0;
    bool exact = false;
    for (const auto& row : kFormantTable)
    {
        // Squared distance in Hz, with the second formant as x and the first as y. The axes are
        // not rescaled, so a difference of 100 Hz counts the same on both.
        const double d2 = (x - row[1]) * (x - row[1]) + (y - row[0]) * (y - row[0]);
        // Closer than 0.001 Hz counts as a hit. Without this branch the weight 1 / distance would
        // be infinite at a table point and the average would turn into NaN.
        if (d2 < 1e-6)
        {
            // Overwrites whatever earlier rows have added to g; the exact flag then skips the
            // division by total, which would spoil the copied values. MorphX 1 with morphY near
            // 0.7333 hits the row starting 360, 640 and takes its 2400, 2900 and 3900 Hz as they
            // stand.
            std::copy(row, row + kFormants, g);
            exact = true;
            break;
        }
        // The weight falls with distance, not with its square: a vowel 100 Hz away counts twice as
        // much as one 200 Hz away, and distant rows keep some influence.
        const double w = 1.0 / std::sqrt(d2);
        for (std::size_t i = 0; i < kFormants; ++i)
            g[i] += w * row[i];
        total += w;
    }
    if (!exact)
        for (double& v : g)
            v /= total;
    // The centre is the requested point, but Q is taken from the weighted average, so the two can
    // belong to different frequencies. At the row starting 360, 640 they agree: the Q values are
    // 360 / 76 and 640 / 62, about 4.7 and 10.3.
    out[0] = {y, FirstQ(g[0])};
    out[1] = {x, SecondQ(g[1])};
    // Fills all higher entries whatever the count is; the caller reads as many as it uses.
    for (std::size_t i = 2; i < kFormants; ++i)
        out[i] = {g[i], 10.0};
    return out;
}

void Vowels::State::UpdateCoefficients() noexcept
{
    coefficientsDirty = false;
    // One factor for all centres keeps their ratios: at "Formant" 1, centres of 500 and 1570 Hz
    // become 1000 and 3140 Hz. Q was chosen from the unshifted values and does not change with it.
    const auto shift = static_cast<double>(std::pow(2.0f, formant));
    const double rate = GetSampleRate();
    const std::size_t count = FormantCount();
    const std::array<Formant, kFormants> design = Design(morphX, morphY, count);
    // The count is already 2 or more, so the loop covers exactly the sections Process will run.
    for (std::size_t i = 0; i < (count < 3 ? 2 : count); ++i)
    {
        const double w = design[i].centre * shift / rate;
        const double q = design[i].q;
        // Values other than 1 and 2 end up as low-pass.
        const BiquadCoefficients coefficients = mode == 1   ? DesignBandPassQ(w, q)
                                                : mode == 2 ? MakeHighPassCoefficients(w, q)
                                                            : MakeLowPassCoefficients(w, q);
        SetFormantCoefficients(formantFilters.data(), i, coefficients);
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Vowels::RegisterParameters()
{
    // Later and concurrent calls return only after the ids are in place, which the constructor
    // relies on.
    std::call_once(vowelsRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       VowelsIds& ids = vowelsIds;
                       ids.morphX = RegisterVowelsFloat("MorphX", 0.0f, 1.0f);
                       ids.morphY = RegisterVowelsFloat("MorphY", 0.0f, 1.0f);
                       ids.formant = RegisterVowelsFloat("Formant", -1.0f, 1.0f);
                       ParameterDescription<std::int32_t> mode("Mode", 1, IntParameterRange{0, 2});
                       mode.ownerType = "Vowels";
                       MakeEnumEntries(mode, kVowelsModes, 3);
                       ids.mode = ParameterRegistry::Instance().Register(mode);
                       ParameterDescription<std::int32_t> count("NumFormants", 2, IntParameterRange{2, 5});
                       count.displayName = "Num Formants";
                       count.ownerType = "Vowels";
                       ids.numFormants = ParameterRegistry::Instance().Register(count);
                   });
}

ParameterId Vowels::GetMorphXId() noexcept
{
    return vowelsIds.morphX;
}
ParameterId Vowels::GetMorphYId() noexcept
{
    return vowelsIds.morphY;
}
ParameterId Vowels::GetFormantId() noexcept
{
    return vowelsIds.formant;
}
ParameterId Vowels::GetModeId() noexcept
{
    return vowelsIds.mode;
}
ParameterId Vowels::GetNumFormantsId() noexcept
{
    return vowelsIds.numFormants;
}

Vowels::Vowels(const String& elementName) : BasicProcessingElement("Vowels", elementName)
{
    RegisterParameters();
    SetDisplayType("Vowels");
    // A new state has coefficientsDirty set, so no block is filtered before a design has been
    // made.
    SetStates(new State(this), new State(this));
    const VowelsIds& ids = vowelsIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ids.morphX, this, &Vowels::Get<float, &State::morphX>, &Vowels::Set<float, &State::morphX>));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ids.morphY, this, &Vowels::Get<float, &State::morphY>, &Vowels::Set<float, &State::morphY>));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        ids.formant, this, &Vowels::Get<float, &State::formant>, &Vowels::Set<float, &State::formant>));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.mode, this, &Vowels::Get<std::int32_t, &State::mode>, &Vowels::Set<std::int32_t, &State::mode>));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        ids.numFormants, this, &Vowels::Get<std::int32_t, &State::numFormants>,
        &Vowels::Set<std::int32_t, &State::numFormants>));
    AddParameterInfos(std::move(infos));
    // Keeps the order of registration; "Param0" is "MorphX" and "Param4" is "NumFormants".
    SetGenericIdTable({ids.morphX, ids.morphY, ids.formant, ids.mode, ids.numFormants});
}

std::int32_t Vowels::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void Vowels::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool&)
{
    auto& state = static_cast<State&>(base);
    // Several parameter changes between two blocks cost one redesign, since they all raise the
    // same flag.
    if (state.coefficientsDirty)
        state.UpdateCoefficients();
    const std::size_t n = state.FormantCount();
    MemoryPool::ScopedPosition scratch(context.GetScratchPool());
    // The sum is averaged in every mode, band-pass included, so the factor runs from 1/2 for two
    // sections to 1/5 for five.
    RunParallelFormants(state.formantFilters.data(), n, channels, GetChannelCount(), frames,
                        1.0f / static_cast<float>(n), context.GetScratchPool());
}
} // namespace vyr
