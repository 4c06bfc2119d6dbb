#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"

#include <cstdint>
#include <memory>

struct lua_State;

/** Moves a synth element to another output: "OutputName" becomes "$Engine/Out <n>" for 2 and above, the
    main output for anything else, and a prepared parent hands its bus 0 down again so that the element
    rebinds. Both happen under the parent's lock, unless the command was made during an offline render
    (the render thread holds that lock while it waits for the worker). It never reports success: the script
    gets no handle on it, though its completion reaches "_onAsync". */
class ChangeOutputCommand final : public vyr::AsyncScriptCommand
{
  public:
    ChangeOutputCommand(const vyr::script_commands::Issuer& issuer, const std::shared_ptr<vyr::Element>& element,
                        std::int32_t output, bool offline) noexcept;
    void Execute() override;

  private:
    std::weak_ptr<vyr::Element> processor;
    std::weak_ptr<vyr::Element> element;
    std::weak_ptr<vyr::Element> parent;
    std::int32_t output;
    bool offline;
};

namespace vyr::script_commands
{
/** The writable element property `output`, added to the class `Element` registered before. */
void RegisterOutputCommand(lua_State* state);
} // namespace vyr::script_commands
