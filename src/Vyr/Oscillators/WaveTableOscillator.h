#pragma once

#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/Wavetable/MipMap.h"
#include "Vyr/Oscillators/Wavetable/WaveTableReader.h"
#include "Vyr/Utils/Signal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vyr
{
/** A voice of the wavetable oscillator: eight unison readers and the unison, spread and FM settings. */
class WaveTableOscillatorState : public OscillatorState
{
  public:
    static constexpr std::int32_t kMaxOscs = 8;

    explicit WaveTableOscillatorState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Voice start: phases reset and spread, tolerance and detune applied, FM phases cleared. */
    void OnFirstRender(RenderContext& context) override;

    /** Start phases of the active readers by "PhaseSpread". */
    void SpreadPhases() noexcept;
    /** Increments of the active readers from baseIncrement, detuned in pairs by "Spread". */
    void UpdateDetune() noexcept;
    /** Every reader takes the element's current table. */
    void SyncMipMap() noexcept;
    /** Active readers, 1..8 whatever "NumOscs" holds. */
    std::int32_t GetActiveCount() const noexcept;

    std::array<WaveTableReader, kMaxOscs> readers;
    float startPhase = 0.0f;
    float detune = 0.1f;
    float stereoSpread = 0.1f;
    float baseIncrement = 0.0f;
    float waveIndex = 0.0f;
    float waveIndexSpread = 0.0f;
    std::int32_t numOscs = 1;
    std::int32_t phaseSpreadMode = 1;
    std::int32_t detuneMode = 0;
    std::int32_t stereoSpreadMode = 1;
    float fmDepth = 0.1f;
    /** One reader's sine modulator: its phase, and the recurrence's last two values and step, which the
        next block continues from while the step stays (no sine per block). */
    struct FmSine
    {
        double phase = 0.0;
        double previous = 0.0;
        double current = 0.0;
        double step = -1.0;
        double twiceCos = 2.0;
        std::uint32_t blocksSinceSeed = 0;
    };
    std::array<FmSine, kMaxOscs> fmSines{};
    float fmRatio = 0.0f;
    float fmRatioFine = 0.0f;
    std::int32_t fmRatioMode = 1;
    float fmFreq = 0.1f;
    bool fmFixedFreq = false;
    std::int32_t fmFreqMultiplier = 3;
    float aliasingTolerance = 0.0f;
};

/*  The "Wavetable" oscillator: plays a shared band-limited wavetable (MipMapFactory) with up to eight unison
    readers, detuned, phase-spread and panned in pairs; ten phase-distortion mappings, a crossfaded wave
    index and a sine phase modulator shape them.

    A new table is loaded before the oscillator lock is taken, and only the handle is swapped under it, so a
    long load never makes the layer skip its voices. Playing voices take the new table at their next
    sub-block and keep their phases.

    Threads: as Oscillator. SetMipMap on the message thread or a loader, never the audio thread. */
class WaveTableOscillator : public Oscillator
{
  public:
    using MipMapChangedSignal = SignalN<dummy_mutex, WaveTableOscillator*, const String&>;

    /** The 24 parameters, once per process, after the oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetWavetablePathId() noexcept;
    static ParameterId GetStartPhaseId() noexcept;
    static ParameterId GetPhaseDistortionAmountId() noexcept;
    static ParameterId GetPhaseDistortionModeId() noexcept;
    static ParameterId GetSpreadId() noexcept;
    static ParameterId GetDetuneModeId() noexcept;
    static ParameterId GetWaveIndexId() noexcept;
    static ParameterId GetWaveIndexSpreadId() noexcept;
    static ParameterId GetStereoSpreadId() noexcept;
    static ParameterId GetStereoSpreadModeId() noexcept;
    static ParameterId GetNumOscsId() noexcept;
    static ParameterId GetFadeMipMapId() noexcept;
    static ParameterId GetFadeWaveIndexId() noexcept;
    static ParameterId GetStereoId() noexcept;
    static ParameterId GetPhaseSpreadId() noexcept;
    static ParameterId GetEnableFmId() noexcept;
    static ParameterId GetFmDepthId() noexcept;
    static ParameterId GetFmRatioId() noexcept;
    static ParameterId GetFmRatioFineId() noexcept;
    static ParameterId GetFmRatioModeId() noexcept;
    static ParameterId GetFmFreqId() noexcept;
    static ParameterId GetFmFixedFreqId() noexcept;
    static ParameterId GetFmFreqMultiplierId() noexcept;
    static ParameterId GetAliasingToleranceId() noexcept;

    /** FM ratio in semitones quantised by "FMRatioMode" (0 Free .. 6 Fifths). */
    static float QuantiseFMRatio(std::int32_t mode, float semitones) noexcept;

    /** Shown as "Wavetable"; loads `path` (the type table's default when made by the factory). */
    explicit WaveTableOscillator(const String& path = String());

    /** Stores the path, loads its table and installs it under the oscillator lock; a failed load keeps the
        current table and reports "Sample Not Found" or "File Format". Threads: not the audio thread. */
    void SetMipMap(const String& path);
    const String& GetWavetablePath() const noexcept { return wavetablePath; }
    const std::shared_ptr<const MipMap>& GetMipMap() const noexcept { return mipMap; }
    MipMapChangedSignal& GetMipMapChanged() noexcept { return mipMapChanged; }

    bool IsStereo() const noexcept { return stereo.load(std::memory_order_relaxed); }
    void SetStereo(bool on);
    bool IsFmEnabled() const noexcept { return enableFM.load(std::memory_order_relaxed); }

    /** Seeds the random phase spread. Threads: while no voice starts. */
    void SetRandomSeed(std::uint64_t seed) noexcept { randomState.store(seed, std::memory_order_relaxed); }
    /** One step of the phase-spread generator, as a fraction in [0, 1). Atomic: voices and setters on
        different threads never tear or lose a step. */
    double NextRandomPhase() noexcept;

    /** Pan of unison oscillator k, -1 .. 1. */
    static float GetUnisonPan(const WaveTableOscillatorState& state, std::int32_t k) noexcept;

    bool IsReady() const override { return mipMap != nullptr; }
    int GetNumChannels() const override { return IsStereo() ? 2 : 1; }
    /** "Param0" .. "Param22" in the order of the older documents; others unchanged. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** The base lookup; "Symmetry" of older modulation connections finds "PhaseDistortionAmount". */
    ParameterId GetParameterId(const char* parameterName) const override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;

    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

  private:
    template <typename T> using Getter = T (WaveTableOscillator::*)(WaveTableOscillatorState*) const;
    template <typename T> using Setter = void (WaveTableOscillator::*)(WaveTableOscillatorState*, T);

    template <typename T, T WaveTableOscillatorState::*Field> T GetField(WaveTableOscillatorState* s) const
    {
        return s->*Field;
    }
    template <typename T, T WaveTableOscillatorState::*Field>
    void SetField(WaveTableOscillatorState* s, T value)
    {
        s->*Field = value;
    }

    void BindParameters();
    void InstallTable(std::shared_ptr<const MipMap> table);
    /** What the block's modulators share: with a fixed frequency their phase step per sample, otherwise the
        FM ratio as a frequency factor. */
    float FmBlockFactor(const WaveTableOscillatorState& state) const noexcept;
    /** The modulator's phase step per sample for reader k, from the block's factor. */
    float FmStep(const WaveTableOscillatorState& state, std::int32_t k, float blockFactor) const noexcept;

    String GetPathParameter() const { return wavetablePath; }
    void SetPathParameter(const String& path) { wavetablePath = path; }
    bool GetStereoParameter() const { return ChannelSwitchValue(stereo); }
    void SetStereoParameter(bool on) { SetStereo(on); }
    bool GetEnableFmParameter() const { return IsFmEnabled(); }
    void SetEnableFmParameter(bool on) { enableFM.store(on, std::memory_order_relaxed); }

    float GetDistortionAmount(WaveTableOscillatorState* s) const
    {
        return s->readers[0].GetDistortionAmount();
    }
    void SetDistortionAmount(WaveTableOscillatorState* s, float value);
    std::int32_t GetDistortionMode(WaveTableOscillatorState* s) const
    {
        return s->readers[0].GetDistortionMode();
    }
    void SetDistortionMode(WaveTableOscillatorState* s, std::int32_t value);
    bool GetFadeMipMap(WaveTableOscillatorState* s) const { return s->readers[0].fadeLevels; }
    void SetFadeMipMap(WaveTableOscillatorState* s, bool value);
    bool GetFadeWaveIndex(WaveTableOscillatorState* s) const { return s->readers[0].fadeFrames; }
    void SetFadeWaveIndex(WaveTableOscillatorState* s, bool value);
    void SetSpread(WaveTableOscillatorState* s, float value);
    void SetDetuneMode(WaveTableOscillatorState* s, std::int32_t value);
    void SetNumOscs(WaveTableOscillatorState* s, std::int32_t value);
    void SetPhaseSpread(WaveTableOscillatorState* s, std::int32_t value);
    void SetFmRatioMode(WaveTableOscillatorState* s, std::int32_t value);
    void SetFmFreqMultiplier(WaveTableOscillatorState* s, std::int32_t value);
    void SetAliasingTolerance(WaveTableOscillatorState* s, float value);

    MipMapChangedSignal mipMapChanged;
    /** Read by voices inside the layer's voice loop; swapped under the same (layer) lock. */
    std::shared_ptr<const MipMap> mipMap;
    String wavetablePath;
    std::atomic<bool> stereo{false};
    std::atomic<bool> enableFM{false};
    ParameterInfo<float>* waveIndexInfo = nullptr;
    ParameterInfo<float>* distortionAmountInfo = nullptr;
    std::atomic<std::uint64_t> randomState{0x5eed5eedull};
};
} // namespace vyr
