#pragma once

#include "Vyr/Effects/AnalogFilters/XpanderFilterDsp.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <cstdint>

namespace vyr
{
/** One multimode core; the element's own two states keep its vectors on the heap, a per-voice clone takes
    them from the voice's arena. */
class XpanderFilterState : public ProcessingElementState
{
  public:
    explicit XpanderFilterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The parameter values of another state, fresh memories drawing on `pool`, coefficients marked. */
    XpanderFilterState(const XpanderFilterState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** The core for the channels of the output bus at the element's rate; coefficients marked. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Zeroed memories and oversampler histories; coefficients stay. Threads: audio; no allocation. */
    void Reset() override;

    XpanderFilterDsp core;
};

/*  The multimode four-pole filter: 37 responses mixed from the ladder input and its four stages, three input
    curves with a drive before the ladder and a makeup after it, two discretisations ("I" always twice
    oversampled at 48 kHz and below), and "Oversampling" for the rest. Per voice its cutoff follows the played
    note by "KeyTracking". Loads the older attribute "DistorsionType". Tail: one second. Threads: as
    BasicProcessingElement. */
class XpanderFilter : public BasicProcessingElement
{
  public:
    /** Registers "Mode", "DistortionType", "Drive", "Fat", "Algorithm" and "Oversampling" once per process,
        after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetModeId() noexcept;
    static ParameterId GetDistortionTypeId() noexcept;
    static ParameterId GetDriveId() noexcept;
    static ParameterId GetFatId() noexcept;
    static ParameterId GetAlgorithmId() noexcept;
    static ParameterId GetOversamplingId() noexcept;

    /** Generic ids "Param0" to "Param8": Mode, Freq, Q, KeyTracking, Drive, DistortionType, Fat, Algorithm,
        Oversampling. */
    explicit XpanderFilter(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(XpanderFilterState* s) const { return s->core.cutoff; }
    void SetFreq(XpanderFilterState* s, float value);
    float GetQ(XpanderFilterState* s) const { return s->core.resonance; }
    void SetQ(XpanderFilterState* s, float value);
    float GetDrive(XpanderFilterState* s) const;
    void SetDrive(XpanderFilterState* s, float value);
    float GetKeyTracking(XpanderFilterState* s) const { return s->core.keyTracking; }
    void SetKeyTracking(XpanderFilterState* s, float value);
    float GetFat(XpanderFilterState* s) const { return s->core.fat; }
    void SetFat(XpanderFilterState* s, float value) { s->core.fat = value; }
    std::int32_t GetMode(XpanderFilterState* s) const { return s->core.mode; }
    void SetMode(XpanderFilterState* s, std::int32_t value);
    std::int32_t GetAlgorithm(XpanderFilterState* s) const { return s->core.algorithm; }
    void SetAlgorithm(XpanderFilterState* s, std::int32_t value);
    std::int32_t GetOversampling(XpanderFilterState* s) const { return s->core.oversampling; }
    void SetOversampling(XpanderFilterState* s, std::int32_t value);
    std::int32_t GetDistortionType(XpanderFilterState* s) const { return s->core.distortionType; }
    void SetDistortionType(XpanderFilterState* s, std::int32_t value);
};
} // namespace vyr
