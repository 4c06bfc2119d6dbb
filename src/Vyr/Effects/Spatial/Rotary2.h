#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Effects/Spatial/RotaryRateEffect.h"
#include "Vyr/Effects/Spatial/RotaryReflections.h"

#include <array>
#include <atomic>
#include <memory>

namespace vyr
{
/** A cabinet model of the rotary speaker model: its name and lengths in metres. */
struct Rotary2Cabinet
{
    const char* name;
    double width;
    double depth;
    double rotorRadius;
    double hornBoxHeight;
};
inline constexpr std::int32_t kRotary2Models = 7;
/** "122", "145", "30", "722", "760", "950", "16". */
const Rotary2Cabinet& Rotary2CabinetModel(std::int32_t model) noexcept;

/** One rotor's speed law: the smoothed speed that turns it (rotations per second; the drum's is negative),
    the slewed speed behind it, and its facing direction in the horizontal plane. */
struct RotorMotion
{
    float smoothed = 0.0f;
    float slewed = 0.0f;
    RotaryVector direction{0.0, 0.0, 1.0};
};

/*  The values, the rotors and the microphones, and the memory that sounds: the two rotor lines, the four
   rotor filters' histories and the cabinet reverb's history. The live state carves that memory from a pool of
   its own (heap, at Prepare); a voice's clone from the voice's arena, which the element has the voice pool
   size up front. The rate-dependent tables (filter taps, reverb kernel) are built once per rate and shared
    read-only, so a voice start only carves and clears. */
class Rotary2State : public ProcessingElementState
{
  public:
    /** Samples per control period (the render loop's sub-block). */
    static constexpr std::uint32_t kChunk = 32;
    static constexpr std::uint32_t kLineMargin = 128;

