#pragma once

#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterUnit.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vyr
{
/** How an analyser's float description takes its range. */
enum class AnalyzerScale
{
    /** Linear over the range, in the given unit. */
    Linear,
    /** Linear, in decibels. */
    Decibels,
    /** Seconds or milliseconds (the unit given), logarithmic with the lower bound as offset. */
    LogTime,
    /** Logarithmic with offset 0, in the given unit. */
    Log,
};

/*  Registers one analyser class's descriptions the same way: persistent, not modulatable, held by the element
    (the setter writes the element's field once), the class's type name as owner; each registration its own
    description and id, also where names repeat between analysers. Threads: start-up. */
class AnalyzerRegistrar
{
  public:
    explicit AnalyzerRegistrar(const char* ownerType) noexcept : owner(ownerType) {}

    ParameterId AddFloat(const char* name, const char* displayName, ParameterRange range, float defaultValue,
                         AnalyzerScale scale, ParameterUnit unit = ParameterUnit::Generic) const;
    /** An option list of (0, labels[0]) ... (count - 1, labels[count - 1]). */
    ParameterId AddChoice(const char* name, const char* displayName, std::int32_t defaultValue,
                          const char* const* labels, std::int32_t count) const;
    ParameterId AddInt(const char* name, const char* displayName, IntParameterRange range,
                       std::int32_t defaultValue, ParameterUnit unit) const;
    /** "LogFFTSize": an option list over the exponents shown as 2^value, 11 (2048) by default. */
    ParameterId AddFftSize(const char* displayName, std::int32_t largestExponent) const;

  private:
    const char* owner;
};

/** The id among `ids` whose description is named `name`; 0 when none is. Threads: any. */
ParameterId FindAnalyzerId(const ParameterId* ids, std::size_t count, const char* name) noexcept;

/** The FFT size an exponent stands for, as text: 11 gives "2048". Threads: any but the audio thread. */
String FftSizeToText(ParameterOwner* element, const std::int32_t& exponent);

/** An analyser's type record: kind effect, category "Analysis", the creator making `Analyzer`; the element
    factory lists only some of them. */
template <class Analyzer> ElementTypeInfo MakeAnalyzerTypeRecord(const char* typeName)
{
    return ElementTypeInfo(
        String(typeName), [](const String&) { return std::make_shared<Analyzer>(); }, ElementKind::Effect,
        static_cast<std::int32_t>(EffectCategory::Analysis), false);
}

/*  The common shape of the analysers: audio passes untouched (Process does nothing unless a class computes
    something), no tail, and every parameter a field of the element itself, written by its setter once and
    read by the audio thread without a lock. Threads: as BasicProcessingElement; fields from any thread. */
class AnalysisElement : public BasicProcessingElement
{
  public:
    /** Float and int fields an analyser may hold. */
    static constexpr std::size_t kMaxFields = 8;

    AnalysisElement(const String& typeName, const String& elementName);

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    /** Binds each id to the next float or int field (by the description's type), in the order given, starting
        at its registered default; the generic order is the binding order unless one is given. */
    void BindFields(const std::vector<ParameterId>& ids, std::vector<ParameterId> genericOrder = {});
    float FloatField(std::size_t slot) const noexcept { return floats[slot].load(std::memory_order_relaxed); }
    std::int32_t IntField(std::size_t slot) const noexcept
    {
        return ints[slot].load(std::memory_order_relaxed);
    }

  private:
    float GetFloatField(std::size_t slot) const { return FloatField(slot); }
    void SetFloatField(std::size_t slot, float value)
    {
        floats[slot].store(value, std::memory_order_relaxed);
    }
    std::int32_t GetIntField(std::size_t slot) const { return IntField(slot); }
    void SetIntField(std::size_t slot, std::int32_t value)
    {
        ints[slot].store(value, std::memory_order_relaxed);
    }

    std::array<std::atomic<float>, kMaxFields> floats{};
    std::array<std::atomic<std::int32_t>, kMaxFields> ints{};
};
} // namespace vyr
