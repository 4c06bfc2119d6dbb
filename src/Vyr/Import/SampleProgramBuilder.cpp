// The program a bare sample file becomes: one layer, one keygroup, one sample oscillator chosen from what the
// file says about itself, pitch bend on the oscillator and the default amplitude envelope on the keygroup.
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysisBlock.h"
#include "Vyr/Samples/SampleException.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"

#include <vector>

namespace vyr
{
namespace
{
const char* const kSampleProgramLayerName = "Layer";
// The same name whichever oscillator plays: the loop editors find the oscillator at "Layer/Lupex/Oscillator".
const char* const kSampleProgramKeygroupName = "Lupex";
const char* const kSampleProgramLoopOscillator = "LupexOscillator";
const char* const kSampleProgramStretchOscillator = "OmegaOscillator";
const char* const kSampleProgramEnvelopeName = "Amp. Env";
constexpr float kSampleProgramBendRatio = 2.0f;

/** A sample with its own slices prefers the loop-slicing oscillator; so does a loop of known length that has
    no stretch settings to offer the stretching one. */
bool SampleProgramWantsLoopOscillator(const SampleInfo& description)
{
    return (!description.lupexChunk.empty() && description.lupexFirst) ||
           (description.HasMusicalLength() && description.zaviChunk.empty());
}

/** The stretch settings the file carries; a block that does not read leaves the oscillator's defaults. */
void SampleProgramApplyStretchSettings(Element& oscillator, const SampleInfo& description)
{
    const std::vector<std::uint8_t>& block = description.zaviChunk;
    dIZadez::EngineParameters parameters;
    if (block.empty() || !dIZadez::ReadEngineParameters(block.size(), block.data(), parameters))
        return;
    const OmegaOscillator::ParameterIds& ids = OmegaOscillator::GetParameterIds();
    oscillator.SetParameter(ids.soloMode, parameters.solo);
    oscillator.SetParameter(ids.adaptiveWindowMillis, parameters.window);
    oscillator.SetParameter(ids.transientSensitivity, parameters.sensitivity);
    oscillator.SetParameter(ids.tempo, parameters.tempo);
}

void SampleProgramConnect(Element& target, const char* name, ParameterId parameterId, const char* source,
                          float ratio)
{
    ModulationRequest request;
    request.name = String(name);
    request.parameterId = parameterId;
    request.source = String(source);
    request.ratio = ratio;
    // Nothing else holds the unattached program's elements: no lock to take.
    target.AddConnection(request, false);
}

template <class T> std::shared_ptr<T> SampleProgramCreate(const char* typeName)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::Instance().Create(String(typeName)));
}

std::shared_ptr<Element> SampleProgramBuild(const Path& file, SampleReader& reader)
{
    const SampleInfo description = reader.ReadInfo();

    auto program = SampleProgramCreate<Program>("Program");
    auto layer = SampleProgramCreate<Layer>("Layer");
    auto keygroup = SampleProgramCreate<Keygroup>("Keygroup");
    const bool loop = SampleProgramWantsLoopOscillator(description);
    auto oscillator = SampleProgramCreate<SampleBasedOscillator>(loop ? kSampleProgramLoopOscillator
                                                                      : kSampleProgramStretchOscillator);
    // Missing only when the element types were never registered.
    if (program == nullptr || layer == nullptr || keygroup == nullptr || oscillator == nullptr)
        return nullptr;

    program->SetDisplayName(file.GetFileName());
    program->SetParameter(Program::GetLoopProgramId(), true);

    layer->SetName(String(kSampleProgramLayerName));
    layer->SetDisplayName(String(kSampleProgramLayerName));
    program->AddLayer(layer.get());

    keygroup->SetName(String(kSampleProgramKeygroupName));
    keygroup->SetDisplayName(String(kSampleProgramKeygroupName));
    layer->AddKeygroup(keygroup.get());

    oscillator->SetBaseNote(description.rootKey);
    if (loop)
        oscillator->SetParameter(LupexOscillator::GetParameterIds().autoPlay, true);
    else
        SampleProgramApplyStretchSettings(*oscillator, description);
    keygroup->SetOscillator(oscillator);
    oscillator->LoadSample(file);
    SampleProgramConnect(*oscillator, "PitchBendMod", Oscillator::GetPitchId(), "@PitchBend",
                         kSampleProgramBendRatio);

    keygroup->AddControlSignalSource(DAHDSR::CreateDefault(String(kSampleProgramEnvelopeName)).release());
    SampleProgramConnect(*keygroup, "AmpEnvMod", Keygroup::GetGainId(), kSampleProgramEnvelopeName, 1.0f);
    return program;
}
} // namespace

std::shared_ptr<Element> BuildProgramForSample(const Path& file)
{
    try
    {
        // Only for the length of the call: the oscillator opens the file again through the sample pool.
        const std::shared_ptr<SampleReader> reader = file.CreateSampleReader();
        if (reader == nullptr)
            return nullptr;
        return SampleProgramBuild(file, *reader);
    }
    catch (const SampleException&)
    {
        // A damaged sample (a reader that refuses it as it opens or describes it) is no program; the loader
        // goes on with the next kind of file.
        return nullptr;
    }
}
} // namespace vyr
