/*
 * Connects a table of ranged parameters to the delay core. The constructor readies the
 * interpolator and the core, registers each parameter with its range, default and handler, then
 * applies them all; later changes reach the core through the same handlers. UpdateDelay combines
 * three of the values into the delay and its swing, and audio goes through the core in place.
 */
#include "Vyr/Effects/Modulation/ChorusFlangerModel.h"

#include <algorithm>
#include <cmath>

namespace vyr::ChorusFlangerModel
{
const String& ChorusFlangerModel::Name()
{
    static const String name("ChorusFlangerModel");
    return name;
}

ChorusFlangerModel::ChorusFlangerModel(std::uint32_t channels, std::int32_t maxBlockSize, float sampleRate,
                                       float* buffers)
    : ElementDispatcher<ChorusFlangerModel>(Name(), channels, maxBlockSize, sampleRate), memory(buffers)
{
    resampler.SetKernelWidth(Resampler::kModelWidth);
    core.SetResampler(&resampler);
    core.Prepare(channels, maxBlockSize, sampleRate, memory);

    target = this;
    using M = ChorusFlangerModel;
    // Registration only stores values and runs no handler. UpdateDelay divides by the first line's
    // time and rate, which are 0 until registered, so ApplyAll has to come after all of them.
    AddFloat(kDryGain, 0.0f, 4.0f, 1.0f, &M::OnDryGain);
    AddFloat(kWetGain1, 0.0f, 4.0f, 0.5f, &M::OnWetGain);
    // Second-line values without a handler are stored but do not reach the core.
    AddFloat(kWetGain2, 0.0f, 4.0f, 0.5f, nullptr);
    AddFloat(kDelayTime1, 2.0f, 100.0f, 10.0f, &M::OnDelay);
    AddFloat(kDelayTime2, 2.0f, 100.0f, 10.0f, &M::OnDelayWithoutRatio);
    AddFloat(kDelayModDepth1, 0.0f, 6.0f, 1.0f, &M::OnDelay);
    AddFloat(kDelayModDepth2, 0.0f, 6.0f, 1.0f, &M::OnDelayWithoutRatio);
    AddFloat(kDelayModRate1, 0.1f, 20.0f, 2.0f, &M::OnRate);
    AddFloat(kDelayModRate2, 0.1f, 20.0f, 2.0f, nullptr);
    AddFloat(kFeedbackGain, 0.0f, 1.0f, 0.5f, &M::OnFeedback);
    AddFloat(kGainModDepth1, 0.0f, 1.0f, 0.3f, &M::OnGainModDepth);
    AddFloat(kGainModDepth2, 0.0f, 1.0f, 0.3f, nullptr);
    AddFloat(kGainModRate1, 0.1f, 20.0f, 3.0f, &M::OnGainModRate);
    AddFloat(kGainModRate2, 0.1f, 20.0f, 3.0f, nullptr);
    AddFloat(kDistortion1, 0.0f, 10.0f, 1.0f, &M::OnDistortion);
    AddFloat(kDistortion2, 0.0f, 10.0f, 1.0f, nullptr);
    AddFloat(kLowPassCutoff, 20.0f, 50000.0f, 10000.0f, &M::OnLowPass);
    AddFloat(kHighPassCutoff, 20.0f, 50000.0f, 10000.0f, &M::OnHighPass);
    AddFloat(kTransienceSpeed, 0.01f, 100.0f, 5.0f, &M::OnTransienceSpeed);
    AddFloat(kDryEnhancer, 0.0f, 4.0f, 0.5f, &M::OnDryEnhancer);
    AddFloat(kWetEnhancer, 0.0f, 4.0f, 0.5f, &M::OnWetEnhancer);
    AddBool(kPitchShift, true, &M::OnPitchShift);
    AddBool(kPreMono, true, &M::OnPreMono);
    ints.count = 0;
    ApplyAll();
}

void ChorusFlangerModel::AddFloat(FloatIndex index, float minimum, float maximum, float defaultValue,
                                  void (ChorusFlangerModel::*handler)(std::uint32_t, float))
{
    Entry<float>& entry = floats.entries[index];
    entry.spec = ParameterSpec{0, minimum, maximum, defaultValue, 0, {nullptr, nullptr}};
    floatValues[index] = defaultValue;
    // The entry points into this object's own array, so it holds only while the model stays at its
    // address.
    entry.value = &floatValues[index];
    entry.handler = handler;
    floats.count = std::max<std::uint32_t>(floats.count, index + 1);
}

void ChorusFlangerModel::AddBool(BoolIndex index, bool defaultValue,
                                 void (ChorusFlangerModel::*handler)(std::uint32_t, bool))
{
    Entry<bool>& entry = bools.entries[index];
    entry.spec = ParameterSpec{1, 0.0f, 1.0f, defaultValue ? 1.0f : 0.0f, 0, {nullptr, nullptr}};
    boolValues[index] = defaultValue;
    entry.value = &boolValues[index];
    entry.handler = handler;
    bools.count = std::max<std::uint32_t>(bools.count, index + 1);
}

void ChorusFlangerModel::UpdateDelay(bool withRatio)
{
    const float time = floatValues[kDelayTime1] * 0.001f;
    const float depth = floatValues[kDelayModDepth1];
    const float rate = floatValues[kDelayModRate1];
    // Depth counts in twelfths of an octave: depth 1 at rate 2 gives (2^(1/12) - 1) / 24, about
    // 0.0025 seconds. With a time of 10 ms the delay stays 0.010 and the ratio is about 0.25. If
    // the excursion exceeds the time, it becomes the delay and the ratio is 1, so the swing still
    // equals the excursion and the delay does not go below 0.
    excursion = (std::exp2(depth * 0.083333336f) - 1.0f) / (rate * 12.0f);
    core.target.delay = std::max(time, excursion);
    if (withRatio)
        core.target.modulationRatio = std::min(excursion / time, 1.0f);
}

void ChorusFlangerModel::DoReset()
{
    // Preparing again on the same memory silences the line and restarts its counter, while the
    // parameter values stay.
    core.Prepare(GetChannelCount(), GetMaxBlockSize(), GetSampleRate(), memory);
}

void ChorusFlangerModel::DoProcessInterleaved(std::uint32_t frames, float* buffer)
{
    ProcessInterleavedViaPlanar(frames, buffer);
}

void ChorusFlangerModel::DoProcess(std::uint32_t frames, float** channels)
{
    core.Process(channels, frames, channels);
}
} // namespace vyr::ChorusFlangerModel
