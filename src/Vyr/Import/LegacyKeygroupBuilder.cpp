// A keygroup of the older products: a sample player, three envelopes, two LFOs, an optional filter and drive,
// tied together by modulation connections.
#include "Vyr/Import/LegacyKeygroupBuilder.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr std::int32_t kTriggerOnRelease = 1;
constexpr float kShortestAmpRelease = 0.005f;
// The older filter envelope's depth curve and key follow scale, in the current filters' units.
constexpr float kFilterEnvelopeCurve = 0.15051496f;
constexpr float kFilterKeyFollowScale = 0.5017167f;

// Builds the element through the factory and casts it to T. The result is null when the factory
// gives nothing or the element is of another type; such an element is not reported to the
// listener, and callers leave that part of the keygroup out.
template <class T> std::shared_ptr<T> Create(const char* typeName, ElementLoadListener* listener)
{
    auto element = std::dynamic_pointer_cast<T>(ElementFactory::Instance().Create(String(typeName)));
    if (element != nullptr)
        ReportLegacyElement(listener, *element);
    return element;
}

// Turns NaN and infinities into 0, which the callers that test for 0 take as "no connection". It
// also keeps a NaN out of the clamp in AddFilter, which would not bring it into range.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// The release comes as its own argument because the amp envelope passes a corrected value instead
// of the plan's. A plan without a hold time leaves the envelope's own setting alone.
void ApplyEnvelope(Element& envelope, const LegacyEnvelopePlan& plan, float release)
{
    SetLegacyFloat(envelope, "AttackTime", plan.attack);
    if (plan.hold)
        SetLegacyFloat(envelope, "HoldTime", *plan.hold);
    SetLegacyFloat(envelope, "DecayTime", plan.decay);
    SetLegacyFloat(envelope, "SustainLevel", plan.sustain);
    SetLegacyFloat(envelope, "ReleaseTime", release);
    // The amounts are negated below because more velocity has to shorten the times: a plan value
    // of 0.5 becomes a connection of -0.5, and 0 makes none.
    const String velocity("@VoiceParam Velocity");
    // Faster with a harder touch.
    if (const float toAttack = Finite(plan.velocityToAttack); toAttack != 0.0f)
        AddLegacyConnection(envelope, String(), envelope.GetParameterId("AttackTime"), velocity, -toAttack);
    if (const float toDecay = Finite(plan.velocityToDecay); toDecay != 0.0f)
        AddLegacyConnection(envelope, String(), envelope.GetParameterId("DecayTime"), velocity, -toDecay);
}

// Gives the envelopes the names by which connections find them: "Amp. Env" here, "Pitch Env" and
// "Filter Env" from the player and the filter. Renaming one means changing its connection too.
void AddEnvelopes(Keygroup& keygroup, const LegacyKeygroupPlan& plan, ElementLoadListener* listener)
{
    std::unique_ptr<DAHDSR> amp = DAHDSR::CreateDefault(String("Amp. Env"));
    ReportLegacyElement(listener, *amp);
    keygroup.AddControlSignalSource(amp.get());
    // The unique_ptr lets go once the keygroup has the envelope; otherwise it would delete it at
    // the end of this function while the keygroup still refers to it.
    DAHDSR& ampEnvelope = *amp.release();
    SetLegacyFloat(ampEnvelope, "VelocityAmount", plan.velocityAmounts ? plan.ampEnvelope.velocityAmount : 0.0f);
    const float ampRelease = plan.ampEnvelope.release;
    // A release of 0 becomes 0.005 and one of 0.2 stays; a value that is not finite is passed on
    // unchanged.
    ApplyEnvelope(ampEnvelope, plan.ampEnvelope,
                  std::isfinite(ampRelease) ? std::max(ampRelease, kShortestAmpRelease) : ampRelease);
    AddLegacyConnection(keygroup, String("AmpEnvMod"), Keygroup::GetGainId(), String("Amp. Env"), 1.0f);

    if (auto pitch = Create<DAHDSR>("DAHDSR", listener))
    {
        NameSource(*pitch, "Pitch Env");
        keygroup.AddControlSignalSource(pitch.get());
        // Velocity does not scale the pitch envelope, whatever plan.velocityAmounts says.
        SetLegacyFloat(*pitch, "VelocityAmount", 0.0f);
        // The pitch envelope holds no sustain: it runs through once per note.
        pitch->SetReleaseEnabled(false);
        ApplyEnvelope(*pitch, plan.pitchEnvelope, plan.pitchEnvelope.release);
    }
    if (auto filter = Create<DAHDSR>("DAHDSR", listener))
    {
        NameSource(*filter, "Filter Env");
        keygroup.AddControlSignalSource(filter.get());
        SetLegacyFloat(*filter, "VelocityAmount", plan.velocityAmounts ? plan.filterEnvelope.velocityAmount : 0.0f);
        ApplyEnvelope(*filter, plan.filterEnvelope, plan.filterEnvelope.release);
    }
}

