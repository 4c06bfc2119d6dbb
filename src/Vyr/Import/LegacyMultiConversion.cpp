// A legacy multi becomes one program: its header settings, the two global LFOs, the program filter and the
// effects go to the program; each of its programs with keygroups becomes a layer.
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Import/LegacyMulti.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Utils/InputStream.h"

namespace vyr
{
namespace
{
// Before this bank version the multis carried effects that no product read.
constexpr int kFirstVersionWithEffects = 3;
// ConvertLegacyMulti compares the bank version with this to choose the display name, and
// LoadLegacyMultiFile passes it for a file of its own. As it equals kFirstVersionWithEffects, such
// a file also keeps its effects.
constexpr int kStandAloneVersion = 3;

// Null when the factory makes nothing or when what it makes is no ProcessingElement; the callers
// then leave that element out and go on.
std::shared_ptr<ProcessingElement> MultiCreate(const char* typeName)
{
    return std::dynamic_pointer_cast<ProcessingElement>(ElementFactory::Instance().Create(String(typeName)));
}

void MultiAddGlobalLfo(ProcessingElement& program, const char* name, const LfoInfo& info,
                       ElementLoadListener* listener)
{
    std::shared_ptr<ProcessingElement> lfo = MultiCreate("LFO");
    if (lfo == nullptr)
        return;
    NameSource(*lfo, name);
    ReportLegacyElement(listener, *lfo);
    // The global LFOs run free: a note never restarts them.
    ApplyLegacyLfo(*lfo, info, 0);
    program.AddControlSignalSource(lfo.get());
}
} // namespace

std::shared_ptr<Element> ConvertLegacyMulti(const Path& displayPath, InputStream& stream, bool streaming,
                                            int sourceVersion, const Path& sampleRoot,
                                            ElementLoadListener* listener)
{
    auto multi = std::make_unique<VYR1MultiInfo>();
    // Read in full, since the layers need the keygroups. A refused record returns before any
    // element is made, so the listener hears nothing of it.
    if (!multi->Read(stream, false))
        return nullptr;
    auto program = std::dynamic_pointer_cast<BasicSynthElement>(ElementFactory::Instance().Create(String("Program")));
    if (program == nullptr)
        return nullptr;
    ReportLegacyElement(listener, *program);

    SetLegacyBool(*program, "Streaming", streaming);
    // A record from a bank of version 2 shows the name stored in it; from version 3 on the file
    // name of displayPath is used.
    SetLegacyString(*program, "DisplayName",
                    sourceVersion < kStandAloneVersion ? String(multi->name.c_str()) : displayPath.GetFileName());
    SetLegacyInt(*program, "Polyphony", multi->polyphony);
    SetLegacyFloat(*program, "Gain", multi->gain);
    SetLegacyInt(*program, "TransposeOctaves", multi->transposeOctaves);
    SetLegacyInt(*program, "TransposeSemiTones", multi->transposeSemitones);

    MultiAddGlobalLfo(*program, "GlobalLFO1", multi->globalLfo1, listener);
    MultiAddGlobalLfo(*program, "GlobalLFO2", multi->globalLfo2, listener);

    // A cutoff of exactly 0 means no program filter, and the stored resonance is then dropped. The
    // filter is added ahead of the effects.
    if (multi->filterCutoff != 0.0f)
        if (std::shared_ptr<ProcessingElement> filter = MultiCreate("VyrFilter"))
        {
            ReportLegacyElement(listener, *filter);
            SetLegacyFloat(*filter, "Q", multi->filterResonance);
            SetLegacyFloat(*filter, "Cutoff", multi->filterCutoff);
            program->AddInsertEffect(filter.get());
        }

    // Both tests are needed: a version 2 bank can carry the effect marker, and its effects have
    // been read past but must not be built.
    if (sourceVersion >= kFirstVersionWithEffects && multi->hasEffects)
        for (const EffectInfo& record : multi->effects)
        {
            auto effect = std::dynamic_pointer_cast<ProcessingElement>(ConvertLegacyEffects(&record));
            // Only this effect is left out; the next one is still tried.
            if (effect == nullptr)
                continue;
            ReportLegacyElement(listener, *effect);
            program->AddInsertEffect(effect.get());
        }

    // Read has held programCount to 0..2, so the index stays inside the array. An empty program
    // gives no layer, but the index still counts it: with program 0 empty, program 1 is still
    // built as index 1.
    for (std::int32_t i = 0; i < multi->programCount; ++i)
    {
        const VYR1ProgramInfo& info = multi->programs[static_cast<std::size_t>(i)];
        if (info.keygroupCount != 0)
            BuildLegacyMultiLayer(*program, *multi, info, i, sampleRoot, listener);
    }
    return program;
}

// Null when the file gives no stream or its record is refused. Only the file name is passed on,
// since it becomes the display name.
std::shared_ptr<Element> LoadLegacyMultiFile(const Path& file, bool streaming, const Path& samplesFolder,
                                             ElementLoadListener* listener)
{
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
        return nullptr;
    return ConvertLegacyMulti(Path(file.GetFileName()), *stream, streaming, kStandAloneVersion, samplesFolder,
                              listener);
}
} // namespace vyr
