#pragma once
// A Pluck oscillator in a whole instrument, and its voice state driven on its own for the string model's
// details. Renders run under the plug-in's flush-to-zero guard, as the plug-in's blocks do.

#include "Vyr/Oscillators/InstrumentTestSupport.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/PluckOscillator.h"
#include "support/SignalMeasures.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vyr::test::pluck
{
using State = PluckOscillatorState;

/** An instrument playing one Pluck oscillator. */
struct PluckRig
{
    PluckRig() : pluck(std::make_shared<PluckOscillator>()) { rig.keygroup->AddOscillator(pluck); }

    void Set(State::FloatField field, float value) { pluck->SetParameter(PluckOscillator::GetFloatId(field), value); }
    void Set(State::IntField field, std::int32_t value) { pluck->SetParameter(PluckOscillator::GetIntId(field), value); }
    void Set(State::BoolField field, bool value) { pluck->SetParameter(PluckOscillator::GetBoolId(field), value); }

    /** Note-on, `seconds` held, then (when releaseSeconds >= 0) note-off and that long more. */
    std::vector<float> Play(int key, double seconds, double releaseSeconds = -1.0, int velocity = 127)
    {
        rig.Block({instrument::KeyDown(key, 0, velocity)});
        rig.Run(seconds);
        if (releaseSeconds >= 0.0)
        {
            rig.Block({instrument::KeyUp(key)});
            rig.Run(releaseSeconds);
        }
        return rig.out;
    }

    ScopedFlushToZero flush;
    instrument::Instrument rig;
    std::shared_ptr<PluckOscillator> pluck;
};

/** A voice state of a prepared Pluck, rendered on its own (no voice: the excitation is flat). */
struct PluckVoice
{
    explicit PluckVoice(float sampleRate = instrument::kSampleRate, float period = 200.0f)
        : pluck(std::make_shared<PluckOscillator>()), state(pluck.get())
    {
        pluck->Prepare(256, sampleRate);
        state.Prepare(256, sampleRate);
        state.period = period;
    }

    void Start() { state.OnFirstRender(context); }

    /** `frames` frames from silence, in chunks of 32; channel 0, and channel 1 when `outputs` is 2. */
    std::vector<std::vector<float>> Render(std::uint32_t frames, std::uint32_t outputs)
    {
        std::vector<std::vector<float>> out(2, std::vector<float>(frames, 0.0f));
        float* channels[2] = {out[0].data(), out[1].data()};
        for (std::uint32_t offset = 0; offset < frames; offset += 32)
            state.RenderStrings(channels, std::min<std::uint32_t>(32, frames - offset), 1, outputs, offset);
        return out;
    }

    ScopedFlushToZero flush;
    std::shared_ptr<PluckOscillator> pluck;
    State state;
    RenderContext context;
};

using vyr::test::AutocorrelationPeriod;

inline bool AllFinite(const std::vector<float>& out)
{
    for (const float v : out)
        if (!std::isfinite(v))
            return false;
    return true;
}

inline double Cents(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}
} // namespace vyr::test::pluck
