#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"

#include <cstdint>
#include <memory>

struct lua_State;

/** Sets a sample oscillator's play range, loop and direction as its own options (saved with the program).
    Positions arrive as 64-bit frame numbers and are bounded by the sample's frames where they are stored,
    never cut to their low bits; a loop whose end is not after its start is off. */
class OscillatorSetSamplePlaybackOptionsCmd final : public vyr::AsyncScriptCommand
{
  public:
    /** Loop modes in the order of `vyr::SampleLoop::Type`, and no loop. */
    static constexpr std::int32_t kNoLoop = 3;

    struct Options
    {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int32_t loopMode = kNoLoop;
        std::int64_t loopStart = 0;
        std::int64_t loopEnd = 0;
        bool playForward = true;
    };

    OscillatorSetSamplePlaybackOptionsCmd(const vyr::script_commands::Issuer& issuer,
                                          const std::shared_ptr<vyr::Element>& target, const Options& options) noexcept;
    void Execute() override;

  private:
    std::weak_ptr<vyr::Element> processor;
    std::weak_ptr<vyr::Element> oscillator;
    Options options;
};

namespace vyr::script_commands
{
/** The element method `setPlaybackOptions`, added to the class `Element` registered before, and its class
    into the table on top of the stack. */
void RegisterPlaybackOptionsCommand(lua_State* state);
void RegisterPlaybackOptionsCommandClass(lua_State* state);
} // namespace vyr::script_commands
