#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/Async/CommandData.h"

#include <algorithm>
#include <cstddef>
#include <memory>

struct lua_State;

/** Purges (frees) or unpurges (loads again) the sample data of oscillators: each target an oscillator, or a
    synth element whose oscillators are collected under its lock, as shared references, and purged outside it
    (the message thread may add or delete layers meanwhile). Each target has an equal share of the progress;
    a cancel request stops it between oscillators, and it ends cancelled. When anything changed, the first
    target still alive tells its memory size. */
class PurgeOscCmd final : public vyr::AsyncScriptCommand
{
  public:
    /** Made without targets: MakeRoom and AddTarget place them, in pool memory the command frees. */
    PurgeOscCmd(vyr::LuaManager& issuer, bool purge) noexcept;
    ~PurgeOscCmd() override;
    void Execute() override;
    /** Takes room for `capacity` targets (at least one); false when there is none. */
    bool MakeRoom(std::size_t capacity) noexcept;
    /** The bytes of room MakeRoom takes for `capacity` targets. */
    static std::size_t RoomBytes(std::size_t capacity) noexcept
    {
        return std::max<std::size_t>(capacity, 1) * sizeof(std::weak_ptr<vyr::Element>);
    }
    /** Places a weak reference to `target` while the room lasts. */
    void AddTarget(const std::shared_ptr<vyr::Element>& target) noexcept;

  private:
    std::weak_ptr<vyr::Element>* Targets() const noexcept;

    vyr::CommandData storage;
    std::size_t room = 0;
    std::size_t count = 0;
    bool purge;
};

namespace vyr::script_commands
{
/** The starting function "_purge" as a global, and its class into the table on top of the stack. */
void RegisterPurgeCommand(lua_State* state);
void RegisterPurgeCommandClass(lua_State* state);
} // namespace vyr::script_commands
