#pragma once

// What the granular oscillators' tests share: sample files of the test's own, an instrument whose keygroup
// plays one granular oscillator, and voice states cloned and prepared as the keygroup does it.

#include "Vyr/Oscillators/SamplePlayerTestSupport.h"

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Utils/MemoryPool.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr::test::grains
{
using sampler::SamplerFiles;

/** A sine of `hertz` at `rate` (amplitude 0.5), or a constant 0.5 for hertz 0, in equal channels. */
inline std::string WriteGrainWav(const SamplerFiles& files, const char* name, std::uint32_t frames, double hertz,
                                 std::uint32_t rate = 48000, std::uint32_t channels = 1,
                                 std::optional<sampler::WavLoop> loop = std::nullopt)
{
    std::vector<std::int16_t> values =
        hertz > 0.0 ? sampler::SamplerSine(frames, hertz, rate, channels)
                    : std::vector<std::int16_t>(static_cast<std::size_t>(frames) * channels, 16384);
    sampler::WriteSamplerWav(files.File(name), channels, rate, values, loop);
    return files.File(name);
}

/** Collects the errors the engine delivers. */
class GrainErrorCollector : public ErrorListener
{
  public:
    void ErrorReported(Error* error) override
    {
        contexts.push_back(error->GetContext().ToStdString());
        details.push_back(error->GetDetail().ToStdString());
    }
    std::vector<std::string> contexts;
    std::vector<std::string> details;
};

inline Path GrainPath(const std::string& text)
{
    return Path(String(text.c_str()));
}

/** An instrument whose keygroup plays one oscillator of type Osc. */
template <class Osc> class GrainRig : public SamplerFiles
{
  public:
    GrainRig()
    {
        RegisterOscillatorElementTypes();
        auto made = std::make_shared<Osc>();
        oscillator = made.get();
        rig.keygroup->AddOscillator(made);
    }

    void Load(const std::string& file) { oscillator->LoadSample(GrainPath(file)); }

    /** A voice state as a keygroup makes one: cloned from the prototype into the pool, then prepared. */
    typename Osc::StateType& Voice()
    {
        auto* state = static_cast<typename Osc::StateType*>(oscillator->GetPrototypeState()->Clone(pool));
        state->Prepare(512, 48000.0f);
        return *state;
    }

    /** The voice started at key and its pitch worked out, as the first render does. */
    typename Osc::StateType& StartedVoice(int key)
    {
        typename Osc::StateType& state = Voice();
        state.note = static_cast<float>(key);
        oscillator->InitVoiceState(state, context);
        oscillator->UpdatePitch(state, context, state.note + state.pitch, oscillator->GetPitchOffset());
        return state;
    }

    instrument::Instrument rig;
    Osc* oscillator = nullptr;
    MemoryPool pool{std::size_t{16} << 20};
    RenderContext context;
};
} // namespace vyr::test::grains
