/*
 * Lets a script assign an element's output, with the change itself made on the worker. SetOutput
 * checks the element on the calling thread and posts a command, which holds the processor, element
 * and parent weakly and gives up if the processor or element has gone.
 */
#include "Vyr/Script/Async/OutputCommand.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"

#include <lua.hpp>

#include <stdexcept>
#include <string>

using vyr::script_commands::Issuer;
using vyr::script_commands::Lock;

ChangeOutputCommand::ChangeOutputCommand(const Issuer& issuer, const std::shared_ptr<vyr::Element>& target,
                                         std::int32_t outputNumber, bool offlineRender) noexcept
    : AsyncScriptCommand(*issuer.manager), processor(issuer.Processor()), element(target), output(outputNumber),
      offline(offlineRender)
{
    // Taken under the links' guard: the owner may take the parent out meanwhile.
    parent = target->GetParentReference();
}

void ChangeOutputCommand::Execute()
{
    if (Lock(processor) == nullptr)
        return;
    const std::shared_ptr<vyr::Element> target = element.lock();
    if (target == nullptr)
        return;
    // Output 2 gives "$Engine/Out 2"; 1, 0 and negative numbers give a default String.
    const vyr::String name =
        output >= 2 ? vyr::String(("$Engine/Out " + std::to_string(output)).c_str()) : vyr::String();
    // This reference must outlive `bus`, a raw pointer into the same object. Without a parent,
    // `bus` is null and only the parameter is set.
    const std::shared_ptr<vyr::Element> above = parent.lock();
    auto* bus = dynamic_cast<vyr::ProcessingElement*>(above.get());
    const auto apply = [&]
    {
        // The name goes in first, because handing down the bus makes the element rebind by it.
        target->SetParameter(vyr::BasicSynthElement::GetOutputNameId(), name);
        if (bus != nullptr && bus->IsPrepared() && bus->HasOutput(0))
            bus->SetOutputBus(0, bus->GetOutputBus(0));
    };
    if (offline || above == nullptr)
        apply();
    else
    {
        vyr::ScopedElementLock guard(*above);
        apply();
    }
}

namespace vyr::script_commands
{
namespace output_command
{
void SetOutput(Element* element, std::int32_t output)
{
    if (dynamic_cast<BasicSynthElement*>(element) == nullptr)
        throw std::runtime_error("this element can't change its output");
    const Issuer issuer = CallingIssuer(lua::CallingState());
    const RenderContext* context = issuer.manager->renderContext;
    // Decided when the script makes the assignment, not when the worker runs; no render context
    // counts as not offline.
    const bool offline = context != nullptr && context->offline;
    Start(issuer, new ChangeOutputCommand(issuer, element->shared_from_this(), output, offline),
          "can't change output, asynchronous queue is full");
}
} // namespace output_command

void RegisterOutputCommand(lua_State* state)
{
    lua::ClassRegistration(state, lua::ClassOf<Element>()).Setter<&output_command::SetOutput>("output");
}
} // namespace vyr::script_commands
