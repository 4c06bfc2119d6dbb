#pragma once

#include "Vyr/DSP/HarmonicResonatorNetwork.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <array>
#include <cstdint>

namespace vyr
{
/*  "Harmonic Resonators": six tuned resonances per channel, each one period of its pitch long, at the "Note"
    (or with "KeyTracking" the played note) plus each band's coarse and fine offset; "Decay" sets their ring,
    "Tone" their loop low-pass, "CouplingMode" how the bands mix inside the loop, "ModDepth" their pitch
    wander. Pitch changes glide over 10,000 samples. A voice's delay lines come from its arena, which the
    element asks the voice pool for up front. Tail: twice the decay. Threads: as BasicProcessingElement. */
class HarmonicResonators : public BasicProcessingElement
{
  public:
    static constexpr std::size_t kBands = HarmonicResonatorsFilter::kBands;
    static constexpr std::size_t kMaxChannels = 12;

    struct BandParameters
    {
        bool enabled = true;
        std::int32_t coarse = 0;
        /** Cents. */
        float fine = 0.0f;
        float gain = 1.0f;
        float coupling = 0.0f;
    };

    /** The values and one network per channel; a voice's clone takes its lines from the voice's arena when
        it is prepared. */
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}
        State(const State& other) noexcept = default;

        /** The values and the networks' settings (no line memory), recording the pool. */
        ElementState* Clone(MemoryPool& pool) const override;
        /** Lines for every channel of the output bus (from the recorded pool for a clone); the prototype
            keeps none. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        /** Tunes the networks when dirty. */
        void UpdateCoefficients() noexcept;
        /** Seeds each channel's walk from `base`, so that a voice's wander depends on its own note only. */
        void SeedWalks(std::uint64_t base) noexcept;

        float note = 48.0f;
        float tone = 1.0f;
        float decayMs = 100.0f;
        float decayScaling = 0.0f;
        float gainDb = 0.0f;
        float mix = 1.0f;
        float modDepthCents = 0.0f;
        std::array<BandParameters, kBands> bandParams{};
        bool dirty = false;
        std::int32_t couplingMode = 0;
        bool keyTracking = false;
        std::int32_t voiceNote = 0;
        bool voiceNoteSet = false;
        std::array<HarmonicResonatorsFilter::FDN, kMaxChannels> networks;
        /** Networks initialised by the last Prepare. */
        std::size_t preparedChannels = 0;
        MemoryPool* pool = nullptr;
    };

    enum BandField : std::size_t
    {
        Coarse = 0,
        Fine = 1,
        Gain = 2,
        Coupling = 3,
        Enable = 4,
    };

    /** Registers the band descriptions for bands 1 to 6, then the global ones, once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetBandParameterId(std::size_t band, BandField field) noexcept;
    static ParameterId GetNoteId() noexcept;
    static ParameterId GetToneId() noexcept;
    static ParameterId GetDecayId() noexcept;
    static ParameterId GetDecayScalingId() noexcept;
    static ParameterId GetGainId() noexcept;
    static ParameterId GetMixId() noexcept;
    static ParameterId GetModDepthId() noexcept;
    static ParameterId GetCouplingModeId() noexcept;
    static ParameterId GetKeyTrackingId() noexcept;
    /** "Parallel", "Reflect", "RotCirc"; an empty text out of range. */
    static String CouplingModeToText(ParameterOwner* element, const std::int32_t& value);
    /** The longest line: two periods of 4.0879 Hz (note 12 at coarse -24). */
    static std::uint32_t MaxDelaySamples(float sampleRate) noexcept;

    explicit HarmonicResonators(const String& elementName = String());

    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    bool GetBandEnable(State* s, std::size_t b) const { return s->bandParams[b].enabled; }
    void SetBandEnable(State* s, std::size_t b, bool v);
    std::int32_t GetBandCoarse(State* s, std::size_t b) const { return s->bandParams[b].coarse; }
    void SetBandCoarse(State* s, std::size_t b, std::int32_t v);
    float GetBandFine(State* s, std::size_t b) const { return s->bandParams[b].fine; }
    void SetBandFine(State* s, std::size_t b, float v);
    float GetBandGain(State* s, std::size_t b) const { return s->bandParams[b].gain; }
    void SetBandGain(State* s, std::size_t b, float v);
    float GetBandCoupling(State* s, std::size_t b) const { return s->bandParams[b].coupling; }
    void SetBandCoupling(State* s, std::size_t b, float v);
    std::int32_t GetNote(State* s) const { return static_cast<std::int32_t>(s->note); }
    void SetNote(State* s, std::int32_t v);
    float GetTone(State* s) const { return s->tone; }
    void SetTone(State* s, float v);
    float GetDecay(State* s) const { return s->decayMs; }
    void SetDecay(State* s, float v);
    float GetDecayScaling(State* s) const { return s->decayScaling; }
    void SetDecayScaling(State* s, float v);
    float GetGain(State* s) const { return s->gainDb; }
    void SetGain(State* s, float v);
    float GetMix(State* s) const { return s->mix; }
    void SetMix(State* s, float v);
    float GetModDepth(State* s) const { return s->modDepthCents; }
    void SetModDepth(State* s, float v);
    std::int32_t GetCouplingMode(State* s) const { return s->couplingMode; }
    void SetCouplingMode(State* s, std::int32_t v);
    bool GetKeyTracking(State* s) const { return s->keyTracking; }
    void SetKeyTracking(State* s, bool v);
    void ReserveVoiceMemory();

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
