// A legacy preset becomes a program: two global LFOs, its insert effects, a layer per layer record that
// holds keygroups, and a keygroup per keygroup record, with samples found below the bank's "Presets" folder.
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Import/LegacyKeygroupBuilder.h"
#include "Vyr/Import/LegacyPreset.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Utils/InputStream.h"

#include <algorithm>
#include <limits>

namespace vyr
{
namespace
{
// Value of `programMode` that turns the velocity amounts off for each keygroup of the preset; any
// other value leaves them on.
constexpr std::int32_t kModeWithoutVelocity = 3;
constexpr std::int32_t kExclusiveByLayer = 3;
constexpr std::int32_t kPresetMonoPortamento = 3;
// Lower case because it is compared with an extension that has been through ToLower.
const char* const kBankFolderExtension = ".hvb";
const char* const kPresetsFolder = "Presets";

// Copies value for value, with no scaling and no range check, so a number from the file that isn't
// finite reaches the plan as it is.
LegacyEnvelopePlan EnvelopePlan(const EnvelopeInfo& info)
{
    LegacyEnvelopePlan plan;
    plan.attack = info.attack;
    plan.hold = info.hold;
    plan.decay = info.decay;
    plan.sustain = info.sustain;
    plan.release = info.release;
    plan.velocityToAttack = info.velocityToAttack;
    plan.velocityToDecay = info.velocityToDecay;
    plan.velocityAmount = info.velocityAmount;
    return plan;
}

/** Drive modes 1 to 3 put the drive before the filter, 4 to 6 after it; each triple is analog, mild, strong. */
void PlanDrive(LegacyKeygroupPlan& plan, const KeygroupInfo& record)
{
    // Mode 2 gives drive mode 1 with the drive in slot 0 and the filter in slot 1; mode 5 gives
    // the same drive mode with the slots exchanged. Outside 1 to 6 there is no drive, and the
    // filter keeps slot 0.
    const std::int32_t mode = record.driveMode;
    plan.hasDrive = mode >= 1 && mode <= 6;
    const bool driveFirst = mode >= 1 && mode <= 3;
    plan.driveMode = plan.hasDrive ? (mode - 1) % 3 : 0;
    plan.driveSlot = driveFirst ? 0 : 1;
    plan.filterSlot = driveFirst ? 1 : 0;
    plan.driveAmount = record.driveAmount;
    plan.driveRouting = {record.driveCode, record.driveModAmount};
    plan.driveBeforeFilter = true;
}

// Merges three levels into one plan: the keygroup's own record, the layer's release trigger, mode
// and fine tune, and the preset's program mode and fine tune. Nothing is written to an element
// here; BuildLegacyKeygroup takes the finished plan.
LegacyKeygroupPlan KeygroupPlan(const Path& presetPath, const PresetInfo& preset, const LayerInfo& layer,
                                const KeygroupInfo& record, int layerIndex)
{
    LegacyKeygroupPlan plan;
    plan.lowKey = record.lowKey;
    plan.highKey = record.highKey;
    plan.lowVelocity = record.lowVelocity;
    plan.highVelocity = record.highVelocity;
    plan.triggerOnRelease = layer.releaseTrigger != 0;
    plan.gain = record.gain;
    plan.pan = record.pan;
    // Keygroups of such a layer share the layer's position as their group, so they exclude one
    // another and not those of other layers. In the other modes the plan keeps its default group.
    if (layer.mode == kExclusiveByLayer)
        plan.exclusiveGroup = layerIndex;
    plan.ampEnvelope = EnvelopePlan(record.ampEnvelope);
    plan.pitchEnvelope = EnvelopePlan(record.pitchEnvelope);
    plan.filterEnvelope = EnvelopePlan(record.filterEnvelope);
    plan.velocityAmounts = preset.programMode != kModeWithoutVelocity;
    plan.lfo1 = record.lfo1;
    plan.lfo2 = record.lfo2;
    plan.rootKey = record.rootKey;
    plan.coarseTune = record.coarseTune;
    // The preset's fine tune is added here, keygroup by keygroup, because ConvertLegacyProgram
    // writes only octaves and semitones to the program.
    plan.fineTune = LegacyTuneSum(layer.fineTune, record.fineTune, preset.fineTune);
    plan.fixedPitch = record.fixedPitch != 0;
    plan.sampleStart = record.sampleStart;
    plan.samplePath = LegacyPresetSamplePath(presetPath, record.samples);
    plan.bendRange = static_cast<float>(record.bendRange);
    plan.controller = static_cast<unsigned>(record.controller);
    plan.pitchRouting = {record.pitchCode, record.pitchAmount};
    // The amplitude amount changes sign on the way: 0.5 in the file becomes -0.5 in the plan. The
    // pitch, pan, filter and drive amounts keep theirs.
    plan.ampRouting = {record.ampCode, -record.ampAmount};
    plan.panRouting = {record.panCode, record.panAmount};
    plan.filterType = LegacyFilterType(record.filterType, plan.filterMode);
    plan.filterFrequency = record.filterCutoff;
    plan.filterResonance = record.filterResonance;
    plan.filterEnvelopeAmount = record.filterEnvelopeAmount;
    plan.filterKeyFollow = record.filterKeyFollow;
    plan.filterRouting = {record.filterCode, record.filterAmount};
    PlanDrive(plan, record);
    return plan;
}

// Creates one program-wide LFO. When the factory gives nothing usable the program goes on without
// it, and the rest of the conversion is unaffected.
void AddGlobalLfo(ProcessingElement& program, const char* name, const LfoInfo& info, ElementLoadListener* listener)
{
    auto lfo = std::dynamic_pointer_cast<ProcessingElement>(ElementFactory::Instance().Create(String("LFO")));
    if (lfo == nullptr)
        return;
    ReportLegacyElement(listener, *lfo);
    // The name has to stay "GlobalLFO1" or "GlobalLFO2": keygroup modulation finds these LFOs
    // through source strings such as "$Program/GlobalLFO1".
    NameSource(*lfo, name);
    // A retrigger of -1 leaves the choice to the LFO's own mode.
    ApplyLegacyLfo(*lfo, info, -1);
    program.AddControlSignalSource(lfo.get());
}

/** The folder above the preset whose extension begins with ".Hvb", any letter case; the root without one. */
Path BankFolderAbove(const Path& presetPath)
{
    // The search starts at the preset itself and climbs one folder at a time:
    // "/Banks/Foo.Hvb/Presets/Lead" stops at "/Banks/Foo.Hvb". Only the beginning of the extension
    // has to match.
    Path current = presetPath.Resolve();
    while (!current.GetExtension().ToLower().StartsWith(kBankFolderExtension))
    {
        const Path parent = current.GetParent();
        // At the top a path is its own parent or has an empty one; without this test the climb
        // would not end.
        if (parent == current || parent.IsEmpty())
            break;
        current = parent;
    }
    return current;
}
} // namespace

// With a bank folder "/Banks/Foo.Hvb" and the single reference "../Samples/a.wav", the name is
// "a.wav" and the source folder "../Samples". Appended to "/Banks/Foo.Hvb/Presets" and normalised,
// that gives "/Banks/Foo.Hvb/Samples/a.wav".
Path LegacyPresetSamplePath(const Path& presetPath, const std::vector<SampleRefInfo>& samples)
{
    if (samples.empty())
        return Path();
    String name;
    if (samples.size() == 1)
        name = Path(samples.front().path.c_str()).GetFileName();
    else
        for (const SampleRefInfo& reference : samples)
            name = name + String("*") + Path(reference.path.c_str()).GetFileName();
    // One folder serves the whole split sample, and the last reference supplies it; the folders of
    // the earlier references are ignored.
    const Path source = Path(samples.back().path.c_str()).GetParent();
    Path folder = BankFolderAbove(presetPath);
    folder.Append(Path(kPresetsFolder));
    folder = folder.GetChild(source);
    // "../" in a reference leaves "Presets" for the bank folder's other folders.
    folder.Normalise(true);
    return folder.GetChild(Path(name));
}

// Builds from the outside in: the program and its parameters, the global LFOs, the insert effects,
// then the layers with their keygroups. The result is null only when no program can be created; an
// effect or layer that fails is left out and the rest goes on.
std::shared_ptr<Element> ConvertLegacyProgram(const Path& path, const PresetInfo& model, bool streaming,
                                              ElementLoadListener* listener)
{
    auto program = std::dynamic_pointer_cast<Program>(ElementFactory::Instance().Create(String("Program")));
    if (program == nullptr)
        return nullptr;
    ReportLegacyElement(listener, *program);
    SetLegacyBool(*program, "Streaming", streaming);
    // The name shown comes from the file name, since the reader skips the name field in the
    // program header.
    SetLegacyString(*program, "DisplayName", path.GetFileNameWithoutExtension());
    SetLegacyInt(*program, "Polyphony", model.polyphony);
    SetLegacyFloat(*program, "Gain", model.gain);
    SetLegacyInt(*program, "TransposeOctaves", model.transposeOctaves);
    SetLegacyInt(*program, "TransposeSemiTones", model.transposeSemitones);
    AddGlobalLfo(*program, "GlobalLFO1", model.globalLfo1, listener);
    AddGlobalLfo(*program, "GlobalLFO2", model.globalLfo2, listener);
    for (const EffectInfo& record : model.effects)
    {
        // Null for id 0 and for ids without a table row; such a record is dropped and the others
        // keep their order.
        auto effect = std::dynamic_pointer_cast<ProcessingElement>(ConvertLegacyEffects(&record));
        if (effect == nullptr)
            continue;
        ReportLegacyElement(listener, *effect);
        program->AddInsertEffect(effect.get());
    }

    for (std::size_t i = 0; i < model.layers.size(); ++i)
    {
        const LayerInfo& info = model.layers[i];
        // A layer without keygroups creates nothing, yet `i` still moves on. With layers 0 and 2
        // filled and 1 empty, the exclusive groups are 0 and 2.
        if (info.keygroupCount == 0)
            continue;
        auto layer = std::dynamic_pointer_cast<Layer>(ElementFactory::Instance().Create(String("Layer")));
        if (layer == nullptr)
            continue;
        ReportLegacyElement(listener, *layer);
        program->AddLayer(layer.get());
        SetLegacyBool(*layer, "Mute", info.mute > 0);
        if (!info.name.empty())
            SetLegacyString(*layer, "DisplayName", String(info.name.c_str()));
        // Only the value 1 switches to mono; otherwise the layer keeps the play mode it was
        // created with.
        if (model.mono == 1)
            SetLegacyInt(*layer, "PlayMode", kPresetMonoPortamento);
        SetLegacyFloat(*layer, "PortamentoTime", info.portamentoTime);
        for (const KeygroupInfo& record : info.keygroups)
            BuildLegacyKeygroup(*layer, KeygroupPlan(path, model, info, record, static_cast<int>(i)), listener);
    }
    return program;
}

// Returns null when the file can't be opened, when its records are refused, or when no program can
// be created.
std::shared_ptr<Element> LoadLegacyPreset(const Path& file, bool streaming, ElementLoadListener* listener)
{
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
        return nullptr;
    auto model = std::make_unique<PresetInfo>();
    // A refused read may leave the model partly filled, so it is thrown away without being
    // converted.
    if (!model->Read(*stream))
        return nullptr;
    return ConvertLegacyProgram(file, *model, streaming, listener);
}
} // namespace vyr
