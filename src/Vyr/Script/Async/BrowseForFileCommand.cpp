/*
 * Lets a script ask the user for a file without blocking its own thread. BrowseForFile checks the
 * mode on the calling thread and posts a command; Execute then launches the chooser from the
 * worker and polls until the callback has filled a shared Answer. The callback stores the path
 * first and raises `done` last, and the worker reads in the opposite order. A path that arrives is
 * cut to the room of `result` and marked as success; the other ways out leave the command
 * unsuccessful.
 */
#include "Vyr/Script/Async/BrowseForFileCommand.h"

#include "Vyr/Script/Async/FileChooserService.h"
#include "Vyr/Script/Async/CommandClassRegistration.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"

#include <juce_events/juce_events.h>

#include <lua.hpp>

#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
/** Each byte one character: bytes 128 to 255 are the Latin-1 characters of their codes. */
juce::String Latin1(const char* text)
{
    juce::String result;
    // The cast to unsigned char matters where char is signed: byte 0xE9 must become character 233,
    // not a negative code.
    for (const char* c = text; *c != '\0'; ++c)
        result += juce::juce_wchar(static_cast<unsigned char>(*c));
    return result;
}

/** What the chooser's answer and the waiting worker share; outlives the command when the answer comes late. */
struct Answer
{
    // Guards `path` only; `done` is atomic so that the worker can poll it without taking the
    // mutex.
    std::mutex mutex;
    juce::String path;
    std::atomic<bool> done{false};
};
} // namespace

// The three texts are copied into the command, since the worker reads them after the starting call
// has returned and its Lua strings may be gone.
AsyncBrowseForFileCmd::AsyncBrowseForFileCmd(vyr::LuaManager& issuer, Mode chooserMode, const char* titleText,
                                             const char* initial, const char* patterns) noexcept
    : AsyncScriptCommand(issuer), mode(chooserMode), title(titleText), initialFileOrDirectory(initial),
      filePatterns(patterns)
{
}

void AsyncBrowseForFileCmd::Execute()
{
    vyr::FileChooserRequest request;
    request.save = mode == Save;
    request.title = Latin1(title.CStr());
    request.patterns = Latin1(filePatterns.CStr());
    request.start = vyr::ChooserStartLocation(Latin1(initialFileOrDirectory.CStr()));
    // Shared with the callback by value: when a stop ends the wait early, Execute returns and the
    // command may be destroyed, yet a late callback still writes to living memory.
    auto answer = std::make_shared<Answer>();
    const bool launched = vyr::FileChooserService::Get().Launch(request,
                                                                [answer](const juce::String& chosen)
                                                                {
                                                                    {
                                                                        std::lock_guard<std::mutex> guard(answer->mutex);
                                                                        answer->path = chosen;
                                                                    }
                                                                    // Stored after the path with release order, so that
                                                                    // a worker that loads true with acquire also sees
                                                                    // the finished path.
                                                                    answer->done.store(true, std::memory_order_release);
                                                                });
    if (!launched)
        return;
    // Checked every 100 ms; the message thread going away (shutdown) ends the wait without an answer.
    while (!answer->done.load(std::memory_order_acquire))
    {
        // Tested in each round, so a stop is noticed after about 100 ms at the latest, even while
        // the chooser is still open.
        if (vyr::AsyncCommandManager::IsStopping())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::lock_guard<std::mutex> guard(answer->mutex);
    // An empty path is how a dismissed chooser shows here; returning before SetSuccess leaves the
    // command unsuccessful.
    if (answer->path.isEmpty())
        return;
    // One byte of `result` stays free for the terminator: 1,023 bytes of room hold at most 1,022
    // of text.
    const std::size_t length = std::min<std::size_t>(answer->path.getNumBytesAsUTF8(), sizeof(result) - 1);
    // Cut on a character's first byte, so that a long path never ends inside a character.
    std::size_t cut = length;
    // Take a path of 1,030 bytes with a two-byte character at 1,021 and 1,022: the cut starts at
    // 1,022, finds a continuation byte (10xxxxxx) and steps back to 1,021, dropping the whole
    // character. A path that fits has its cut at the very end, and the loop does not run.
    const char* utf8 = answer->path.toRawUTF8();
    while (cut > 0 && cut < answer->path.getNumBytesAsUTF8() && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    std::memcpy(result, utf8, cut);
    result[cut] = '\0';
    SetSuccess(true);
}

namespace vyr::script_commands
{
namespace browse_command
{
lua::Counted<AsyncBrowseForFileCmd> BrowseForFile(const char* mode, const char* title, const char* initial,
                                                  const char* patterns)
{
    // Only the first four bytes count.
    AsyncBrowseForFileCmd::Mode chosen = AsyncBrowseForFileCmd::Open;
    // "openFile" passes as open too, while "Open", an empty text or null raises the error. The
    // check comes before a command is made, so the throw has nothing to give back.
    if (mode != nullptr && std::strncmp(mode, "open", 4) == 0)
        chosen = AsyncBrowseForFileCmd::Open;
    else if (mode != nullptr && std::strncmp(mode, "save", 4) == 0)
        chosen = AsyncBrowseForFileCmd::Save;
    else
        throw std::runtime_error("can't browse for file, invalid browsing mode");
    const Issuer issuer = CallingIssuer(lua::CallingState());
    // `new` may give null here; Start turns that into the same error as a failed post.
    return {Start(issuer, new AsyncBrowseForFileCmd(*issuer.manager, chosen, title, initial, patterns),
                  "can't browse for file, asynchronous queue is full")};
}

const char* Result(AsyncBrowseForFileCmd& command)
{
    return command.GetResult();
}
} // namespace browse_command

void RegisterBrowseForFileCommand(lua_State* state)
{
    lua::RegisterGlobal<&browse_command::BrowseForFile>(state, "_browseForFile");
}

void RegisterBrowseForFileCommandClass(lua_State* state)
{
    RegisterCommandClass<AsyncBrowseForFileCmd>(state, "AsyncBrowseForFileCmd",
                                                [](lua::ClassRegistration& registration)
                                                { registration.Property<&browse_command::Result, nullptr>("result"); });
}
} // namespace vyr::script_commands
