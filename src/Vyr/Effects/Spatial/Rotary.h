#pragma once

#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Effects/Spatial/RotaryRateEffect.h"
#include "Vyr/Effects/Spatial/RotaryReflections.h"

#include <array>
#include <atomic>
#include <memory>

namespace vyr
{
/** A cabinet of the older rotary effect: label, width, height, depth and rotor radius in metres. */
struct RotaryCabinetModel
{
    const char* label;
    double width;
    double height;
    double depth;
    double radius;
};
inline constexpr std::int32_t kRotaryModels = 7;
const RotaryCabinetModel& RotaryCabinet(std::int32_t model) noexcept;

inline constexpr std::int32_t kRotaryListPaths = 38;
/** Paths per channel of each order (lists 0 and 1 are as long). */
inline constexpr std::array<std::int32_t, 4> kRotaryListCounts = {1, 5, 16, 38};
/** Channel `list`'s image triples of the order (a + b >= 0 for list 0, b >= a for list 1), ordered by a, b,
    then c; built once per process. Threads: any. */
const std::array<std::int32_t, 3>* RotaryChannelList(std::int32_t list, std::int32_t order) noexcept;

/*  The values, the rotors, the microphones, the drum shelves and the memory that sounds: the horn line, the
   six mode lines of the box reverberator and the two horn filters' histories, carved from the voice's arena
   for a voice's clone and from a pool of the state's own for the live state, both at Prepare. */
class RotaryState : public ProcessingElementState
{
  public:
    static constexpr std::uint32_t kChunk = 32;
    static constexpr std::uint32_t kLineMargin = 128;
    static constexpr std::size_t kModes = 6;

    explicit RotaryState(Element* owner) noexcept : ProcessingElementState(owner) {}
    RotaryState(const RotaryState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Lines, shelves, filters and one-poles cleared, rotors at rest; directions, microphones, paths kept. */
    void Reset() override;

    static std::size_t MemoryBytes(const RotaryRateData& data, float sampleRate) noexcept;

    void PlaceMicrophones() noexcept;
    /** Both channels' paths into `table` (38 a channel); the entries per channel. */
    std::int32_t ComputeReflectionPaths(RotaryTap* table) const noexcept;
    /** Mode i's delay in samples (one period of the mode). */
    double ModeDelay(std::size_t mode) const noexcept;
    void Process(RenderContext& context, float* const* channels, std::uint32_t frames,
                 std::uint32_t channelCount);

    float tremoloSpeed = 6.8f;
    float choraleSpeed = 0.8f;
    std::int32_t speedMode = 2;
    std::int32_t model = 0;
    float micDistance = 1.0f;
    float micAngle = 90.0f;
    float drive = 0.0f;
    std::int32_t order = 2;
    float reflection = 0.9f;
    bool boxReverb = true;
    std::int32_t hornFilter = 1;
    float drumVolume = 1.0f;
    float hornVolume = 1.0f;
    float radius = 1.0f;
    bool drumCrossover = true;
    bool drumHP = true;

    /** Revolutions per second, signed (the drum turns the other way). */
    float hornSpeed = 0.0f;
    float drumSpeed = 0.0f;
    RotaryVector hornDirection{0.0, 0.0, 1.0};
    RotaryVector drumDirection{0.0, 0.0, 1.0};
    std::array<RotaryVector, 2> microphones{};
    std::array<FirstOrderSection, 2> drumShelves{};
    std::array<FirstOrderSection, 2> nextShelves{};
    BiquadState crossover;
    BiquadState drumHighPass;
    std::array<RotaryTap, 2 * kRotaryListPaths> paths{};
    std::array<RotaryTap, 2 * kRotaryListPaths> nextPaths{};
    std::int32_t pathCount = 0;
    std::uint32_t phase = 0;
    bool hornActive = false;

    bool ready = false;
    const RotaryRateData* data = nullptr;
    dsp::PhantomDelay hornLine;
    std::array<dsp::PhantomDelay, kModes> modeLines{};
    std::array<OnePoleFilter, kModes> modeFilters{};
    /** "Horn A", "Horn B". */
    std::array<RotorFir, 2> hornFilters{};

  private:
    void StartPeriod(float sampleRate) noexcept;
    void RunBoxReverb(float* const* channels, std::uint32_t channelCount, std::uint32_t n,
                      float* work) noexcept;

    MemoryPool* voicePool = nullptr;
    std::unique_ptr<MemoryPool> ownPool;
};

/*  "Rotary" (older programs, also "Leslie"): a rotating-speaker cabinet heard by two microphones. The driven
    input is split at 800 Hz; the drum band is coloured per microphone by a shelf that turns with the drum,
    the horn band is read through the cabinet's reflection paths (to the third order) as the horn turns, and a
    six-mode reverberator adds the box. Tail one second. Threads: as BasicProcessingElement. */
class Rotary : public RotaryRateEffect
{
  public:
    static void RegisterParameters();
    static ParameterId GetParameterIdByIndex(std::size_t index) noexcept;
    static std::size_t GetParameterCount() noexcept;
    /** The id of a parameter by its name (null when none). */
    static ParameterId GetIdByName(const char* name) noexcept;

    /** Generic ids "Param0" to "Param15" in the fixed order the .cpp lists. */
    explicit Rotary(const String& elementName = String());

    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetFloat(RotaryState* s, int k) const;
    void SetFloat(RotaryState* s, int k, float v);
    std::int32_t GetInt(RotaryState* s, int k) const;
    void SetInt(RotaryState* s, int k, std::int32_t v);
    bool GetBool(RotaryState* s, int k) const;
    void SetBool(RotaryState* s, int k, bool v);
};
} // namespace vyr