// Sets the LFO up completely before handing it to the keygroup, and adds nothing when it cannot be
// created.
void AddLfo(Keygroup& keygroup, const char* name, const LfoInfo& info, ElementLoadListener* listener)
{
    if (auto lfo = Create<ProcessingElement>("LFO", listener))
    {
        NameSource(*lfo, name);
        // Every note starts the keygroup's LFOs anew.
        ApplyLegacyLfo(*lfo, info, 1);
        keygroup.AddControlSignalSource(lfo.get());
    }
}

// A code of 0 means that the plan has no modulation for this target. A null element is passed over
// as well.
void Route(Element* element, const LegacyRouting& routing, const char* name, ParameterId parameter,
           unsigned controller)
{
    if (element != nullptr && routing.code != 0)
        ConvertLegacyModulation(routing.amount, element, routing.code, String(name), parameter, controller);
}

// Needs AddEnvelopes to have run, since the cutoff is connected to the keygroup's "Filter Env". A
// null filterType, as LegacyFilterType returns for unknown types, leaves the keygroup without a
// filter.
void AddFilter(Keygroup& keygroup, const LegacyKeygroupPlan& plan, ElementLoadListener* listener)
{
    if (plan.filterType == nullptr)
        return;
    auto filter = Create<ProcessingElement>(plan.filterType, listener);
    if (filter == nullptr)
        return;
    filter->SetName(String("Filter"));
    SetLegacyFloat(*filter, "Q", plan.filterResonance);
    SetLegacyFloat(*filter, "Freq", plan.filterFrequency);
    // LegacyFilterType supplies a mode for "BiquadFilter" alone.
    if (plan.filterMode)
        SetLegacyInt(*filter, "Mode", *plan.filterMode);
    keygroup.SetInsertEffect(filter.get(), plan.filterSlot);

    const ParameterId freq = filter->GetParameterId("Freq");
    Route(filter.get(), plan.filterRouting, "FilterFreqMod", freq, plan.controller);
    // The small exponent lifts low amounts strongly: 0.01 becomes about 0.5 and 0.1 about 0.71,
    // while 0 and 1 stay as they are. The clamp keeps a negative base, which would give NaN, away
    // from std::pow. The connection is made even for an amount of 0.
    const float amount = std::clamp(Finite(plan.filterEnvelopeAmount), 0.0f, 1.0f);
    AddLegacyConnection(*filter, String("FilterFreqEnv"), freq, String("$Keygroup/Filter Env"),
                        std::pow(amount, kFilterEnvelopeCurve));
    // A key follow of 1 becomes a connection of about 0.5; 0 makes none.
    if (const float keyFollow = Finite(plan.filterKeyFollow); keyFollow != 0.0f)
        AddLegacyConnection(*filter, String("FilterFreqKeyFollow"), freq, String("@VoiceParam LinearKeyFollow"),
                            keyFollow * kFilterKeyFollowScale);
}

// Puts the drive into the slot the plan names and routes its modulation to the drive amount. It
// does nothing when the plan has no drive or the element cannot be created.
void AddDrive(Keygroup& keygroup, const LegacyKeygroupPlan& plan, ElementLoadListener* listener)
{
    if (!plan.hasDrive)
        return;
    auto drive = Create<ProcessingElement>("Drive", listener);
    if (drive == nullptr)
        return;
    drive->SetName(String("Drive"));
    SetLegacyInt(*drive, "Mode", plan.driveMode);
    SetLegacyFloat(*drive, "DriveAmount", plan.driveAmount);
    // A slot before it without an effect stays empty.
    keygroup.SetInsertEffect(drive.get(), plan.driveSlot);
    Route(drive.get(), plan.driveRouting, "DriveMod", drive->GetParameterId("DriveAmount"), plan.controller);
}
} // namespace

