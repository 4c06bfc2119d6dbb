/*
 * Keeps a groove template together with two depths and a path, exposed as element parameters. The
 * parameter ids are filled in once per process and then tie each instance's getters and setters to
 * the registry's descriptions. Setting a depth notifies listeners through Changed, and saving and
 * loading nest the template inside the element's own node.
 */
#include "Vyr/EventProcessors/Groove.h"

#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <tinyxml2.h>

#include <mutex>

namespace vyr
{
namespace
{
// Written inside the call_once below and only read afterwards; until then the id getters return 0.
ParameterId positionDepthId = 0;
ParameterId velocityDepthId = 0;
ParameterId groovePathId = 0;
std::once_flag grooveRegistered;

ParameterDescription<float> DepthDescription(const char* name)
{
    ParameterDescription<float> description(name, ParameterRange{0.0f, 1.0f}, ParameterUnit::Generic, nullptr,
                                            1.0f, false, false);
    // Both depths share these settings, so a change here affects position and velocity alike.
    description.SetFlag(ParameterFlag::elementHeld, true);
    description.SetFlag(ParameterFlag::modulatable, false);
    return description;
}
} // namespace

void Groove::RegisterParameters()
{
    std::call_once(grooveRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       auto position = DepthDescription("GroovePositionDepth");
                       positionDepthId = registry.Register(position);
                       auto velocity = DepthDescription("GrooveVelocityDepth");
                       velocityDepthId = registry.Register(velocity);
                       ParameterDescription<String> path("GroovePath", String(), false, true);
                       path.SetFlag(ParameterFlag::modulatable, false);
                       groovePathId = registry.Add(path);
                   });
}

ParameterId Groove::GetPositionDepthId() noexcept
{
    return positionDepthId;
}

ParameterId Groove::GetVelocityDepthId() noexcept
{
    return velocityDepthId;
}

ParameterId Groove::GetGroovePathId() noexcept
{
    return groovePathId;
}

Groove::Groove() : ProcessingElement(String("Groove"), String("Groove"))
{
    // Makes the ids valid before they are used below, even if a Groove is built ahead of the
    // start-up registration.
    RegisterParameters();
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The infos hold this pointer and member functions, so parameter access runs through the
    // setters and a depth set that way emits Changed too.
    infos.push_back(std::make_unique<ParameterInfo<float>>(positionDepthId, this, &Groove::GetPositionDepth,
                                                           &Groove::SetPositionDepth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(velocityDepthId, this, &Groove::GetVelocityDepth,
                                                           &Groove::SetVelocityDepth));
    infos.push_back(std::make_unique<ParameterInfo<String>>(groovePathId, this, &Groove::GetGroovePath,
                                                            &Groove::SetGroovePath));
    AddParameterInfos(std::move(infos));
}

Groove::~Groove() = default;

void Groove::SetPositionDepth(float depth)
{
    // Stored before the signal, so a listener reading the depth sees the new value. The value is
    // not clamped here, and setting the same depth again still emits.
    positionDepth = depth;
    Changed.Emit();
}

void Groove::SetVelocityDepth(float depth)
{
    velocityDepth = depth;
    Changed.Emit();
}

void Groove::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    ProcessingElement::SaveState(parentNode, context);
    // The base class has just appended the element's node as the last child, so this must follow
    // its SaveState; without a node the template is not written.
    if (tinyxml2::XMLNode* node = parentNode->LastChildElement())
        grooveTemplate.Save(*node);
}

bool Groove::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    if (!ProcessingElement::LoadState(node, context, version))
        return false;
    // A template problem is reported but does not fail the load. Changed is not emitted here for
    // the new template.
    String problem;
    if (!grooveTemplate.Load(*node, &problem))
        ReportError(String("Groove template"), problem);
    return true;
}
} // namespace vyr
