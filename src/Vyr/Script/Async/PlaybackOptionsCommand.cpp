/*
 * Sets the play range, loop and direction of a sample oscillator from a script call.
 * SetPlaybackOptions checks the element, raises negative positions to 0 and translates the loop
 * type, then posts a command carrying the values. Execute bounds the positions by the sample's
 * length and writes them under the oscillator's lock, then tells the handler after the lock is
 * released.
 */
#include "Vyr/Script/Async/PlaybackOptionsCommand.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Oscillators/HandleSamplePlaybackOptions.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Script/Async/CommandClassRegistration.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

using vyr::script_commands::Issuer;
using vyr::script_commands::Lock;

OscillatorSetSamplePlaybackOptionsCmd::OscillatorSetSamplePlaybackOptionsCmd(const Issuer& issuer,
                                                                             const std::shared_ptr<vyr::Element>& target,
                                                                             const Options& values) noexcept
    : AsyncScriptCommand(*issuer.manager), processor(issuer.Processor()), oscillator(target), options(values)
{
}

void OscillatorSetSamplePlaybackOptionsCmd::Execute()
{
    if (Lock(processor) == nullptr)
        return;
    const std::shared_ptr<vyr::Element> target = oscillator.lock();
    auto* sampled = dynamic_cast<vyr::SampleBasedOscillator*>(target.get());
    auto* handler = dynamic_cast<vyr::HandleSamplePlaybackOptions*>(target.get());
    // Also covers an oscillator that has gone: the casts of a null pointer give null. The command
    // then ends without success.
    if (sampled == nullptr || handler == nullptr)
        return;
    {
        vyr::ScopedElementLock guard(*sampled);
        // Without a sample the players bound the options when one is installed; until then the 32-bit range.
        vyr::SampleRef* sample = sampled->GetSample();
        const std::int64_t frames = sample != nullptr && sample->IsLoaded()
                                        ? static_cast<std::int64_t>(sample->GetInfo().frames)
                                        : std::int64_t{std::numeric_limits<std::uint32_t>::max()};
        // Clamps in 64 bits before narrowing. With 1000 frames, position 5000 becomes 1000;
        // without a loaded sample, 4294967301 becomes 4294967295 and not 5.
        const auto frame = [frames](std::int64_t position)
        { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(position, 0, frames)); };
        vyr::SamplePlaybackOptions& edited = handler->EditPlaybackOptions();
        edited.start = frame(options.start);
        // The stop is stored signed, so it has a lower ceiling than the other positions:
        // 3000000000 in a sample long enough for it is stored as 2147483647.
        edited.stop = static_cast<std::int32_t>(
            std::min<std::int64_t>(frame(options.end), std::numeric_limits<std::int32_t>::max()));
        // Switched off first, so that no loop mode, or a handler without loops, leaves looping
        // disabled whatever was set before.
        edited.loopEnabled = false;
        if (options.loopMode != kNoLoop && handler->SupportsLoop())
        {
            edited.loop = vyr::SampleLoop(static_cast<vyr::SampleLoop::Type>(options.loopMode), frame(options.loopStart),
                                          frame(options.loopEnd));
            // Tested after the clamping, which can empty a loop: in a sample of 1000 frames, a
            // loop from 1200 to 1500 becomes 1000 to 1000 and stays off.
            edited.loopEnabled = edited.loop.end > edited.loop.start;
        }
        // A handler without a play direction keeps the value it had.
        if (handler->SupportsPlayDirection())
            edited.playDirection = options.playForward ? 0 : 1;
        SetSuccess(true);
    }
    // A streamed sample's preload was read from the old start.
    handler->OnPlaybackOptionsChanged();
}

namespace vyr::script_commands
{
namespace playback_options_command
{
using Command = OscillatorSetSamplePlaybackOptionsCmd;

lua::Counted<Command> SetPlaybackOptions(Element* element, std::int64_t start, std::int64_t end, std::int32_t loopType,
                                         std::int64_t loopStart, std::int64_t loopEnd, bool playForward)
{
    // Tested here so that the script gets an error at once; on the worker a failed cast can only
    // end the command without success.
    if (dynamic_cast<Oscillator*>(element) == nullptr || dynamic_cast<HandleSamplePlaybackOptions*>(element) == nullptr)
        throw std::runtime_error("this element can't set playback options");
    const Issuer issuer = CallingIssuer(lua::CallingState());
    Command::Options options;
    // Only the lower bound is applied here. The upper one depends on the sample and is left to
    // Execute, which looks at it under the lock.
    options.start = std::max<std::int64_t>(start, 0);
    options.end = std::max<std::int64_t>(end, 0);
    // The script counts 1 forward, 2 alternate, 3 one shot; anything else is no loop.
    options.loopMode = loopType >= 1 && loopType <= 3 ? loopType - 1 : Command::kNoLoop;
    options.loopStart = std::max<std::int64_t>(loopStart, 0);
    options.loopEnd = std::max<std::int64_t>(loopEnd, 0);
    options.playForward = playForward;
    return {Start(issuer, new Command(issuer, element->shared_from_this(), options),
                  "can't set playback options, asynchronous queue is full")};
}
} // namespace playback_options_command

void RegisterPlaybackOptionsCommand(lua_State* state)
{
    lua::ClassRegistration(state, lua::ClassOf<Element>())
        .Function<&playback_options_command::SetPlaybackOptions>("setPlaybackOptions");
}

void RegisterPlaybackOptionsCommandClass(lua_State* state)
{
    RegisterCommandClass<OscillatorSetSamplePlaybackOptionsCmd>(state, "OscillatorSetSamplePlaybackOptionsCmd");
}
} // namespace vyr::script_commands
