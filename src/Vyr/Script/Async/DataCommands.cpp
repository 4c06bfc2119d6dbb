/*
 * Runs a script's text file loads and saves as commands. LoadData and SaveData build a command for
 * the calling script and hand it to Start; Execute does the file work later and records the
 * outcome through SetSuccess. A load fills a local buffer and swaps it into the command at the
 * end, while a save needs its text copied in before it is started. Scripts read the bytes of
 * either through the "data" property.
 */
#include "Vyr/Script/Async/DataCommands.h"

#include "Vyr/FileSystem/ExportFile.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/Async/CommandClassRegistration.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

using vyr::script_commands::Issuer;
using vyr::script_commands::Lock;

AsyncDataLoadCmd::AsyncDataLoadCmd(const Issuer& issuer, const char* text) noexcept
    : AsyncScriptCommand(*issuer.manager), path(text), processor(issuer.Processor())
{
}

void AsyncDataLoadCmd::Execute()
{
    const auto owner = Lock(processor);
    if (owner == nullptr)
        return;
    // Set before the search, so the returns for a missing file or stream leave it true; only the
    // two size exits below take it back.
    SetSuccess(true);
    const vyr::Path found = vyr::script_commands::FindScriptFile(*owner, path);
    if (found.IsEmpty())
        return;
    auto stream = found.CreateInputStream();
    if (stream == nullptr)
        return;
    // The test is >= because the terminating zero needs a byte too: a file of exactly
    // kDataPoolBytes would need one byte more than that.
    const std::int64_t length = stream->GetLength();
    // The length is checked before anything is taken: a file the pool cannot hold gives no data.
    if (length < 0 || static_cast<std::uint64_t>(length) >= vyr::AsyncCommandManager::kDataPoolBytes)
    {
        SetSuccess(false);
        return;
    }
    // Filled apart from the member: an early return frees it through its destructor and leaves
    // data empty.
    vyr::CommandData read;
    if (!read.Allocate(static_cast<std::size_t>(length) + 1, false))
    {
        SetSuccess(false);
        return;
    }
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(length))
    {
        // Read takes an int count, so the file is read in pieces of at most 1 MiB. With full
        // reads, 2,621,440 bytes arrive as 1,048,576, 1,048,576 and 524,288; a shorter read only
        // moves done by what came.
        const int chunk = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length) - done, 1 << 20));
        const int got = stream->Read(read.Bytes() + done, chunk);
        // Zero or a negative count ends the loop, and the bytes read so far become the text.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // done never passes length and the block has length + 1 bytes, so this stays inside it. An
    // empty file gives a one-byte block holding "", not null.
    read.Bytes()[done] = '\0';
    data.Swap(read);
}

const char* AsyncDataLoadCmd::GetData() const noexcept
{
    // Execute swaps data in without a lock, so the pointer is handed out only once the state says
    // the worker is done with it.
    return GetState() == Finished ? data.Bytes() : nullptr;
}

AsyncDataSaveCmd::AsyncDataSaveCmd(const Issuer& issuer, const char* text) noexcept
    : AsyncScriptCommand(*issuer.manager), path(text)
{
}

// Runs on the thread that starts the command, before Start, so Execute finds the text complete.
// That thread decides where the block comes from: the reserve on the audio thread, the pool
// elsewhere.
bool AsyncDataSaveCmd::CopyData(const char* text, std::size_t length) noexcept
{
    if (!data.Allocate(length + 1, vyr::LuaManager::IsRealtimeThread()))
        return false;
    // A null text arrives with length 0, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (length > 0)
        std::memcpy(data.Bytes(), text, length);
    data.Bytes()[length] = '\0';
    return true;
}

void AsyncDataSaveCmd::Execute()
{
    const vyr::Path target(path.CStr());
    if (target.IsEmpty() || target.IsDirectory() || data.Bytes() == nullptr)
        return;
    const char* bytes = data.Bytes();
    const std::size_t length = std::strlen(bytes);
    // The writer returns false at the first piece that fails, and the result of WriteExportFile
    // becomes the command's success. An empty text skips the loop and returns true, so it counts
    // as written.
    SetSuccess(vyr::WriteExportFile(target,
                                    [bytes, length](vyr::OutputStream& stream)
                                    {
                                        std::size_t done = 0;
                                        while (done < length)
                                        {
                                            const int chunk =
                                                static_cast<int>(std::min<std::size_t>(length - done, 1 << 20));
                                            if (!stream.Write(bytes + done, chunk))
                                                return false;
                                            done += static_cast<std::size_t>(chunk);
                                        }
                                        return true;
                                    }));
}

namespace vyr::script_commands
{
namespace data_commands
{
lua::Counted<AsyncDataLoadCmd> LoadData(const char* path)
{
    const Issuer issuer = CallingIssuer(lua::CallingState());
    return {Start(issuer, new AsyncDataLoadCmd(issuer, path), "can't load data file, asynchronous queue is full")};
}

lua::Counted<AsyncDataSaveCmd> SaveData(const char* text, const char* path)
{
    static constexpr const char* kFull = "can't save data file, asynchronous queue is full";
    const Issuer issuer = CallingIssuer(lua::CallingState());
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    auto* command = new AsyncDataSaveCmd(issuer, path);
    if (command == nullptr)
        throw std::runtime_error(kFull);
    // Copied before Start, since the script's string need not outlive this call. On failure the
    // command was never started, so it is given back here before the throw.
    if (!command->CopyData(text, length))
    {
        GiveBack(*command);
        // The size passed includes the terminating zero, as in CopyData: a text of 1,048,576 bytes
        // needs 1,048,577 and gets the 1 MiB error on the audio thread.
        throw std::runtime_error(
            vyr::CommandData::Refusal(length + 1, vyr::LuaManager::IsRealtimeThread(), kFull));
    }
    return {Start(issuer, command, kFull)};
}

template <typename T> const char* Data(T& command)
{
    return command.GetData();
}
} // namespace data_commands

using namespace data_commands;

void RegisterDataCommands(lua_State* state)
{
    lua::RegisterGlobal<&LoadData>(state, "_loadData");
    lua::RegisterGlobal<&SaveData>(state, "_saveData");
}

void RegisterDataCommandClasses(lua_State* state)
{
    RegisterCommandClass<AsyncDataLoadCmd>(state, "AsyncDataLoadCmd", [](lua::ClassRegistration& registration)
                                           { registration.Property<&Data<AsyncDataLoadCmd>, nullptr>("data"); });
    RegisterCommandClass<AsyncDataSaveCmd>(state, "AsyncDataSaveCmd", [](lua::ClassRegistration& registration)
                                           { registration.Property<&Data<AsyncDataSaveCmd>, nullptr>("data"); });
}
} // namespace vyr::script_commands
