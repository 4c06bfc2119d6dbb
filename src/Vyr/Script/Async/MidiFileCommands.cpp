/*
 * Loads, creates and saves MIDI sequences for scripts as asynchronous commands. The functions at
 * the end are called from Lua: they capture what the work needs, build a command and hand it to
 * Start, and the worker later runs Execute or the call operator of SaveMidiWork. Loading and
 * creating give their result through a shared pointer that can be read once the state is Finished,
 * while saving works on a flat copy filled before the start and reports only success. The script
 * processor is held weakly throughout, so a command whose processor has gone ends without success.
 */
#include "Vyr/Script/Async/MidiFileCommands.h"

#include "Vyr/FileSystem/ExportFile.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/Api/MidiApi.h"
#include "Vyr/Script/Async/CommandClassRegistration.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptSettings.h"
#include "Vyr/Utils/InputStream.h"

#include <lua.hpp>

#include <cstring>
#include <stdexcept>

using vyr::script_commands::Issuer;
using vyr::script_commands::Lock;

AsyncMidiFileLoadCmd::AsyncMidiFileLoadCmd(const Issuer& issuer, const char* text) noexcept
    : AsyncScriptCommand(*issuer.manager), path(text), processor(issuer.Processor())
{
}

void AsyncMidiFileLoadCmd::Execute()
{
    // The strong reference is kept to the end of the method, because the file lookup below works
    // on the processor.
    const auto owner = Lock(processor);
    if (owner == nullptr)
        return;
    const vyr::Path found = vyr::script_commands::FindScriptFile(*owner, path);
    if (found.IsEmpty())
        return;
    // A file that can't be opened or parsed still falls through to the success below, with the
    // member left null. A script therefore has to test the sequence as well as the success.
    if (auto stream = found.CreateInputStream())
    {
        // Filled through a local pointer and moved into the member last, so a sequence whose load
        // failed never becomes the result.
        auto read = std::make_shared<vyr::MidiSequence>();
        if (read->Load(*stream))
        {
            read->MergeIntoFirstTrack(vyr::kLoadedTrackSpareEvents);
            sequence = std::move(read);
        }
    }
    SetSuccess(true);
}

std::shared_ptr<vyr::MidiSequence> AsyncMidiFileLoadCmd::GetSequence() const
{
    // Written by the worker before the final state, read only after it.
    return GetState() == Finished ? sequence : nullptr;
}

AsyncMidiFileCreateCmd::AsyncMidiFileCreateCmd(const Issuer& issuer, std::uint64_t tracks,
                                               std::uint64_t events) noexcept
    : AsyncScriptCommand(*issuer.manager), numTracks(tracks), numEvents(events), processor(issuer.Processor())
{
}

void AsyncMidiFileCreateCmd::Execute()
{
    // Only a test that the processor is still alive: the reference is dropped at once, since
    // nothing below uses the processor.
    if (Lock(processor) == nullptr)
        return;
    const vyr::ScriptSettings& settings = vyr::ScriptSettings::Get();
    // Compared as 64-bit numbers before the casts to size_t, so an oversized count is refused and
    // not cut to its low bits. A count equal to its cap passes.
    if (numTracks > settings.maxMidiTracks.load() || numEvents > settings.maxMidiEventsPerTrack.load())
        return;
    auto made = std::make_shared<vyr::MidiSequence>();
    made->MakeTracks(static_cast<std::size_t>(numTracks), static_cast<std::size_t>(numEvents));
    sequence = std::move(made);
    SetSuccess(true);
}

std::shared_ptr<vyr::MidiSequence> AsyncMidiFileCreateCmd::GetSequence() const
{
    // The state is tested first, so the shared pointer is not read while the worker may still be
    // assigning it.
    return GetState() == Finished ? sequence : nullptr;
}

namespace vyr::script_commands
{
namespace midi_file_commands
{
/** A sequence's tracks as the save copies them into pool memory when it is started: the division, the
    track count, each track's event count, then every event. */
struct SequenceCopy
{
    // Two 64-bit fields, so the header takes 16 bytes and the table of counts starts right behind
    // it.
    struct Header
    {
        std::uint64_t division;
        std::uint64_t tracks;
    };

    // Must describe exactly the layout that Write fills and Read walks. Two tracks with 3 and 0
    // events need 16 + 2 * 8 + 3 * sizeof(MidiEvent) bytes.
    static std::size_t BytesFor(const MidiSequence& sequence)
    {
        std::size_t events = 0;
        for (const MidiEventList& track : sequence.tracks)
            events += track.size();
        return sizeof(Header) + sequence.tracks.size() * sizeof(std::uint64_t) + events * sizeof(MidiEvent);
    }

    static void Write(const MidiSequence& sequence, char* bytes)
    {
        // The cast lets a negative division survive the unsigned field: -7 is stored as
        // 4294967289, and the cast to int in Read turns it into -7 again.
        const Header header{static_cast<std::uint32_t>(sequence.division), sequence.tracks.size()};
        std::memcpy(bytes, &header, sizeof(header));
        char* counts = bytes + sizeof(header);
        // Two cursors run through the buffer: one over the counts, one over the events behind
        // them. With two tracks the counts start at byte 16 and the events at byte 32.
        char* events = counts + sequence.tracks.size() * sizeof(std::uint64_t);
        for (const MidiEventList& track : sequence.tracks)
        {
            const std::uint64_t count = track.size();
            std::memcpy(counts, &count, sizeof(count));
            counts += sizeof(count);
            // An empty track may have a null data pointer, which memcpy must not be given even for
            // zero bytes.
            if (count > 0)
                std::memcpy(events, track.data(), count * sizeof(MidiEvent));
            events += count * sizeof(MidiEvent);
        }
    }

