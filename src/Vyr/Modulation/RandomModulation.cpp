#include "Vyr/Modulation/RandomModulation.h"

#include "Vyr/Engine/ModulationRouting/ConstantControlOutput.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Utils/RandomSource.h"

namespace vyr
{
namespace
{
/** The library registers before its first element binds its parameters (a guard for tests and tools). */
const String& RandomModulationRegistered(const String& typeName)
{
    RegisterModulationElementTypes();
    return typeName;
}
} // namespace

RandomModulation::RandomModulation(bool bipolar)
    : ControlSignalSource(RandomModulationRegistered(String("RandomModulation")), bipolar ? "@Random" : "@UnipolarRandom",
                          bipolar ? kBipolar : kUnipolar),
      word(RandomSource().NextSeed())
{
    SetStates(new RandomModulationState(this), new RandomModulationState(this));
}

void RandomModulation::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ControlSignalSource::StartVoice(context, event, startArgument);
    auto* state = static_cast<RandomModulationState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    word = word * 1664525u + 1013904223u;
    // Rounded to the nearest float first, so the upper end (1) can be reached.
    const float x = static_cast<float>(word);
    state->value = IsBipolar() ? x * 1.0842022e-19f - 1.0f : x * 5.421011e-20f;
}

void RandomModulation::RenderControl(RenderContext& context, ControlSignalSourceState& state,
                                     std::uint32_t frames, bool wholeRange)
{
    WriteConstantControlOutput(context, state, frames, wholeRange,
                               static_cast<RandomModulationState&>(state).value);
}
} // namespace vyr
