// The track player as an element: its two parameters, construction and the saved "Note".
#include "Vyr/EventProcessors/SequencerBase.h"
#include "Vyr/EventProcessors/StepTrackSource.h"
#include "Vyr/EventProcessors/TrackPlayer.h"

#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vyr::stepseq
{
namespace
{
ParameterId positionDepthId = 0;
ParameterId velocityDepthId = 0;
std::once_flag playerRegistered;

ParameterId AddDepth(const char* name)
{
    ParameterDescription<float> description(String(name), ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic,
                                            nullptr, 1.0f, false, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

void TrackPlayer::RegisterParameters()
{
    std::call_once(playerRegistered,
                   []
                   {
                       positionDepthId = AddDepth("GroovePositionDepth");
                       velocityDepthId = AddDepth("GrooveVelocityDepth");
                   });
}

ParameterId TrackPlayer::GetPositionDepthId() noexcept
{
    return positionDepthId;
}

ParameterId TrackPlayer::GetVelocityDepthId() noexcept
{
    return velocityDepthId;
}

TrackPlayer::TrackPlayer(SequencerBase& owner, StepTrackSource& steps, std::uint32_t index)
    : Element(String("TrackPlayer"), String("TrackPlayer %1").Arg(index)), sequencer(owner), source(steps),
      trackIndex(index), note(kFirstNote + static_cast<int>(index)), pendingWrites(steps.GetMaxNumSteps())
{
    RegisterParameters();
    SetStates(new ElementState(this), new ElementState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(positionDepthId, this, &TrackPlayer::GetPositionDepth,
                                                           &TrackPlayer::SetPositionDepth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(velocityDepthId, this, &TrackPlayer::GetVelocityDepth,
                                                           &TrackPlayer::SetVelocityDepth));
    AddParameterInfos(std::move(infos));
}

TrackPlayer::~TrackPlayer() = default;

void TrackPlayer::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    Element::SaveState(parentNode, context);
    if (tinyxml2::XMLElement* node = parentNode->LastChildElement())
        node->SetAttribute("Note", note);
}

bool TrackPlayer::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    if (!Element::LoadState(node, context, version))
        return false;
    note = XmlGetInt(node, "Note", note);
    currentStep %= TrackLength();
    fillIndex = 0;
    pendingWrites.resize(source.GetMaxNumSteps());
    return true;
}
} // namespace vyr::stepseq
