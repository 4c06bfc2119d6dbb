// One program of a legacy multi as a layer: each keygroup record a keygroup with a sample player, three
// envelopes, two LFOs, an optional filter and drive, tied together by the program's template routings.
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Import/LegacyMulti.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyr
{
namespace
{
constexpr std::int32_t kMonoPortamento = 3;
constexpr std::int32_t kVelocityModeWithoutAmount = 3;
constexpr std::int32_t kExclusiveByProgram = 3;
constexpr std::int32_t kTriggerOnRelease = 1;
constexpr float kShortestAmpRelease = 0.005f;
// The older filter envelope's depth curve and key follow scale, in the current filters' units.
constexpr float kFilterEnvelopeCurve = 0.15051496f;
constexpr float kFilterKeyFollowScale = 0.5017167f;
constexpr std::int32_t kBiquadLowPass = 1;
constexpr std::int32_t kBiquadHighPass = 0;
// The one bank whose sample names were real paths below its root.
const char* const kPathNamedBank = "$TremoraPro.vyf";

void Report(ElementLoadListener* listener, Element& element)
{
    if (listener != nullptr)
        listener->ElementLoading(element);
}

template <class T> std::shared_ptr<T> Create(const char* typeName, ElementLoadListener* listener)
{
    auto element = std::dynamic_pointer_cast<T>(ElementFactory::Instance().Create(String(typeName)));
    if (element != nullptr)
        Report(listener, *element);
    return element;
}

float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

std::int32_t SumTunes(std::int32_t a, std::int32_t b, std::int32_t c)
{
    const std::int64_t sum = std::int64_t{a} + b + c;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/** The program's routings, from its template keygroup. */
struct Routings
{
    std::int32_t pitchCode, ampCode, panCode, filterCode, driveCode;
    float pitchAmount, ampAmount, panAmount, filterAmount, driveAmount;
    unsigned controller;
};

void ApplyEnvelope(Element& envelope, const VYR1EnvelopeInfo& info, float release)
{
    SetLegacyFloat(envelope, "AttackTime", info.attack);
    SetLegacyFloat(envelope, "DecayTime", info.decay);
    SetLegacyFloat(envelope, "SustainLevel", info.sustain);
    SetLegacyFloat(envelope, "ReleaseTime", release);
    const float toAttack = Finite(info.velocityToAttack);
    if (toAttack != 0.0f)
        AddLegacyConnection(envelope, String(), envelope.GetParameterId("AttackTime"),
                            String("@VoiceParam Velocity"), -toAttack);
}

void AddEnvelopes(Keygroup& keygroup, const VYR1KeygroupInfo& record, bool velocityAmount,
                  ElementLoadListener* listener)
{
    std::unique_ptr<DAHDSR> amp = DAHDSR::CreateDefault(String("Amp. Env"));
    Report(listener, *amp);
    keygroup.AddControlSignalSource(amp.get());
    DAHDSR& ampEnvelope = *amp.release();
    SetLegacyFloat(ampEnvelope, "VelocityAmount", velocityAmount ? record.ampEnvelope.velocityAmount : 0.0f);
    const float ampRelease = record.ampEnvelope.release;
    ApplyEnvelope(ampEnvelope, record.ampEnvelope,
                  std::isfinite(ampRelease) ? std::max(ampRelease, kShortestAmpRelease) : ampRelease);
    AddLegacyConnection(keygroup, String("AmpEnvMod"), Keygroup::GetGainId(), String("Amp. Env"), 1.0f);

    if (auto pitch = Create<DAHDSR>("DAHDSR", listener))
    {
        NameSource(*pitch, "Pitch Env");
        keygroup.AddControlSignalSource(pitch.get());
        SetLegacyFloat(*pitch, "VelocityAmount", 0.0f);
        // The pitch envelope holds no sustain: it runs through once per note.
        pitch->SetReleaseEnabled(false);
        ApplyEnvelope(*pitch, record.pitchEnvelope, record.pitchEnvelope.release);
    }
    if (auto filter = Create<DAHDSR>("DAHDSR", listener))
    {
        NameSource(*filter, "Filter Env");
        keygroup.AddControlSignalSource(filter.get());
        SetLegacyFloat(*filter, "VelocityAmount", velocityAmount ? record.filterEnvelope.velocityAmount : 0.0f);
        ApplyEnvelope(*filter, record.filterEnvelope, record.filterEnvelope.release);
    }
}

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

const char* FilterTypeName(std::int32_t type)
{
    switch (type)
    {
    case 1:
        return "MoogFilter";
    case 2:
        return "IIRLFOFilter";
    case 3:
    case 4:
        return "BiquadFilter";
    default:
        return nullptr;
    }
}

void AddFilter(Keygroup& keygroup, const VYR1KeygroupInfo& record, const Routings& routings,
               ElementLoadListener* listener)
{
    const char* typeName = FilterTypeName(record.filterType);
    if (typeName == nullptr)
        return;
    auto filter = Create<ProcessingElement>(typeName, listener);
    if (filter == nullptr)
        return;
    filter->SetName(String("Filter"));
    SetLegacyFloat(*filter, "Q", record.filterResonance);
    SetLegacyFloat(*filter, "Freq", record.filterFrequency);
    if (record.filterType == 3 || record.filterType == 4)
        SetLegacyInt(*filter, "Mode", record.filterType == 3 ? kBiquadLowPass : kBiquadHighPass);
    keygroup.SetInsertEffect(filter.get(), 0);

    const ParameterId freq = filter->GetParameterId("Freq");
    if (routings.filterCode != 0)
        ConvertLegacyModulation(routings.filterAmount, filter.get(), routings.filterCode, String("FilterFreqMod"),
                                freq, routings.controller);
    const float depth = std::clamp(Finite(record.filterEnvelopeDepth), 0.0f, 1.0f);
    AddLegacyConnection(*filter, String("FilterFreqEnv"), freq, String("$Keygroup/Filter Env"),
                        std::pow(depth, kFilterEnvelopeCurve));
    const float keyFollow = Finite(record.filterKeyFollow);
    if (keyFollow != 0.0f)
        AddLegacyConnection(*filter, String("FilterFreqKeyFollow"), freq, String("@VoiceParam LinearKeyFollow"),
                            keyFollow * kFilterKeyFollowScale);
}

void AddDrive(Keygroup& keygroup, const VYR1KeygroupInfo& record, const Routings& routings,
              ElementLoadListener* listener)
{
    if (!(record.driveAmount > 0.0f))
        return;
    auto drive = Create<ProcessingElement>("Drive", listener);
    if (drive == nullptr)
        return;
    drive->SetName(String("Drive"));
    SetLegacyInt(*drive, "Mode", 0);
    SetLegacyFloat(*drive, "DriveAmount", record.driveAmount);
    // Position 0 is the filter's, empty without one.
    keygroup.SetInsertEffect(drive.get(), 1);
    if (routings.driveCode != 0)
        ConvertLegacyModulation(routings.driveAmount, drive.get(), routings.driveCode, String("DriveMod"),
                                drive->GetParameterId("DriveAmount"), routings.controller);
}

void BuildKeygroup(Layer& layer, const VYR1MultiInfo& multi, const VYR1ProgramInfo& program,
                   const VYR1KeygroupInfo& record, int programIndex, const Routings& routings,
                   const Path& sampleRoot, ElementLoadListener* listener)
{
    auto keygroup = Create<Keygroup>("Keygroup", listener);
    if (keygroup == nullptr)
        return;
    SetLegacyBool(*keygroup, "FXPostGain", false);
    keygroup->SetLowKey(record.lowKey);
    keygroup->SetHighKey(record.highKey);
    keygroup->SetLowVelocity(record.lowVelocity < 2 ? 1 : record.lowVelocity);
    keygroup->SetHighVelocity(std::min(record.highVelocity, 127));
    layer.AddKeygroup(keygroup.get());
    if (program.releaseTrigger != 0)
        SetLegacyInt(*keygroup, "TriggerMode", kTriggerOnRelease);
    SetLegacyFloat(*keygroup, "Gain", record.gain);
    if (program.exclusiveMode == kExclusiveByProgram)
        SetLegacyInt(*keygroup, "ExclusiveGroup", programIndex);
    SetLegacyFloat(*keygroup, "Pan", record.pan);

    AddEnvelopes(*keygroup, record, multi.velocityMode != kVelocityModeWithoutAmount, listener);
    AddLfo(*keygroup, "LFO1", record.lfo1, listener);
    AddLfo(*keygroup, "LFO2", record.lfo2, listener);

    auto player = Create<SampleBasedOscillator>("SamplePlayer", listener);
    if (player != nullptr)
    {
        keygroup->SetOscillator(player);
        SetLegacyInt(*player, "CoarseTune", record.coarseTune);
        SetLegacyInt(*player, "FineTune", SumTunes(program.fineTune, record.fineTune, multi.fineTune));
        const ParameterId pitch = Oscillator::GetPitchId();
        AddLegacyConnection(*player, String("PitchEnvMod"), pitch, String("$Keygroup/Pitch Env"),
                            record.pitchEnvelopeDepth);
        const Path samplePath = LegacySamplePath(sampleRoot, record.sampleName);
        SetLegacyFloat(*player, "NoteTracking", record.fixedPitch != 0 ? 0.0f : 1.0f);
        SetLegacyFloat(*player, "SampleStart", record.sampleStart);
        player->LoadSample(samplePath);
        player->SetBaseNote(record.rootKey);
        SetLegacyString(*keygroup, "DisplayName", samplePath.GetFileName());
        AddLegacyConnection(*player, String("PitchBendMod"), pitch, String("@PitchBend"),
                            static_cast<float>(record.bendRange));
        if (routings.pitchCode != 0)
            ConvertLegacyModulation(routings.pitchAmount, player.get(), routings.pitchCode, String("PitchMod"),
                                    pitch, routings.controller);
    }
    if (routings.panCode != 0)
        ConvertLegacyModulation(routings.panAmount, keygroup.get(), routings.panCode, String("PanMod"),
                                Keygroup::GetPanId(), routings.controller);
    if (routings.ampCode != 0)
        ConvertLegacyModulation(routings.ampAmount, keygroup.get(), routings.ampCode, String("AmpMod"),
                                Keygroup::GetGainId(), routings.controller);

    AddFilter(*keygroup, record, routings, listener);
    AddDrive(*keygroup, record, routings, listener);
}
} // namespace

Path LegacySamplePath(const Path& sampleRoot, const std::string& name)
{
    if (sampleRoot.ToString().StartsWith(kPathNamedBank))
        return sampleRoot.GetChild(Path(name.c_str()));
    std::string escaped;
    for (char c : name)
    {
        switch (c)
        {
        case '/':
            escaped += "slash";
            break;
        case '\\':
            escaped += "antislash";
            break;
        case '*':
            escaped += "star";
            break;
        case '?':
            escaped += "question";
            break;
        default:
            escaped += c;
        }
    }
    return sampleRoot.GetChild(Path(escaped.c_str()));
}

void BuildLegacyMultiLayer(Element& program, const VYR1MultiInfo& multi, const VYR1ProgramInfo& info,
                           int programIndex, const Path& sampleRoot, ElementLoadListener* listener)
{
    auto* target = dynamic_cast<Program*>(&program);
    auto layer = Create<Layer>("Layer", listener);
    if (target == nullptr || layer == nullptr)
        return;
    target->AddLayer(layer.get());
    SetLegacyBool(*layer, "Mute", info.mute > 0);
    SetLegacyString(*layer, "DisplayName", String(info.name.c_str()));
    if (multi.mono == 1)
    {
        SetLegacyInt(*layer, "PlayMode", kMonoPortamento);
        SetLegacyFloat(*layer, "PortamentoTime", info.portamentoTime);
    }
    const VYR1KeygroupInfo& t = info.templateKeygroup;
    const Routings routings{t.pitchCode,    t.ampCode,     t.panCode,      t.filterCode,   t.driveCode,
                            t.pitchAmount,  -t.ampAmount,  t.panAmount,    t.filterAmount, t.driveModAmount,
                            static_cast<unsigned>(t.controller)};
    for (const VYR1KeygroupInfo& record : info.keygroups)
        BuildKeygroup(*layer, multi, info, record, programIndex, routings, sampleRoot, listener);
}
} // namespace vyr
