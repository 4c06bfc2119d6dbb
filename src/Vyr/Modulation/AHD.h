#pragma once

#include "Vyr/Modulation/MultiPointEnvelope.h"

namespace vyr
{
/*  Attack, hold, decay: three points (rise from the start value to the peak, hold it, fall to 0), no loop
    and no release step, so it runs its course whatever the note does. Created by the factory as "AHD".
    Threads: as MultiPointEnvelope. */
class AHD : public MultiPointEnvelope
{
  public:
    struct ParameterIds
    {
        ParameterId attackTime = 0;
        ParameterId attackCurve = 0;
        ParameterId holdTime = 0;
        ParameterId decayTime = 0;
        ParameterId decayCurve = 0;
    };

    /** Registers the descriptions once per process, after MultiPointEnvelope's. Called by
        RegisterModulationElementTypes. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** Points (0, 1, 0), (1, 1, 0), (0.1, 0, 0); steps 0 to 2 bound under the names below. Threads: not the
        audio thread. */
    explicit AHD(const String& elementName = String());

    /** "Param0" to "Param8": VelocityAmount, VelocitySens, AttackTime, AttackCurve, HoldTime, DecayTime,
        DecayCurve, Retrigger, NoteOffRetrigger; the generic step ids StepTime0, StepCurve0, StepTime1,
        StepTime2 and StepCurve2 stand for AttackTime, AttackCurve, HoldTime, DecayTime and DecayCurve. */
    ParameterId ResolveParameterId(ParameterId id) const override;
};
} // namespace vyr
