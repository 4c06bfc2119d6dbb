// The sequencer base's ten parameter descriptions and their binding to an instance.
#include "Vyr/EventProcessors/SequencerBase.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vyr
{
namespace
{
// Registers one process-wide description for each sequencer parameter, then ties the resulting ids
// to the getters and setters of every SequencerBase that is constructed. The Add helpers build or
// finish a description, switch modulation off and hand it to the registry, and the returned id
// lands in sequencerIds. That struct is filled under sequencerRegistered and afterwards only read,
// by the constructor and GetParameterIds. Registration has to come before binding, because an id
// read earlier would still be 0.
SequencerBase::ParameterIds sequencerIds;
std::once_flag sequencerRegistered;

// The saved argument decides the serialize flag, so the caller chooses per parameter whether it is
// marked for saving: Overdub, Record and Quantize pass false.
ParameterId AddFlag(const char* name, bool defaultValue, bool saved)
{
    ParameterDescription<bool> description(String(name), defaultValue, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    description.SetFlag(ParameterFlag::serialize, saved);
    return ParameterRegistry::Instance().Register(description);
}

// Takes the description by value and sets the flags on that copy, so range and enum entries must
// be complete before the call.
ParameterId AddInt(ParameterDescription<std::int32_t> description, bool saved)
{
    description.SetFlag(ParameterFlag::modulatable, false);
    description.SetFlag(ParameterFlag::serialize, saved);
    return ParameterRegistry::Instance().Register(description);
}

// Depths share the range 0 to 1. The serialize flag is not touched here, so it keeps what the
// description's constructor gave it.
ParameterId AddDepth(const char* name, float defaultValue)
{
    ParameterDescription<float> description(String(name), ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic,
                                            nullptr, defaultValue, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    return ParameterRegistry::Instance().Register(description);
}

ParameterId AddPath(const char* name)
{
    ParameterDescription<String> description(String(name), String(""), false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    return ParameterRegistry::Instance().Add(description);
}

void RegisterSequencerDescriptions()
{
    SequencerBase::ParameterIds& ids = sequencerIds;
    ids.overdub = AddFlag("Overdub", true, false);
    ids.record = AddFlag("Record", true, false);
    // The range holds 0 to 15 plus -1, which lies outside those sixteen values and is also the
    // default.
    ids.midiInput = AddInt(ParameterDescription<std::int32_t>(String("MidiInput"), -1, IntParameterRange{-1, 15},
                                                              ParameterUnit::Generic, false, true),
                           true);
    ids.midiChannel = AddInt(ParameterDescription<std::int32_t>(String("MidiChannel"), -1,
                                                                IntParameterRange{-1, 15}, ParameterUnit::Generic,
                                                                false, true),
                             true);
    ids.groovePath = AddPath("GroovePath");
    ids.groovePositionDepth = AddDepth("GroovePositionDepth", 0.5f);
    ids.grooveVelocityDepth = AddDepth("GrooveVelocityDepth", 0.0f);
    ids.sequenceableManagerPath = AddPath("SequenceableManagerPath");
    ParameterDescription<std::int32_t> resolution(String("Resolution"), 2, IntParameterRange{0, 4},
                                                  ParameterUnit::Generic, false, true);
    // The position in this array is the parameter's value: the range 0 to 4 matches the five
    // labels, and the default 2 selects "16". A new label needs the range, the count passed below
    // and the table behind GetStepsPerWholeNote to change with it.
    const char* const labels[] = {"8", "8T", "16", "16T", "32"};
    MakeEnumEntries(resolution, labels, 5);
    ids.resolution = AddInt(resolution, false);
    ids.quantize = AddFlag("Quantize", true, false);
}
} // namespace

void SequencerBase::RegisterParameters()
{
    // Threads that arrive during the first call wait until every id is filled in; later calls
    // return without registering again.
    std::call_once(sequencerRegistered, [] { RegisterSequencerDescriptions(); });
}

const SequencerBase::ParameterIds& SequencerBase::GetParameterIds() noexcept
{
    return sequencerIds;
}

SequencerBase::SequencerBase(const String& typeName, const String& name) : EventProcessor(typeName, name)
{
    // Makes the ids valid even when no start-up call came first; once registered, this costs only
    // the check of the flag.
    RegisterParameters();
    using Self = SequencerBase;
    const ParameterIds& ids = sequencerIds;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.overdub, this, &Self::GetOverdub, &Self::SetOverdub));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(ids.record, this, &Self::GetRecord, &Self::SetRecord));
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(ids.midiInput, this, &Self::GetMidiInput, &Self::SetMidiInput));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.midiChannel, this, &Self::GetMidiChannel,
                                                                  &Self::SetMidiChannel));
    infos.push_back(
        std::make_unique<ParameterInfo<String>>(ids.groovePath, this, &Self::GetGroovePath, &Self::SetGroovePath));
    // The depth fields are doubles, but the binding uses the float accessors, since the value type
    // here has to agree with the float description made by AddDepth.
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.groovePositionDepth, this,
                                                           &Self::GetGroovePositionDepth,
                                                           &Self::SetGroovePositionDepth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(ids.grooveVelocityDepth, this,
                                                           &Self::GetGrooveVelocityDepth,
                                                           &Self::SetGrooveVelocityDepth));
    infos.push_back(std::make_unique<ParameterInfo<String>>(ids.sequenceableManagerPath, this,
                                                            &Self::GetSequenceableManagerPath,
                                                            &Self::SetSequenceableManagerPath));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ids.resolution, this, &Self::GetResolution,
                                                                  &Self::SetResolution));
    infos.push_back(
        std::make_unique<ParameterInfo<bool>>(ids.quantize, this, &Self::GetQuantize, &Self::SetQuantize));
    // The entries are uniquely owned, so the vector can only be moved; infos is not used after
    // this.
    AddParameterInfos(std::move(infos));
}
} // namespace vyr
