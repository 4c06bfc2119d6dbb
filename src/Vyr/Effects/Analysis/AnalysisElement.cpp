/*
 * Builds the parameter descriptions of analysers and ties them to atomic fields inside the
 * element. AnalyzerRegistrar fills in a description, a shared helper stamps owner and flags on it
 * and registers it, and the returned ids go to BindFields. That method looks each id up in the
 * registry again, so registration has to come first. From then on the setters write the fields and
 * the audio thread reads them, with no lock between them.
 */
#include "Vyr/Effects/Analysis/AnalysisElement.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <stdexcept>

namespace vyr
{
namespace
{
// Registering comes last, so the description handed over already carries its owner, flags and
// display name.
template <typename T>
ParameterId RegisterAnalyzerDescription(ParameterDescription<T>& description, const char* owner,
                                        const char* displayName)
{
    description.ownerType = owner;
    description.SetFlag(ParameterFlag::modulatable, false);
    description.SetFlag(ParameterFlag::elementHeld, true);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

ParameterId AnalyzerRegistrar::AddFloat(const char* name, const char* displayName, ParameterRange range,
                                        float defaultValue, AnalyzerScale scale, ParameterUnit unit) const
{
    // The 0 to 1 range and the default of 0 are placeholders: the next line sets the default and
    // the switch sets the range.
    ParameterDescription<float> description(name, {0.0f, 1.0f}, ParameterUnit::Generic, nullptr, 0.0f);
    description.defaultValue = defaultValue;
    switch (scale)
    {
    case AnalyzerScale::Linear:
        description.SetRange(range);
        description.unit = unit;
        break;
    // `unit` is not read for this scale.
    case AnalyzerScale::Decibels:
        description.SetDecibelRange(range.min, range.max);
        break;
    // Any unit other than Seconds, the Generic default included, takes the range as milliseconds.
    case AnalyzerScale::LogTime:
        if (unit == ParameterUnit::Seconds)
            description.SetSecondsRange(range.min, range.max);
        else
            description.SetMillisecondsRange(range.min, range.max);
        break;
    case AnalyzerScale::Log:
        description.SetRange(range);
        description.unit = unit;
        description.SetLogMapper(range);
        break;
    }
    return RegisterAnalyzerDescription(description, owner, displayName);
}

// `defaultValue` is an index into `labels` and is not checked against `count` here.
ParameterId AnalyzerRegistrar::AddChoice(const char* name, const char* displayName, std::int32_t defaultValue,
                                         const char* const* labels, std::int32_t count) const
{
    ParameterDescription<std::int32_t> description(name, 0);
    description.defaultValue = defaultValue;
    MakeEnumEntries(description, labels, count);
    return RegisterAnalyzerDescription(description, owner, displayName);
}

ParameterId AnalyzerRegistrar::AddInt(const char* name, const char* displayName, IntParameterRange range,
                                      std::int32_t defaultValue, ParameterUnit unit) const
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range, unit);
    return RegisterAnalyzerDescription(description, owner, displayName);
}

// The range starts at exponent 10, a size of 1024, and the default is 11, so `largestExponent` has
// to be at least 11 for the default to lie inside it.
ParameterId AnalyzerRegistrar::AddFftSize(const char* displayName, std::int32_t largestExponent) const
{
    ParameterDescription<std::int32_t> description("LogFFTSize", 11, IntParameterRange{10, largestExponent});
    description.widgetKind = ParameterWidget::OptionList;
    description.valueToText = FftSizeToText;
    return RegisterAnalyzerDescription(description, owner, displayName);
}

// Names may repeat between analysers, so the search stays within the caller's ids instead of
// asking the registry by name. Ids without an entry are skipped, and the first match wins.
ParameterId FindAnalyzerId(const ParameterId* ids, std::size_t count, const char* name) noexcept
{
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    for (std::size_t k = 0; k < count; ++k)
        if (const std::optional<ParameterRegistryEntry> entry = registry.FindEntry(ids[k]);
            entry && entry->name == String(name))
            return ids[k];
    return 0;
}

String FftSizeToText(ParameterOwner*, const std::int32_t& exponent)
{
    // Beyond the 31 bits an int shifts, no size: the text stays empty.
    if (exponent < 0 || exponent > 30)
        return String("");
    return String("%1").Arg(1 << exponent, 10);
}

AnalysisElement::AnalysisElement(const String& typeName, const String& elementName)
    : BasicProcessingElement(typeName, elementName)
{
}

std::int32_t AnalysisElement::GetTailLength(RenderContext&)
{
    return 0;
}

// Leaves the channels and the silent flag as they came, so an analyser that overrides nothing is
// transparent.
void AnalysisElement::Process(RenderContext&, ProcessingElementState&, std::uint32_t, float* const*, bool&) {}

// Float and int slots count separately: ids of type float, int, float take float slot 0, int slot
// 0 and float slot 1. A derived class reads its fields by these numbers, so reordering `ids`
// changes what each slot means. An id registered as neither type takes no slot and is skipped.
void AnalysisElement::BindFields(const std::vector<ParameterId>& ids, std::vector<ParameterId> genericOrder)
{
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    std::size_t floatSlot = 0;
    std::size_t intSlot = 0;
    for (const ParameterId id : ids)
    {
        if (const ParameterDescription<float>* description = registry.Find<float>(id))
        {
            // Checked before the store, which would otherwise write past the array on the ninth
            // float. The infos are still local at this point, so a throw adds none of them to the
            // element.
            if (floatSlot == kMaxFields)
                throw std::length_error("an analyser holds at most eight float fields");
            SetFloatField(floatSlot, description->defaultValue);
            infos.push_back(
                std::make_unique<ParameterInfo<float>>(description, this, &AnalysisElement::GetFloatField,
                                                       &AnalysisElement::SetFloatField, floatSlot++));
        }
        else if (const ParameterDescription<std::int32_t>* integer = registry.Find<std::int32_t>(id))
        {
            if (intSlot == kMaxFields)
                throw std::length_error("an analyser holds at most eight int fields");
            SetIntField(intSlot, integer->defaultValue);
            infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
                integer, this, &AnalysisElement::GetIntField, &AnalysisElement::SetIntField, intSlot++));
        }
    }
    AddParameterInfos(std::move(infos));
    SetGenericIdTable(genericOrder.empty() ? ids : std::move(genericOrder));
}
} // namespace vyr
