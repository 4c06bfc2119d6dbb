// Commands a script starts on the audio thread carry data from the reserve alone, whatever its size: with the
// shared data pool wholly taken, saves past the 64 KiB blocks still start, the reserve's largest blocks run
// out as "queue is full", and data the audio thread can never carry gets its own error.
#include "ScriptCommandRig.h"

#include "Vyr/Utils/AsyncCommandManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Takes every byte the shared data pool can hand out, until destroyed. */
class TakenDataPool
{
  public:
    TakenDataPool()
    {
        for (std::size_t size = std::size_t{1} << 20; size >= 16; size /= 2)
            while (void* memory = AsyncCommandManager::AllocateData(size, false))
                taken.push_back(memory);
    }
    ~TakenDataPool()
    {
        for (void* memory : taken)
            AsyncCommandManager::DeallocateData(memory);
    }
    TakenDataPool(const TakenDataPool&) = delete;
    TakenDataPool& operator=(const TakenDataPool&) = delete;

  private:
    std::vector<void*> taken;
};

TEST(ScriptCommandDataSizeTest, SavesStartedOnTheAudioThreadNeverNeedThePoolAndTooLargeOnesSaySo)
{
    struct DataSizeCase
    {
        const char* name;
        /** Defines start(), the save each note makes, and what it saves. */
        const char* setUp;
        int saves;
        /** What each save answered: started, full or too large. */
        const char* answers;
    };
    const DataSizeCase cases[] = {
        {"a text past the 64 KiB blocks",
         "text = string.rep('y', 100 * 1024)\n"
         "function start() _saveData(text, path) end",
         1, "started"},
        {"a text near the largest block",
         "text = string.rep('y', 1000 * 1000)\n"
         "function start() _saveData(text, path) end",
         1, "started"},
        {"more texts than the largest blocks",
         "text = string.rep('y', 512 * 1024)\n"
         "function start() _saveData(text, path) end",
         3, "started|started|full"},
        // Sixteen bytes an event: past the largest block.
        {"a sequence past the largest block",
         "for i = 1, 70000 do seq:insertEvent(1, vyr.MidiEvent(i, 0, 144, 60, 100)) end\n"
         "function start() _saveMidi(seq, path) end",
         1, "too large"},
    };
    const std::string source = R"(
function onNote(e)
  local answers = {}
  for i = 1, saves do
    local ok, message = pcall(start)
    if ok then answers[#answers + 1] = 'started'
    elseif message:find("command data over 1 MiB can't be started on the audio thread", 1, true) then
      answers[#answers + 1] = 'too large'
    elseif message:find('asynchronous queue is full', 1, true) then answers[#answers + 1] = 'full'
    else answers[#answers + 1] = message end
  end
  summary = table.concat(answers, '|')
end
)";
    const std::filesystem::path folder = MakeTemporaryFolder("script-command-data-size");
    for (const DataSizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogFolder logs;
        ScriptRig rig;
        ASSERT_TRUE(rig.LoadSource(source)) << logs.Text();
        // A sequence to fill, made by the worker and handed over in a block.
        ASSERT_EQ(RunInScript(*rig.script, "made = _createMidiFile(1, 70000)"), "");
        ASSERT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(20.0));
        rig.Block();
        ASSERT_EQ(
            RunInScript(*rig.script, "seq = made.midi\nassert(seq)\nsaves = " + std::to_string(c.saves) +
                                         "\npath = '" + (folder / "sized").string() + "'\n" + c.setUp),
            "");
        {
            // The worker held: what the saves took stays taken until the case is over.
            WorkerGate gate;
            TakenDataPool pool;
            rig.Block({Note(true, 60)});
            EXPECT_FALSE(rig.script->HasError()) << logs.Text();
            EXPECT_EQ(
                RunInScript(*rig.script, std::string("assert(summary == '") + c.answers + "', summary)"), "");
        }
        EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(20.0));
        rig.Block();
        EXPECT_EQ(RunInScript(*rig.script, "collectgarbage()\ncollectgarbage()"), "");
        EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(20.0));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
} // namespace
} // namespace vyr::test::script
