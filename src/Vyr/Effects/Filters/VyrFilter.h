#pragma once

#include "Vyr/DSP/VyrFilterHelper2.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <cstdint>
#include <initializer_list>

namespace vyr
{
/** The bipolar cascade the filter's three values live in; a clone copies it whole (values, coefficients and
    memory). */
class VyrFilterState : public ProcessingElementState
{
  public:
    /** Mapping mode 0, position and resonance 0: passes audio unchanged. */
    explicit VyrFilterState(Element* owner) noexcept;
    VyrFilterState(const VyrFilterState& other) noexcept = default;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The cascade for the output bus's channels at the rate; the values stay, the memory is cleared. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    VyrFilterHelper2 cascade;
};

/*  "VYR Filter": one bipolar "Cutoff" knob, a resonant 12 dB low-pass below 0, off at 0, a high-pass above,
    crossfaded where it crosses sides; "Q" the resonance and "MappingMode" the cutoff law (0 "Standard",
    1 "Legacy 1", 2 "Legacy 2"). Saves format version 1; documents older than that keep "Legacy 2", and the
    oldest ones give their "VyrFreq" as the cutoff. Tail: 0.1 s, or the ring of a low resonant cut-off.
    Threads: as BasicProcessingElement. */
class VyrFilter : public BasicProcessingElement
{
  public:
    /** Registers "Cutoff", "Q" and "MappingMode" once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetCutoffId() noexcept;
    static ParameterId GetQId() noexcept;
    static ParameterId GetMappingModeId() noexcept;
    /** "Standard", "Legacy 1", "Legacy 2"; an empty text out of range. */
    static String MappingModeToText(ParameterOwner* element, const std::int32_t& value);

    explicit VyrFilter(const String& elementName = String());

    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetCutoff(VyrFilterState* s) const { return s->cascade.GetPosition(); }
    void SetCutoff(VyrFilterState* s, float v) { s->cascade.SetPosition(v); }
    float GetQ(VyrFilterState* s) const { return s->cascade.GetResonance(); }
    void SetQ(VyrFilterState* s, float v) { s->cascade.SetResonance(v); }
    std::int32_t GetMappingMode(VyrFilterState* s) const { return s->cascade.GetMode(); }
    void SetMappingMode(VyrFilterState* s, std::int32_t v) { s->cascade.SetMode(v); }
};

/** Runs a cascade over the block when the bus has at least the channels it was prepared for; a bus that
    shrank since passes unchanged until the next preparation. */
void ProcessBipolarCascade(VyrFilterHelper2& cascade, float* const* channels, std::size_t busChannels,
                           std::uint32_t frames) noexcept;
/** At least a tenth of a second, and as long as the longest ringing of the cascades. */
std::int32_t BipolarFilterTailSamples(float sampleRate,
                                      std::initializer_list<const VyrFilterHelper2*> cascades);
} // namespace vyr
