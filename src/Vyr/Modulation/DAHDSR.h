#pragma once

#include "Vyr/Modulation/MultiPointEnvelope.h"

#include <memory>

namespace vyr
{
/*  Delay, attack, hold, decay, sustain, release: five points, a sustain point at point 3 (a loop from 3 to
    3) and release step 4. The system's amplitude envelope: programs and importers make it with
    CreateDefault, name it "Amp. Env" and connect it to their sound's gain. Created by the factory as
    "DAHDSR", and for the legacy name "AHDSR".

    Loop and release are not saved: a loaded envelope keeps the constructor's, except that one named
    "Pitch Env" has its release switched off.

    Threads: as MultiPointEnvelope. */
class DAHDSR : public MultiPointEnvelope
{
  public:
    struct ParameterIds
    {
        ParameterId delayTime = 0;
        ParameterId attackTime = 0;
        ParameterId attackCurve = 0;
        ParameterId holdTime = 0;
        ParameterId decayTime = 0;
        ParameterId decayCurve = 0;
        ParameterId sustainLevel = 0;
        ParameterId releaseTime = 0;
        ParameterId releaseCurve = 0;
    };

    /** Registers the descriptions once per process, after MultiPointEnvelope's. Called by
        RegisterModulationElementTypes. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** The default amplitude envelope: delay, attack, hold and decay 0, sustain 1, release 0.05 s; attack
        curve 0.5, decay and release curves -0.97; VelocityAmount 0.83 (with the default sensitivity the
        gain is (velocity / 127)^3 * 0.83 + 0.17). The caller owns it (a container adopts it). Threads: not
        the audio thread. */
    static std::unique_ptr<DAHDSR> CreateDefault(const String& elementName);

    /** Points (0, 0), (0, 1), (0, 1), (0, 1), (0.05, 0) with straight curves; sustain at point 3; release
        step 4, enabled. Threads: not the audio thread. */
    explicit DAHDSR(const String& elementName = String());

    /** Off: note-off no longer jumps to the release; the envelope stays at the sustain level. */
    void SetReleaseEnabled(bool enabled);

    /** The element's own node only (no modulation source or event processor children). Under the legacy
        format the node takes the older "AHDSR" form: "Retrigger" becomes "EnableReTrigger", "Version" is
        1, and the release-trigger compatibility attribute goes. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** "Param0" to "Param12": VelocityAmount, VelocitySens, DelayTime, AttackCurve, AttackTime, HoldTime,
        DecayTime, DecayCurve, SustainLevel, ReleaseTime, ReleaseCurve, Retrigger, NoteOffRetrigger; the
        generic step ids of the named steps stand for their names. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** The base lookup; then the older form's "EnvStep0>Time" (AttackTime) and "EnvStep2>Time" (DecayTime).
     */
    ParameterId GetParameterId(const char* parameterName) const override;
    /** The envelope's load, then the conversions of legacy documents (version -1) and of "Pitch Env". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
};
} // namespace vyr
