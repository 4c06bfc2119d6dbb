#pragma once

#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Modulation/LFOState.h"
#include "Vyr/Modulation/LfoTriggerMode.h"
#include "Vyr/Utils/RandomSource.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** The waveforms of "WaveFormType". */
enum class LfoWaveform : std::int32_t
{
    Sinus = 0,
    Square = 1,
    Triangle = 2,
    RampUp = 3,
    RampDown = 4,
    AnalogSquare = 5,
    RandomSampleHold = 6,
    ChaosLorenz = 7,
    ChaosRossler = 8,
    User = 9,
};

/*  The general low-frequency oscillator: six table waveforms and a user table, a random sample-and-hold, two
    chaotic attractors; a start delay and a linear fade-in, four trigger modes, a rate in Hz or, while
    "SyncToHost" is on, in beats per cycle of the render context's tempo; an output smoother, depth and
    polarity. One value per 32 frames. Made by the factory as "LFO" (and the legacy "LfoEnvelope").

    Stored values outside their ranges (documents may hold any) are kept and clamped where they are used.

    Threads: rendering, voice starts and releases on the audio thread; setters where the parameter system
    applies values; XML on the message thread or a loader holding the lock. */
class LFO : public ControlSignalSource
{
  public:
    static constexpr std::uint32_t kUserTablePoints = 256;

    struct ParameterIds
    {
        ParameterId delayTime = 0;
        ParameterId riseTime = 0;
        ParameterId freq = 0;
        ParameterId depth = 0;
        ParameterId phase = 0;
        ParameterId waveForm = 0;
        ParameterId manualTrigger = 0;
        ParameterId retrigger = 0;
        ParameterId bipolar = 0;
        ParameterId smooth = 0;
    };

    /** Registers the descriptions once per process (RegisterModulationElementTypes fixes the order).
        Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** Sinus, Retrigger, bipolar, the default user table. Threads: not the audio thread. */
    explicit LFO(const String& elementName = String());
    ~LFO() override;

    // ---- Settings ---------------------------------------------------------------------------------------

    void SetWaveform(std::int32_t waveform);
    std::int32_t GetWaveform() const noexcept { return waveform; }
    void SetTriggerMode(std::int32_t mode);
    std::int32_t GetTriggerMode() const noexcept { return triggerMode; }
    /** Converts the prototype's Freq between Hz and beats with the last tempo seen, snapping to a tempo
        division when turned on. */
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return syncToHost; }
    void SetBipolar(bool on);
    bool GetBipolar() const noexcept { return bipolar; }
    float GetLastTempo() const noexcept { return lastTempo; }
    const std::array<float, kUserTablePoints + 1>& GetUserTable() const noexcept { return userTable; }
    bool IsUserTableLoaded() const noexcept { return userTableLoaded; }
    /** Seeds the sample-and-hold generator (tests). Threads: while the audio thread does not render. */
    void SetRandomSeed(std::uint64_t seed) noexcept { holdSeed = seed; }

    // ---- Rendering and voices (audio thread) ------------------------------------------------------------

    bool StartsWithVoice(RenderContext& context) override;
    bool ReleasesWithVoice(RenderContext& context) override;
    using ControlSignalSource::StartVoice;
    void StartVoice(RenderContext& context, const Event& event, int startArgument) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

    // ---- Element ----------------------------------------------------------------------------------------

    ParameterId GetParameterId(const char* parameterName) const override;
    void SetParent(Element* newParent) override;
    /** Legacy attributes (version -1) and the "UserTable" child. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** The partner sampler's form when the context asks for it; the user table when loaded. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;

  private:
    float GetDelayTime(LFOState* state) const { return state->delayTime; }
    void SetDelayTime(LFOState* state, float value) { state->delayTime = value; }
    float GetRiseTime(LFOState* state) const { return state->riseTime; }
    void SetRiseTime(LFOState* state, float value) { state->riseTime = value; }
    float GetFreq(LFOState* state) const { return state->freq; }
    void SetFreq(LFOState* state, float value);
    float GetDepth(LFOState* state) const { return state->depth; }
    void SetDepth(LFOState* state, float value) { state->depth = value; }
    float GetPhase(LFOState* state) const { return state->phaseOffset; }
    void SetPhase(LFOState* state, float value);
    float GetSmooth(LFOState* state) const { return state->smooth; }
    void SetSmooth(LFOState* state, float value) { state->smooth = value; }
    float GetManualTrigger(LFOState* state) const { return state->manualTrigger; }
    void SetManualTrigger(LFOState* state, float value);
    bool GetSyncValue() const { return syncToHost; }

    /** 64-bit LCG step: a value in -1..1. */
    float DrawHeldValue() noexcept;
    void Restart(LFOState& state) noexcept;
    void ResynchroniseToSong(const RenderContext& context, LFOState& state, float sampleRate) const noexcept;
    void GenerateTable(LFOState& state, float* out, std::uint32_t frames, float hertz) const noexcept;
    void GenerateSampleHold(LFOState& state, float* out, std::uint32_t frames, float hertz, float sampleRate,
                            bool restarted) noexcept;
    static void GenerateAttractor(LfoAttractor& attractor, float* out, std::uint32_t frames,
                                  bool lorenz) noexcept;
    void ResetUserTable() noexcept;
    void ReadUserTable(const tinyxml2::XMLElement* node);

    std::int32_t waveform = 0;
    std::array<float, kUserTablePoints + 1> userTable{};
    std::int32_t triggerMode = static_cast<std::int32_t>(LfoTriggerMode::Retrigger);
    bool syncToHost = false;
    bool bipolar = true;
    bool userTableLoaded = false;
    bool parentIsKeygroup = false;
    std::uint64_t holdSeed = 0;
    float lastTempo = 120.0f;
    RandomSource random;
};
} // namespace vyr
