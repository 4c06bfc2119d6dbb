#pragma once

#include "Vyr/Effects/Modulation/ChorusFlangerDsp.h"
#include "Vyr/Effects/Modulation/ChorusFlangerResampler.h"
#include "Vyr/Effects/Modulation/ElementLite.h"

namespace vyr::ChorusFlangerModel
{
/*  The chorus/flanger core and its interpolator behind the light element interface: 21 float and 2 bool
    indexed parameters, each with a handler that turns it into core settings. Knows nothing of chorus or
    flanger: the analog chorus/flanger element sets it up either way. Channel count, block size and rate are
    fixed; the core's buffers live in memory the owner gives (FloatsFor floats) and keeps for the model's
    lifetime. Threads: one at a time (ElementLite). */
class ChorusFlangerModel : public ElementDispatcher<ChorusFlangerModel>
{
  public:
    enum FloatIndex : std::uint32_t
    {
        kDryGain,
        kWetGain1,
        kWetGain2,
        kDelayTime1,
        kDelayTime2,
        kDelayModDepth1,
        kDelayModDepth2,
        kDelayModRate1,
        kDelayModRate2,
        kFeedbackGain,
        kGainModDepth1,
        kGainModDepth2,
        kGainModRate1,
        kGainModRate2,
        kDistortion1,
        kDistortion2,
        kLowPassCutoff,
        kHighPassCutoff,
        kTransienceSpeed,
        kDryEnhancer,
        kWetEnhancer,
        kFloatCount
    };
    enum BoolIndex : std::uint32_t
    {
        kPitchShift,
        kPreMono,
        kBoolCount
    };

    ChorusFlangerModel(std::uint32_t channels, std::int32_t maxBlockSize, float sampleRate, float* memory);

    /** "ChorusFlangerModel", made once: a model built at a voice start copies it without allocating. Call it
        before audio runs (the element's registration does). */
    static const String& Name();

    static std::size_t FloatsFor(std::uint32_t channels, std::int32_t maxBlockSize) noexcept
    {
        return ChorusFlangerDsp::ChorusFlanger::FloatsFor(channels, maxBlockSize);
    }

    /** Seconds of delay swing derived from the first line's time, depth and rate. */
    float GetExcursion() const noexcept { return excursion; }
    const ChorusFlangerDsp::ChorusFlanger& GetCore() const noexcept { return core; }
    /** The core's glides at their targets (ChorusFlanger::SettleGlides). */
    void SettleGlides() noexcept { core.SettleGlides(); }

  protected:
    void DoReset() override;
    void DoProcessInterleaved(std::uint32_t frames, float* buffer) override;
    void DoProcess(std::uint32_t frames, float** channels) override;

  private:
    void AddFloat(FloatIndex index, float minimum, float maximum, float defaultValue,
                  void (ChorusFlangerModel::*handler)(std::uint32_t, float));
    void AddBool(BoolIndex index, bool defaultValue,
                 void (ChorusFlangerModel::*handler)(std::uint32_t, bool));

    void OnDryGain(std::uint32_t, float value) { core.dryGainTarget = value; }
    void OnWetGain(std::uint32_t, float value) { core.target.wetGain = value; }
    void OnDelay(std::uint32_t, float) { UpdateDelay(true); }
    void OnDelayWithoutRatio(std::uint32_t, float) { UpdateDelay(false); }
    void OnRate(std::uint32_t, float value)
    {
        core.target.delayModulationRate = value;
        UpdateDelay(true);
    }
    void OnFeedback(std::uint32_t, float value) { core.feedbackTarget = value; }
    void OnGainModDepth(std::uint32_t, float value) { core.target.gainModulationDepth = value; }
    void OnGainModRate(std::uint32_t, float value) { core.target.gainModulationRate = value; }
    void OnDistortion(std::uint32_t, float value) { core.target.distortion = value; }
    void OnLowPass(std::uint32_t, float value) { core.SetLowPassCutoff(value); }
    void OnHighPass(std::uint32_t, float value) { core.SetHighPassCutoff(value); }
    void OnTransienceSpeed(std::uint32_t, float value) { core.SetTransienceSpeed(value); }
    void OnDryEnhancer(std::uint32_t, float value) { core.SetDryTransientEnhancement(value); }
    void OnWetEnhancer(std::uint32_t, float value) { core.SetWetTransientEnhancement(value); }
    void OnPitchShift(std::uint32_t, bool value) { core.pitchShift = value; }
    void OnPreMono(std::uint32_t, bool value) { core.preMono = value; }
    void UpdateDelay(bool withRatio);

    Resampler resampler{Resampler::kModelPhases};
    ChorusFlangerDsp::ChorusFlanger core;
    std::array<float, kFloatCount> floatValues{};
    std::array<bool, kBoolCount> boolValues{};
    float excursion = 0.0f;
    float* memory = nullptr;
};
} // namespace vyr::ChorusFlangerModel
