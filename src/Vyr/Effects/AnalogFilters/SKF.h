#pragma once

#include "Vyr/Effects/AnalogFilters/SKFCore.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Utils/PoolAllocator.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/** The parameter values and one core per channel; a per-voice clone takes its cores from the voice's arena
    and starts them silent. */
class SKFState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;

    explicit SKFState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values, note and output of another state, as many fresh cores drawing on `pool`, dirty. */
    SKFState(const SKFState& other, MemoryPool* pool) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** One core per channel (within what Prepare reserved), memories zeroed; coefficients stay. */
    void Reset() override;
    void UpdateCoefficients() noexcept;
    /** The key-tracked cutoff, above 0 and at most half the rate. */
    float Cutoff() const noexcept;
    /** 0.5 x 200^Q, Q held in 0..1. */
    double Quality() const noexcept;

    float freq = 1000.0f;
    float q = 0.0f;
    float saturationRange = 15.0f;
    float saturationBias = 0.0f;
    float note = 60.0f;
    float keyTracking = 0.0f;
    std::vector<SKFCore, PoolAllocator<SKFCore>> cores;
    bool dirty = true;
    std::int32_t output = 0;
};

/*  The Sallen-Key low-pass: resonance up to a quality of 100 through an amplifier in positive feedback whose
    output is held at two rails ("SaturationRange", "SaturationBias"). "Output" takes the amplifier's input
    ("Soft") or its limited output ("Hard"). Saved with format version 1; older documents carry the rails
    themselves. Its tail covers the resonance's ring at the current settings. Threads: as
    BasicProcessingElement. */
class SKF : public BasicProcessingElement
{
  public:
    /** Registers "SaturationRange", "SaturationBias" and "Output" once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSaturationRangeId() noexcept;
    static ParameterId GetSaturationBiasId() noexcept;
    static ParameterId GetOutputId() noexcept;

    /** Generic ids in binding order: Freq, Q, KeyTracking, SaturationRange, SaturationBias, Output. */
    explicit SKF(const String& elementName = String());

    ParameterId GetParameterId(const char* parameterName) const override;
    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** At least 1 ms; at high resonance the time the ring at the lowest cutoff the keys reach takes to fall
        60 dB (capped at a minute). */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(SKFState* s) const { return s->freq; }
    void SetFreq(SKFState* s, float value);
    float GetQ(SKFState* s) const { return s->q; }
    void SetQ(SKFState* s, float value);
    float GetKeyTracking(SKFState* s) const { return s->keyTracking; }
    void SetKeyTracking(SKFState* s, float value);
    float GetSaturationRange(SKFState* s) const { return s->saturationRange; }
    void SetSaturationRange(SKFState* s, float value);
    float GetSaturationBias(SKFState* s) const { return s->saturationBias; }
    void SetSaturationBias(SKFState* s, float value);
    std::int32_t GetOutput(SKFState* s) const { return s->output; }
    void SetOutput(SKFState* s, std::int32_t value);
};
} // namespace vyr
