#pragma once

// The instrument of the envelope ramp tests: a voice's gain envelope whose decay and release ramp on curves,
// played through the keygroup's steady lane, or the general way every block.

#include "InstrumentTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Modulation/DAHDSR.h"

namespace vyr::test
{
/** A sine under "Amp. Env" with curved decay and release; `general` has the envelope render the general way
    every block (it edits a spare parameter, which keeps it off both short ways). */
struct EnvelopeRampRig
{
    EnvelopeRampRig(bool general, float decay, float release)
    {
        rig.AddSine(1);
        envelope = &AddAmpEnvelope(*rig.keygroup,
                                   {.attack = 0.005f, .decay = decay, .sustain = 0.2f, .release = release});
        const auto& ids = DAHDSR::GetParameterIds();
        envelope->SetParameter(ids.decayCurve, -0.97f);
        envelope->SetParameter(ids.releaseCurve, 0.6f);
        if (general)
            RenderEveryBlock(*rig.keygroup, {"../Amp. Env"});
    }

    /** Whether the first voice's next block takes the keygroup's steady lane. */
    bool FirstVoiceSteady() const
    {
        const auto& voices = rig.layer->GetVoices().InOrder();
        return !voices.empty() && rig.keygroup->IsVoiceSteady(*voices.front().voice);
    }
    /** Whether any voice's does. */
    bool AnyVoiceSteady() const
    {
        for (const auto& entry : rig.layer->GetVoices().InOrder())
            if (rig.keygroup->IsVoiceSteady(*entry.voice))
                return true;
        return false;
    }

    instrument::Instrument rig;
    DAHDSR* envelope = nullptr;
};
} // namespace vyr::test
