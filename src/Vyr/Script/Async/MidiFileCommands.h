#pragma once

#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/Async/CommandData.h"
#include "Vyr/Utils/MidiSequence.h"

#include <cstdint>
#include <memory>

struct lua_State;

/** Reads a MIDI file, found through the script element's folders, into a new sequence: every channel message
    in the first track, in time order. Success once an existing file was found, also when it is no MIDI file
    (the sequence then stays empty). */
class AsyncMidiFileLoadCmd final : public vyr::AsyncScriptCommand
{
  public:
    AsyncMidiFileLoadCmd(const vyr::script_commands::Issuer& issuer, const char* path) noexcept;
    void Execute() override;
    /** The sequence read; null until the command has finished, and when nothing was read. */
    std::shared_ptr<vyr::MidiSequence> GetSequence() const;

  private:
    vyr::CommandText path;
    std::weak_ptr<vyr::Element> processor;
    std::shared_ptr<vyr::MidiSequence> sequence;
};

/** Makes an empty sequence of that many tracks, each with room for that many events; beyond the settings'
    caps, or without memory, it ends without success. */
class AsyncMidiFileCreateCmd final : public vyr::AsyncScriptCommand
{
  public:
    AsyncMidiFileCreateCmd(const vyr::script_commands::Issuer& issuer, std::uint64_t tracks,
                           std::uint64_t events) noexcept;
    void Execute() override;
    std::shared_ptr<vyr::MidiSequence> GetSequence() const;

  private:
    std::uint64_t numTracks;
    std::uint64_t numEvents;
    std::weak_ptr<vyr::Element> processor;
    std::shared_ptr<vyr::MidiSequence> sequence;
};

namespace vyr::script_commands
{
/** The starting functions "_loadMidi", "_createMidiFile" and "_saveMidi" as globals. */
void RegisterMidiFileCommands(lua_State* state);
/** The classes of the two result-carrying commands, into the table on top of the stack. */
void RegisterMidiFileCommandClasses(lua_State* state);
} // namespace vyr::script_commands