    // Takes no length and trusts the counts it finds, so the bytes must come from Write.
    static MidiSequence Read(const char* bytes)
    {
        Header header{};
        std::memcpy(&header, bytes, sizeof(header));
        MidiSequence sequence;
        sequence.division = static_cast<int>(header.division);
        sequence.tracks.resize(header.tracks);
        const char* counts = bytes + sizeof(header);
        const char* events = counts + header.tracks * sizeof(std::uint64_t);
        for (MidiEventList& track : sequence.tracks)
        {
            std::uint64_t count = 0;
            std::memcpy(&count, counts, sizeof(count));
            counts += sizeof(count);
            track.resize(count);
            if (count > 0)
                std::memcpy(track.data(), events, count * sizeof(MidiEvent));
            events += count * sizeof(MidiEvent);
        }
        return sequence;
    }
};

/** The save's work: the copy written to the path without lookup, aside and then moved over the old file. */
struct SaveMidiWork
{
    std::weak_ptr<Element> processor;
    CommandText path;
    CommandData copy;

    void operator()(AsyncCommandManager::Command& command)
    {
        if (Lock(processor) == nullptr)
            return;
        const Path target(path.CStr());
        if (target.IsEmpty() || target.IsDirectory())
            return;
        const MidiSequence sequence = SequenceCopy::Read(copy.Bytes());
        // The sequence is rebuilt from the copy before the file is written, and the command's
        // success is whatever the export returns.
        command.SetSuccess(WriteExportFile(target, [&sequence](OutputStream& stream) { return sequence.Save(stream); }));
    }
};

lua::Counted<AsyncMidiFileLoadCmd> LoadMidi(const char* path)
{
    const Issuer issuer = CallingIssuer(lua::CallingState());
    // Start takes over the new command, and gives it back itself when it can't post it.
    return {Start(issuer, new AsyncMidiFileLoadCmd(issuer, path), "can't load midi file, asynchronous queue is full")};
}

lua::Counted<AsyncMidiFileCreateCmd> CreateMidiFile(std::uint64_t tracks, std::uint64_t events)
{
    const Issuer issuer = CallingIssuer(lua::CallingState());
    return {Start(issuer, new AsyncMidiFileCreateCmd(issuer, tracks, events),
                  "can't create midi file, asynchronous queue is full")};
}

// The order matters: check the sequence, make the command, take room for the copy, fill it, and
// post last. Each failure before the start has to clean up what was made so far.
lua::Counted<AsyncCommandManager::Command> SaveMidi(MidiSequence* sequence, const char* path)
{
    static constexpr const char* kFull = "can't save the midi file, asynchronous queue is full";
    if (sequence == nullptr)
        throw std::runtime_error("MidiSequence: invalid MidiSequence");
    const Issuer issuer = CallingIssuer(lua::CallingState());
    auto* command =
        new AsyncCommandT<SaveMidiWork>(*issuer.manager, SaveMidiWork{issuer.Processor(), CommandText(path), {}});
    if (command == nullptr)
        throw std::runtime_error(kFull);
    // The worker writes a copy taken now: the script may go on editing its sequence meanwhile.
    CommandData& copy = command->GetWork().copy;
    const std::size_t bytes = SequenceCopy::BytesFor(*sequence);
    if (!copy.Allocate(bytes, LuaManager::IsRealtimeThread()))
    {
        // Start was never reached, so nobody else would return this command.
        GiveBack(*command);
        throw std::runtime_error(CommandData::Refusal(bytes, LuaManager::IsRealtimeThread(), kFull));
    }
    // Has to come before Start: once posted, the worker may read the copy at any moment.
    SequenceCopy::Write(*sequence, copy.Bytes());
    return {Start(issuer, command, kFull)};
}

// Turns the member getter into a free function, the form in which the property registration below
// takes it for both classes.
template <typename T> std::shared_ptr<MidiSequence> Midi(T& command)
{
    return command.GetSequence();
}
} // namespace midi_file_commands

using namespace midi_file_commands;

void RegisterMidiFileCommands(lua_State* state)
{
    lua::RegisterGlobal<&LoadMidi>(state, "_loadMidi");
    lua::RegisterGlobal<&CreateMidiFile>(state, "_createMidiFile");
    lua::RegisterGlobal<&SaveMidi>(state, "_saveMidi");
}

void RegisterMidiFileCommandClasses(lua_State* state)
{
    // The null second argument leaves the property without a setter, so scripts can read "midi"
    // but not assign it. Saving needs no class here, as it returns a plain Command.
    RegisterCommandClass<AsyncMidiFileLoadCmd>(state, "AsyncMidiFileLoadCmd",
                                               [](lua::ClassRegistration& registration)
                                               { registration.Property<&Midi<AsyncMidiFileLoadCmd>, nullptr>("midi"); });
    RegisterCommandClass<AsyncMidiFileCreateCmd>(
        state, "AsyncMidiFileCreateCmd",
        [](lua::ClassRegistration& registration) { registration.Property<&Midi<AsyncMidiFileCreateCmd>, nullptr>("midi"); });
}
} // namespace vyr::script_commands
