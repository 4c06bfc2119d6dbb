#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** A pedal model: the resonance's centre frequency and quality at the two ends of the pedal. */
struct WahModel
{
    const char* name;
    float frequencyAtHeel;
    float frequencyAtToe;
    float qualityAtHeel;
    float qualityAtToe;
};

/** The seven pedal models, by "Model" index. */
inline constexpr std::array<WahModel, 7> kWahModels{{
    {"Default", 450.0f, 2216.0f, 8.0f, 2.0f},
    {"Cry", 464.0f, 2252.0f, 9.4f, 2.0f},
    {"CryB", 778.0f, 1498.0f, 7.64f, 3.5f},
    {"CryC", 316.0f, 1793.0f, 12.0f, 3.2f},
    {"Vox", 309.0f, 943.0f, 17.0f, 5.0f},
    {"VoxM", 355.0f, 1640.0f, 18.36f, 3.8f},
    {"CryBassHigh", 244.0f, 546.0f, 1.0f, 12.0f},
}};

/** The resonator's coefficients for a pedal position: pole radius and angle, from centre and quality. */
struct WahResonance
{
    float centre = 0.0f;
    float quality = 0.0f;
    float radius = 0.0f;
    float angle = 0.0f;
};

/** The values, the input-gain ramp and each channel's two resonator states (held in the state: a voice's
    clone carries them in its own pool memory). */
class CryBabyState : public ProcessingElementState
{
  public:
    static constexpr std::size_t kMaxChannels = 12;
    struct Channel
    {
        float s1 = 0.0f;
        float s2 = 0.0f;
    };

    explicit CryBabyState(Element* owner) noexcept : ProcessingElementState(owner) {}
    CryBabyState(const CryBabyState& other) noexcept = default;

    /** The values; the input gain starts again at 0, no channel entries until prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Entries for the output bus's channels: new ones zero, kept ones keep their values. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every entry to zero; the ramp stays. */
    void Reset() override;

    float wah = 0.5f;
    float drive = 0.0f;
    /** Linear gain; +10 dB. */
    float master = 3.1622777f;
    std::int32_t model = 0;
    LinearRamp inputGain{0.0f};
    std::size_t channelCount = 0;
    std::array<Channel, kMaxChannels> channels{};
};

/*  "WahWah", the wah pedal: a saturating two-pole band-pass resonator y = tanh(s1 + x) whose centre
    frequency and quality move exponentially with the pedal ("Wah") between the ends of one of seven models.
    "Drive" sets the level into the saturation (0.1 to 10), "Master" the output gain. Any modulation source
    can move the pedal. Tail a tenth of a second. Threads: as BasicProcessingElement. */
class CryBaby : public BasicProcessingElement
{
  public:
    /** Registers "Wah", "Drive", "Master", "Model" (owner "WahWah"), once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetWahId() noexcept;
    static ParameterId GetDriveId() noexcept;
    static ParameterId GetMasterId() noexcept;
    static ParameterId GetModelId() noexcept;

    /** Generic ids "Param0" to "Param3": Wah, Drive, Model, Master. */
    explicit CryBaby(const String& elementName = String());

    /** The resonance of a model (held within the seven) at a pedal position (within 0..1) and a rate. */
    static WahResonance Resonance(std::int32_t model, float wah, float sampleRate) noexcept;

    /** The level into the saturation: 10^(2 drive - 1), the drive held within 0..1. */
    static float DriveLevel(float drive) noexcept;
    /** The level after it: master / tanh(level), the master held within 0..10. */
    static float OutputLevel(float master, float driveLevel) noexcept;

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetWah(CryBabyState* s) const { return s->wah; }
    void SetWah(CryBabyState* s, float v) { s->wah = v; }
    float GetDrive(CryBabyState* s) const { return s->drive; }
    void SetDrive(CryBabyState* s, float v) { s->drive = v; }
    float GetMaster(CryBabyState* s) const { return s->master; }
    void SetMaster(CryBabyState* s, float v) { s->master = v; }
    std::int32_t GetModel(CryBabyState* s) const { return s->model; }
    void SetModel(CryBabyState* s, std::int32_t v) { s->model = v; }
};
} // namespace vyr