// Returns the element type for an older filter number, or null for a number outside 1 to 8. Four
// numbers share "BiquadFilter" and differ by mode: 5 gives mode 3, the notch. The reset at the
// start clears a mode left from an earlier call, so types 1, 2, 7 and 8 come back without one.
const char* LegacyFilterType(std::int32_t type, std::optional<std::int32_t>& biquadMode)
{
    // Biquad modes: 0 high-pass, 1 low-pass, 2 band-pass, 3 notch.
    biquadMode.reset();
    switch (type)
    {
    case 1:
        return "MoogFilter";
    case 2:
        return "IIRLFOFilter";
    case 3:
        biquadMode = 1;
        return "BiquadFilter";
    case 4:
        biquadMode = 0;
        return "BiquadFilter";
    case 5:
        biquadMode = 3;
        return "BiquadFilter";
    case 6:
        biquadMode = 2;
        return "BiquadFilter";
    case 7:
        return "PlusCombFilter";
    case 8:
        return "MinusCombFilter";
    default:
        return nullptr;
    }
}

// Assembles one keygroup from the plan and adds it to the layer; if the keygroup cannot be
// created, the layer stays as it was. A missing player, filter or drive is skipped and the rest is
// still built.
void BuildLegacyKeygroup(Layer& layer, const LegacyKeygroupPlan& plan, ElementLoadListener* listener)
{
    auto keygroup = Create<Keygroup>("Keygroup", listener);
    if (keygroup == nullptr)
        return;
    SetLegacyBool(*keygroup, "FXPostGain", false);
    keygroup->SetLowKey(plan.lowKey);
    keygroup->SetHighKey(plan.highKey);
    // Low velocities below 2 become 1, and high ones are capped at 127: a range of 0 to 200 turns
    // into 1 to 127.
    keygroup->SetLowVelocity(plan.lowVelocity < 2 ? 1 : plan.lowVelocity);
    keygroup->SetHighVelocity(std::min(plan.highVelocity, 127));
    layer.AddKeygroup(keygroup.get());
    if (plan.triggerOnRelease)
        SetLegacyInt(*keygroup, "TriggerMode", kTriggerOnRelease);
    SetLegacyFloat(*keygroup, "Gain", plan.gain);
    if (plan.exclusiveGroup)
        SetLegacyInt(*keygroup, "ExclusiveGroup", *plan.exclusiveGroup);
    SetLegacyFloat(*keygroup, "Pan", plan.pan);

    // The envelopes come before the player and the filter, whose connections name them as
    // "$Keygroup/Pitch Env" and "$Keygroup/Filter Env".
    AddEnvelopes(*keygroup, plan, listener);
    AddLfo(*keygroup, "LFO1", plan.lfo1, listener);
    AddLfo(*keygroup, "LFO2", plan.lfo2, listener);

    auto player = Create<SampleBasedOscillator>("SamplePlayer", listener);
    if (player != nullptr)
    {
        keygroup->SetOscillator(player);
        SetLegacyInt(*player, "CoarseTune", plan.coarseTune);
        SetLegacyInt(*player, "FineTune", plan.fineTune);
        const ParameterId pitch = Oscillator::GetPitchId();
        // Without a depth the pitch envelope still exists in the keygroup, but this connection to
        // the pitch is not made.
        if (plan.pitchEnvelopeDepth)
            AddLegacyConnection(*player, String("PitchEnvMod"), pitch, String("$Keygroup/Pitch Env"),
                                *plan.pitchEnvelopeDepth);
        // A fixed pitch turns note tracking off, so the key played does not change the sample's
        // pitch.
        SetLegacyFloat(*player, "NoteTracking", plan.fixedPitch ? 0.0f : 1.0f);
        SetLegacyFloat(*player, "SampleStart", plan.sampleStart);
        // A keygroup whose record names no sample keeps a player without one.
        if (!plan.samplePath.IsEmpty())
            player->LoadSample(plan.samplePath);
        // Follows the sample load, so the plan's root key has the last word over a key the load
        // might set.
        player->SetBaseNote(plan.rootKey);
        SetLegacyString(*keygroup, "DisplayName", plan.samplePath.GetFileName());
        AddLegacyConnection(*player, String("PitchBendMod"), pitch, String("@PitchBend"), plan.bendRange);
        Route(player.get(), plan.pitchRouting, "PitchMod", pitch, plan.controller);
    }
    Route(keygroup.get(), plan.panRouting, "PanMod", Keygroup::GetPanId(), plan.controller);
    // Targets the same gain as "AmpEnvMod", so this modulation works alongside the amp envelope.
    Route(keygroup.get(), plan.ampRouting, "AmpMod", Keygroup::GetGainId(), plan.controller);

    // Exactly one of the two AddDrive calls runs, which keeps the order of creation in line with
    // the order of the effects. The positions themselves come from driveSlot and filterSlot in the
    // plan.
    if (plan.driveBeforeFilter)
        AddDrive(*keygroup, plan, listener);
    AddFilter(*keygroup, plan, listener);
    if (!plan.driveBeforeFilter)
        AddDrive(*keygroup, plan, listener);
}
} // namespace vyr