    explicit Rotary2State(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values, rotors, microphones, taps and filter settings; no memory. */
    Rotary2State(const Rotary2State& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Lines, filter and reverb histories cleared, both rotors at standstill; directions, microphones, taps
        and ramps kept. */
    void Reset() override;

    /** Bytes a state carves at the rate. */
    static std::size_t MemoryBytes(const RotaryRateData& data, float sampleRate) noexcept;

    /** Taps of both microphones: horn [0, 44) and [44, 88); drum [0, 6) and [6, 12). Return the count per
        microphone. */
    std::int32_t ComputeHornTaps(RotaryTap* taps, double delayCompensation) const noexcept;
    std::int32_t ComputeDrumTaps(RotaryTap* taps, double delayCompensation) const noexcept;
    /** Microphone positions from the distance, width and skews (in front of the model's face). */
    void PlaceMicrophones() noexcept;
    /** The delay the nearest path loses when "DelayCompensation" is on. */
    double DelayCompensation(float sampleRate) const noexcept;
    void Process(RenderContext& context, float* const* channels, std::uint32_t frames,
                 std::uint32_t channelCount);

    float tremoloSpeed = 6.8f;
    float choraleSpeed = 0.8f;
    float hornAccelerationTime = 1.0f;
    float hornDecelerationTime = 0.5f;
    float drumAccelerationTime = 6.28f;
    float drumDecelerationTime = 2.6f;
    std::int32_t speedMode = 2;
    float micDistance = 1.0f;
    float micAngle = 90.0f;
    float angleSkew = 0.0f;
    float distanceSkew = 0.0f;
    float drive = 0.0f;
    float radius = 1.0f;
    std::int32_t order = 2;
    std::int32_t model = 0;
    float reflection = 0.9f;
    std::int32_t hornFilter = 3;
    std::int32_t drumFilter = 1;
    float drumVolume = 1.0f;
    float hornVolume = 1.0f;
    float sphericalDamp = 1.0f;
    bool drumHP = true;
    bool enableCrossover = true;
    std::int32_t hornDirectivity = 0;
    std::int32_t drumDirectivity = 5;
    bool delayCompensation = true;
    float outputGain = 1.0f;
    bool enableSaturation = true;
    bool enablePreemphasis = true;
    float hornLengthMod = 1.0f;
    bool boxReverb = true;
    float reverbGain = 0.3f;
    std::int32_t reverbType = 1;
    float preemphasisDepth = 0.5f;

    RotorMotion horn;
    RotorMotion drum;
    std::array<RotaryVector, 2> microphones{};
    RotaryDirectivity hornPattern;
    RotaryDirectivity drumPattern;
    /** The previous chunk's paths, from which the next chunk glides. */
    std::array<RotaryTap, 2 * kRotaryMaxPaths> hornTaps{};
    std::array<RotaryTap, 2 * 6> drumTaps{};
    /** The paths at the end of the running period, and their counts per microphone. */
    std::array<RotaryTap, 2 * kRotaryMaxPaths> nextHornTaps{};
    std::array<RotaryTap, 2 * 6> nextDrumTaps{};
    std::int32_t hornCount = 0;
    std::int32_t drumCount = 0;
    /** Samples into the running period. */
    std::uint32_t phase = 0;
    bool hornActive = false;

    BiquadState crossover;
    BiquadState drumHighPass;
    BiquadState preemphasis;
    BiquadState hornDeemphasis;
    BiquadState drumDeemphasis;
    LinearRamp inputGain;
    LinearRamp outputRamp;

    /** Ready once Prepare carved the memory below for a supported rate. */
    bool ready = false;
    const RotaryRateData* data = nullptr;
    dsp::PhantomDelay hornLine;
    dsp::PhantomDelay drumLine;
    /** "Horn A", "Horn B", "Horn C", "Drum A". */
    std::array<RotorFir, kRotaryFilterCount> filters{};
    VoiceConvolution reverb;

  private:
    void MoveRotors(float sampleRate, std::uint32_t n) noexcept;
    /** Moves the rotors by one period and finds the paths at its end. */
    void StartPeriod(float sampleRate, double compensation, float hornGain) noexcept;
    /** Adds n samples of every path, gliding from `from` to `to` (fractions of the period) between the
        previous and the next paths. */
    void ReadTaps(const dsp::PhantomDelay& line, const RotaryTap* previous, const RotaryTap* next,
                  std::int32_t count, float tapGain, float from, float to, float* out, float* scratch,
                  std::uint32_t n) const noexcept;

    /** A voice's arena (clones), else null: the live state's memory comes from `ownPool`. */
    MemoryPool* voicePool = nullptr;
    std::unique_ptr<MemoryPool> ownPool;
};

/*  "Rotary2" (shown as "Rotary"): a rotary loudspeaker cabinet modelled from its geometry. The mono sum is
    split into a drum and a horn band, each fed to a delay line read through the paths from its turning rotor
    to two microphones (direct and wall reflections, up to the third order for the horn), so the Doppler
   shift, the level swing and the horn's beaming follow from the rotation; microphone 0 feeds channel 0 and 1
   feeds channel 1. Around it: a saturator, pre- and de-emphasis, rotor filters, a 12 Hz drum high-pass, an
   output gain and a short box reverb. Tail one second. Threads: as BasicProcessingElement. */
class Rotary2 : public RotaryRateEffect
{
  public:
    /** Registers the 34 parameters in their fixed order, once per process. Threads: start-up. */
    static void RegisterParameters();
    /** Ids by name, in registration order: see the .cpp's table. */
    static ParameterId GetParameterIdByIndex(std::size_t index) noexcept;
    static std::size_t GetParameterCount() noexcept;
    static ParameterId GetSpeedModeId() noexcept;
    static ParameterId GetTremoloSpeedId() noexcept;
    static ParameterId GetChoraleSpeedId() noexcept;
    static ParameterId GetModelId() noexcept;
    static ParameterId GetOrderId() noexcept;
    static ParameterId GetHornFilterId() noexcept;
    static ParameterId GetDrumFilterId() noexcept;
    static ParameterId GetHornVolumeId() noexcept;
    static ParameterId GetDrumVolumeId() noexcept;
    static ParameterId GetDriveId() noexcept;
    static ParameterId GetReflectionId() noexcept;
    static ParameterId GetBoxReverbId() noexcept;
    static ParameterId GetReverbGainId() noexcept;
    static ParameterId GetEnableSaturationId() noexcept;
    static ParameterId GetEnablePreemphasisId() noexcept;
    static ParameterId GetEnableCrossoverId() noexcept;
    static ParameterId GetDelayCompensationId() noexcept;
    static ParameterId GetMicDistanceId() noexcept;
    static ParameterId GetRadiusId() noexcept;

    /** Generic ids "Param0" to "Param33" in the order the .cpp lists. */
    explicit Rotary2(const String& elementName = String());

    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetFloat(Rotary2State* s, int k) const;
    void SetFloat(Rotary2State* s, int k, float v);
    std::int32_t GetInt(Rotary2State* s, int k) const;
    void SetInt(Rotary2State* s, int k, std::int32_t v);
    bool GetBool(Rotary2State* s, int k) const;
    void SetBool(Rotary2State* s, int k, bool v);
};
} // namespace vyr
