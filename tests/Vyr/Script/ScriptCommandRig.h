#pragma once

// A running program whose script starts commands: the chunks run in the loaded script, blocks run the engine,
// and Settle lets the worker finish before the next block delivers what completed.
#include "ScriptTestSupport.h"

#include "support/TemporaryHome.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Utils/AsyncCommandManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>

namespace vyr::test::script
{
/** The library's callbacks, so that commands reach "_onAsync" and the callbacks the wrappers keep. */
inline const char* const kLibraryScript = R"(
function onNote(e) postEvent(e) end
function onRelease(e) postEvent(e) end
)";

class ScriptCommandRig
{
  public:
    explicit ScriptCommandRig(const std::string& source = kLibraryScript) : folder(MakeTemporaryFolder("script-commands"))
    {
        EXPECT_TRUE(rig.LoadSource(source)) << logs.Text();
        EXPECT_FALSE(rig.script->HasError()) << logs.Text();
        rig.Block();
    }
    ~ScriptCommandRig()
    {
        AsyncCommandManager::Instance().WaitUntilIdle();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /** Runs the chunk in the script as a loading thread does, holding the element's lock (which a command
        that calls into the script, the state save, takes too); its error text, or empty. */
    std::string Run(const std::string& chunk)
    {
        ScopedRecursiveLock guard(rig.script->GetLock());
        return RunInScript(*rig.script, chunk);
    }
    /** Runs the chunk and fails the test on an error. */
    void Must(const std::string& chunk) { EXPECT_EQ(Run(chunk), "") << chunk; }

    /** Waits for the worker, then runs the block that delivers what completed. */
    void Settle(int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(10.0));
            rig.Block();
        }
    }

    /** A file of the rig's folder, as the script names it. */
    std::string PathOf(const std::string& name) const { return (folder / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    LogFolder logs;
    ScriptRig rig;
    std::filesystem::path folder;
};
} // namespace vyr::test::script

namespace vyr::test::script
{
/** Holds the one worker in a command of its own until released, so that what scripts post meanwhile stays
    pending. */
class WorkerGate
{
  public:
    WorkerGate() : channel(AsyncCommandManager::Channel::Create()), blocker(new Blocker())
    {
        EXPECT_TRUE(channel->Post(blocker.get()));
        while (!blocker->started)
            std::this_thread::yield();
    }
    ~WorkerGate() { Release(); }
    void Release() { blocker->release = true; }

  private:
    struct Blocker : AsyncCommandManager::Command
    {
        void Execute() override
        {
            started = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::atomic<bool> started{false};
        std::atomic<bool> release{false};
    };

    std::shared_ptr<AsyncCommandManager::Channel> channel;
    juce::ReferenceCountedObjectPtr<Blocker> blocker;
};
} // namespace vyr::test::script
