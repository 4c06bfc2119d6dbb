// One program of a legacy multi as a layer, each keygroup record as a keygroup; the program's template
// keygroup gives every keygroup its routings.
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Import/LegacyKeygroupBuilder.h"
#include "Vyr/Import/LegacyMulti.h"

#include <algorithm>
#include <limits>

namespace vyr
{
namespace
{
// The three values of 3 belong to different fields: this one is written to the layer's "PlayMode",
// the next is compared with the multi's velocityMode, the last with a program's exclusiveMode.
constexpr std::int32_t kMonoPortamento = 3;
constexpr std::int32_t kVelocityModeWithoutAmount = 3;
constexpr std::int32_t kExclusiveByProgram = 3;
// VYR1KeygroupInfo has no drive mode, so each plan made here gets this one.
constexpr std::int32_t kAnalogDrive = 0;
// The one bank whose sample names were real paths below its root.
const char* const kPathNamedBank = "$TremoraPro.vyf";

// The plan's hold stays empty and velocityToDecay stays 0, as the multi's envelope has neither.
LegacyEnvelopePlan EnvelopePlan(const VYR1EnvelopeInfo& info)
{
    LegacyEnvelopePlan plan;
    plan.attack = info.attack;
    plan.decay = info.decay;
    plan.sustain = info.sustain;
    plan.release = info.release;
    plan.velocityToAttack = info.velocityToAttack;
    plan.velocityAmount = info.velocityAmount;
    return plan;
}

// Gathers one keygroup from four places: ranges, tuning, sample, envelopes, LFOs and filter from
// its record; controller and routings from the template; release trigger and exclusive mode from
// the program; velocity mode from the multi. The record's own routing fields are ignored.
LegacyKeygroupPlan KeygroupPlan(const VYR1MultiInfo& multi, const VYR1ProgramInfo& program,
                                const VYR1KeygroupInfo& record, int programIndex, const Path& sampleRoot)
{
    const VYR1KeygroupInfo& t = program.templateKeygroup;
    LegacyKeygroupPlan plan;
    plan.lowKey = record.lowKey;
    plan.highKey = record.highKey;
    plan.lowVelocity = record.lowVelocity;
    plan.highVelocity = record.highVelocity;
    plan.triggerOnRelease = program.releaseTrigger != 0;
    plan.gain = record.gain;
    plan.pan = record.pan;
    // The keygroups of one program share a group, 0 or 1 by program index; other modes leave the
    // group empty.
    if (program.exclusiveMode == kExclusiveByProgram)
        plan.exclusiveGroup = programIndex;
    plan.ampEnvelope = EnvelopePlan(record.ampEnvelope);
    plan.pitchEnvelope = EnvelopePlan(record.pitchEnvelope);
    plan.filterEnvelope = EnvelopePlan(record.filterEnvelope);
    plan.velocityAmounts = multi.velocityMode != kVelocityModeWithoutAmount;
    plan.lfo1 = record.lfo1;
    plan.lfo2 = record.lfo2;
    plan.rootKey = record.rootKey;
    plan.coarseTune = record.coarseTune;
    // Fine tune comes from program, record and multi together. Coarse tune is the record's alone,
    // because the multi's transposition is already set on the program element.
    plan.fineTune = LegacyTuneSum(program.fineTune, record.fineTune, multi.fineTune);
    plan.fixedPitch = record.fixedPitch != 0;
    plan.sampleStart = record.sampleStart;
    plan.samplePath = LegacySamplePath(sampleRoot, record.sampleName);
    plan.bendRange = static_cast<float>(record.bendRange);
    // Set even when the depth is 0, because an empty value would mean that the pitch envelope is
    // not connected.
    plan.pitchEnvelopeDepth = record.pitchEnvelopeDepth;
    plan.controller = static_cast<unsigned>(t.controller);
    plan.pitchRouting = {t.pitchCode, t.pitchAmount};
    // The plan expects the negated amount, so a stored 0.25 goes in as -0.25.
    plan.ampRouting = {t.ampCode, -t.ampAmount};
    plan.panRouting = {t.panCode, t.panAmount};
    // The multis know the first four filter types only.
    if (record.filterType >= 1 && record.filterType <= 4)
        plan.filterType = LegacyFilterType(record.filterType, plan.filterMode);
    // The filter values are copied for types outside 1..4 too; the null filterType alone says that
    // there is no filter.
    plan.filterSlot = 0;
    plan.filterFrequency = record.filterFrequency;
    plan.filterResonance = record.filterResonance;
    plan.filterEnvelopeAmount = record.filterEnvelopeDepth;
    plan.filterKeyFollow = record.filterKeyFollow;
    plan.filterRouting = {t.filterCode, t.filterAmount};
    // Zero and negative amounts give no drive.
    plan.hasDrive = record.driveAmount > 0.0f;
    plan.driveMode = kAnalogDrive;
    plan.driveSlot = 1;
    plan.driveAmount = record.driveAmount;
    plan.driveRouting = {t.driveCode, t.driveModAmount};
    return plan;
}
} // namespace

// The views refer to string literals, so they stay valid after the call. No spelling is empty,
// which lets an empty view mean "keep the character".
std::string_view LegacySampleNameSpelling(char c) noexcept
{
    switch (c)
    {
    case '/':
        return "slash";
    case '\\':
        return "antislash";
    case '*':
        return "star";
    case '?':
        return "question";
    default:
        return {};
    }
}

// "Kick/1?" becomes "Kickslash1question". The result cannot be turned back: "a/b" and "aslashb"
// both give "aslashb". Going byte by byte does not break UTF-8, whose multi-byte characters
// contain no ASCII bytes.
std::string EscapeLegacySampleName(const std::string& name)
{
    std::string escaped;
    for (char c : name)
    {
        const std::string_view spelt = LegacySampleNameSpelling(c);
        if (spelt.empty())
            escaped += c;
        else
            escaped += spelt;
    }
    return escaped;
}

// Under the path-named bank a "/" stays a separator and leads into subfolders; elsewhere it is
// spelt out, so that the name stays a single path component.
Path LegacySamplePath(const Path& sampleRoot, const std::string& name)
{
    if (sampleRoot.ToString().StartsWith(kPathNamedBank))
        return sampleRoot.GetChild(Path(name.c_str()));
    return sampleRoot.GetChild(Path(EscapeLegacySampleName(name).c_str()));
}

void BuildLegacyMultiLayer(Element& program, const VYR1MultiInfo& multi, const VYR1ProgramInfo& info,
                           int programIndex, const Path& sampleRoot, ElementLoadListener* listener)
{
    auto* target = dynamic_cast<Program*>(&program);
    auto layer = std::dynamic_pointer_cast<Layer>(ElementFactory::Instance().Create(String("Layer")));
    // Checked before anything is reported or added, so a failure leaves the program as it was.
    if (target == nullptr || layer == nullptr)
        return;
    if (listener != nullptr)
        listener->ElementLoading(*layer);
    target->AddLayer(layer.get());
    // Only positive values mute, unlike the release trigger, where any value but 0 counts.
    SetLegacyBool(*layer, "Mute", info.mute > 0);
    SetLegacyString(*layer, "DisplayName", String(info.name.c_str()));
    // Any other value leaves the layer's play mode and portamento time at their defaults, and the
    // program's stored time goes unused.
    if (multi.mono == 1)
    {
        SetLegacyInt(*layer, "PlayMode", kMonoPortamento);
        SetLegacyFloat(*layer, "PortamentoTime", info.portamentoTime);
    }
    // Each plan is a temporary that ends with its call, so the builder must not keep a reference
    // to it.
    for (const VYR1KeygroupInfo& record : info.keygroups)
        BuildLegacyKeygroup(*layer, KeygroupPlan(multi, info, record, programIndex, sampleRoot), listener);
}
} // namespace vyr
