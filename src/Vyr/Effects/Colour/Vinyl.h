#pragma once

#include "Vyr/Effects/Colour/VinylFilterBank.h"
#include "Vyr/Effects/Colour/VoiceSeeds.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr
{
class Vinyl;

/*  One record player: the parameter values, the revolution counter, the noise loops' positions, the dust
    schedule, up to ten scratches and the six filters per channel. Everything is sized up front (the scratch
    list is a fixed array, the filters come at Prepare), so every setter may run on the audio thread.
    Threads: as ProcessingElementState. */
class VinylState : public ProcessingElementState
{
  public:
    static constexpr std::uint32_t kMaxScratches = 10;

    struct Scratch
    {
        /** Which recording, 0..2. */
        std::uint32_t kind = 0;
        /** The revolution counter's value at which it starts. */
        std::uint32_t trigger = 0;
        std::uint32_t position = 0;
        bool playing = false;
    };

    explicit VinylState(Element* owner) noexcept : ProcessingElementState(owner) {}

    /** A copy of the values whose filters will come from the pool when it is prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Identity filters for every output channel, the revolution length, fresh scratches and dust, the
        filters designed, then Reset. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Counter, loop positions and scratch playback back to the start; dust rescheduled; filter histories
        cleared. */
    void Reset() override;

    /** Redesigns the four wear filters of every channel when the wear level changes (or always). */
    void UpdateWearFilters(bool onlyIfChanged) noexcept;
    void UpdateYearFilters() noexcept;
    /** A new wait and click; with keepPlaying a click that plays goes on. */
    void ScheduleDust(bool keepPlaying) noexcept;
    /** The scratch count from "ScratchAmount"; with keepPlaying the scratches that play are kept. */
    void UpdateScratches(bool keepPlaying) noexcept;
    void UpdateRevolution() noexcept;
    void UpdateGains() noexcept;
    /** In place, on the first `count` channels. */
    void Process(const Vinyl& owner, std::uint32_t frames, float* const* channels, std::uint32_t count,
                 MemoryPool& scratch) noexcept;

    /** Wear level of a "Wear" value, and scratch count of a "ScratchAmount" value: tenths, halves away from
        zero, held within 0..10. */
    static std::uint32_t TenthsOf(float percent) noexcept;

    float mechanicalNoiseGain = -30.0f;
    float wear = 0.0f;
    float electricalNoiseGain = -30.0f;
    float dustGain = -30.0f;
    float dustAmount = 0.0f;
    float scratchGain = -60.0f;
    float scratchAmount = 0.0f;
    float mechanicalLinear = 0.0f;
    float electricalLinear = 0.0f;
    float dustLinear = 0.0f;
    float scratchLinear = 0.0f;
    bool mixToMono = false;
    std::int32_t year = 5;
    std::int32_t rpmType = 0;

    std::uint32_t rotation = 0;
    std::uint32_t samplesPerRevolution = 0;
    std::uint32_t mechanicalPosition = 0;
    std::uint32_t electricalPosition = 0;
    std::uint32_t dustCountdown = 0;
    bool dustActive = false;
    std::uint32_t dustRecording = 0;
    std::uint32_t dustPosition = 0;
    std::uint32_t wearLevel = 0;
    std::array<Scratch, kMaxScratches> scratches{};
    std::uint32_t scratchCount = 0;

    /** The draws of scratches and dust (the C library's `rand` formulas over 0 .. 2^31 - 1). */
    RandomSource random{0x5EEDu};
    VinylFilterBank filters;

  private:
    void RunFilter(std::size_t stage, std::uint32_t frames, float* const* channels, std::uint32_t count,
                   double* work) noexcept;
    void ApplyWearCurve(std::uint32_t frames, float* data) const noexcept;
};

/*  Makes any signal sound as if played from a gramophone record: groove wear (band limit and a
   level-dependent limiter curve on the program), the era's tone band over everything, a turntable rumble
   loop, a mains hum loop, dust clicks after random waits, and scratches that recur once per revolution while
   the program drops out. Its noises play over silence: the tail is endless and it never reports silence. The
   built-in recordings are converted for the element's rate when it is prepared and shared read-only by its
   states. Threads: as BasicProcessingElement. */
class Vinyl : public BasicProcessingElement
{
  public:
    static constexpr std::size_t kBuffers = 21;
    static constexpr std::size_t kFirstScratch = 13;
    static constexpr std::size_t kMechanical = 19;
    static constexpr std::size_t kElectrical = 20;

    /** Registers the ten parameters, once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetMechanicalNoiseGainId() noexcept;
    static ParameterId GetWearId() noexcept;
    static ParameterId GetElectricalNoiseGainId() noexcept;
    static ParameterId GetDustGainId() noexcept;
    static ParameterId GetDustAmountId() noexcept;
    static ParameterId GetScratchGainId() noexcept;
    static ParameterId GetScratchAmountId() noexcept;
    static ParameterId GetYearId() noexcept;
    static ParameterId GetRPMTypeId() noexcept;
    static ParameterId GetMixToMonoId() noexcept;

    /** Generic ids "Param0" to "Param9" are the ten parameters in registration order. */
    explicit Vinyl(const String& elementName = String());

    /** The live state, then the recordings for the new rate; inside a keygroup the voice pool is asked for
        the filters' memory. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;
    /** A voice's draws do not depend on which voices started before it. */
    void StartVoice(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: the "Vinyl..." attribute names. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

    /** Recording buffer 0..20 at the prepared rate. Threads: any, while the element is not prepared again. */
    const std::vector<float>& GetBuffer(std::size_t index) const noexcept { return buffers[index]; }

  private:
    void PrepareRecordings();
    void ReserveVoiceMemory();

    float GetMechanicalNoiseGain(VinylState* s) const { return s->mechanicalNoiseGain; }
    void SetMechanicalNoiseGain(VinylState* s, float v);
    float GetWear(VinylState* s) const { return s->wear; }
    void SetWear(VinylState* s, float v);
    float GetElectricalNoiseGain(VinylState* s) const { return s->electricalNoiseGain; }
    void SetElectricalNoiseGain(VinylState* s, float v);
    float GetDustGain(VinylState* s) const { return s->dustGain; }
    void SetDustGain(VinylState* s, float v);
    float GetDustAmount(VinylState* s) const { return s->dustAmount; }
    void SetDustAmount(VinylState* s, float v);
    float GetScratchGain(VinylState* s) const { return s->scratchGain; }
    void SetScratchGain(VinylState* s, float v);
    float GetScratchAmount(VinylState* s) const { return s->scratchAmount; }
    void SetScratchAmount(VinylState* s, float v);
    std::int32_t GetYear(VinylState* s) const { return s->year; }
    void SetYear(VinylState* s, std::int32_t v);
    std::int32_t GetRPMType(VinylState* s) const { return s->rpmType; }
    void SetRPMType(VinylState* s, std::int32_t v);
    bool GetMixToMono(VinylState* s) const { return s->mixToMono; }
    void SetMixToMono(VinylState* s, bool v);

    std::array<std::vector<float>, kBuffers> buffers;
    VoiceSeeds voiceSeeds;
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
