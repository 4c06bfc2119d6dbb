#pragma once

// The rig of the tests on voices whose values rest: a unison pair of sines with the layer's glide on their
// pitch, shaped by "Amp. Env" (sustain 0.5). With `neverRests` the envelope and the glide also edit a spare
// envelope's parameter, which nothing hears: sources with an Edition connection never rest, so such a rig
// is the reference that renders its sources every block.
#include "InstrumentTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vyr::test
{
struct GlidingUnisonRig
{
    GlidingUnisonRig(std::int32_t playMode, bool neverRests) : sine(rig.AddSine())
    {
        envelope = &AddAmpEnvelope(*rig.keygroup,
                                   {.attack = 0.005f, .decay = 0.02f, .sustain = 0.5f, .release = 0.02f});
        rig.layer->SetParameter(Layer::GetPlayModeId(), playMode);
        rig.layer->SetParameter(Layer::GetPortamentoTimeId(), 0.02f);
        rig.layer->SetNumVoicesPerNote(2);
        if (neverRests)
            RenderEveryBlock(*rig.keygroup, {"../Amp. Env", "$Layer/Portamento"});
    }

    SignalConnection& Connection(Element& element, ParameterId id, const char* name) const
    {
        auto* found =
            static_cast<SignalConnection*>(element.GetParameterModulation(id)->FindElement(String(name)));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    SignalConnection& AmpConnection() const
    {
        return Connection(*rig.keygroup, Keygroup::GetGainId(), "AmpEnvMod");
    }
    SignalConnection& GlideConnection() const
    {
        return Connection(sine, Oscillator::GetPitchId(), "Portamento");
    }
    VoiceContext& FirstVoice() const { return *rig.layer->GetVoices().InOrder().front().voice; }

    instrument::Instrument rig;
    instrument::SineOscillator& sine;
    DAHDSR* envelope = nullptr;
};

/** The played samples bit for bit as the reference's; a failure names the first that differs, counted from
    the change at `changedFrom` too. */
inline void ExpectSameSamples(const std::vector<float>& played, const std::vector<float>& reference,
                              std::size_t changedFrom)
{
    ASSERT_EQ(played.size(), reference.size());
    std::size_t n = 0;
    while (n < played.size() && std::memcmp(&played[n], &reference[n], sizeof(float)) == 0)
        ++n;
    if (n < played.size())
        ADD_FAILURE() << "sample " << n << " (" << static_cast<std::int64_t>(n - changedFrom)
                      << " after the change): " << played[n] << " against " << reference[n];
}

/** Whether the block that starts at `from` differs from the unchanged run's. */
inline bool DiffersInBlockFrom(const std::vector<float>& played, const std::vector<float>& unchanged,
                               std::size_t from, std::size_t blockSize)
{
    EXPECT_GE(unchanged.size(), from + blockSize);
    EXPECT_GE(played.size(), from + blockSize);
    bool differs = false;
    for (std::size_t k = from; k < from + blockSize && k < played.size() && k < unchanged.size(); ++k)
        differs = differs || played[k] != unchanged[k];
    return differs;
}
} // namespace vyr::test
