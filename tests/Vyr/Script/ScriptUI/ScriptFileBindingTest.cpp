// The file selector and the drop area as scripts see them in a loaded script: defaults and round trips, the
// path check with its log line, the fill style's five letters, the callbacks and the paths that the component
// messages carry, the read-only dropped path, and which setters queue a refresh.
#include "Vyr/Script/ScriptCommandRig.h"
#include "Vyr/Script/ScriptTestSupport.h"

#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptUI/DnDArea.h"
#include "Vyr/Script/ScriptUI/FileSelector.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <thread>

namespace vyr::test::script
{
namespace
{
// The script runs in a rig, and its ScriptPath points into a temporary folder that holds
// script/beside.wav and script/samples, the files the path checks look for. Tests act on the
// widgets from three sides: chunks given to Run, code that the script runs inside a block, and
// component messages posted as the view would. The last two take effect when a block runs or the
// messages are processed.
class ScriptFileBindingTest : public ::testing::Test
{
  protected:
    ScriptFileBindingTest()
    {
        // The ASSERT macros cannot be used in a constructor, so a failed load is recorded and the
        // test still goes on.
        EXPECT_TRUE(rig.LoadSource(kPassThrough));
        // The random suffix keeps test processes that run at the same time out of each other's
        // folder.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("vyr-file-bindings-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
        folder.getChildFile("script").createDirectory();
        folder.getChildFile("script/beside.wav").replaceWithText("x");
        folder.getChildFile("script/samples").createDirectory();
        // No main.lua is ever written: the path is there for its folder, against which relative
        // paths are resolved.
        rig.script->SetProperty(String("ScriptPath"), ElementProperty(PathOf("script/main.lua")));
    }
    ~ScriptFileBindingTest() override { folder.deleteRecursively(); }

    std::string PathOf(const char* relative) const
    {
        return folder.getChildFile(relative).getFullPathName().toStdString();
    }
    /** Runs the chunk: the global "result" as text, or the error. */
    std::string Run(const std::string& chunk)
    {
        // Clears what an earlier chunk left in result, which would otherwise pass for this chunk's
        // answer.
        lua_State* state = rig.script->GetLuaManager()->GetState();
        lua_pushnil(state);
        lua_setglobal(state, "result");
        // A failed chunk returns its error in place of the result, so callers look for either in
        // the same string.
        const std::string error = RunInScript(*rig.script, chunk);
        if (!error.empty())
            return error;
        lua_getglobal(state, "result");
        // Chunks put a string or a number into result and pass booleans through tostring first.
        // The text is copied before the pop, since Lua owns the characters only as long as the
        // value is reachable.
        std::string text = lua_isnil(state, -1) ? "nil" : luaL_optstring(state, -1, "?");
        lua_pop(state, 1);
        return text;
    }
    ScriptUI::WidgetManager& Widgets() { return *rig.script->GetWidgetManager(); }
    /** What the script wrote to its console so far. */
    juce::String Console()
    {
        // Lines still waiting in the logger must be written out first, or a message logged just
        // before would be absent from the text. The text accumulates over the whole test.
        rig.script->GetLogger().Flush();
        return rig.script->GetLogger().GetText();
    }
    // The widget made last has the highest index, so this must be called before another one is
    // constructed. W has to be that widget's type.
    template <typename W> W& Last()
    {
        auto* widget = dynamic_cast<W*>(Widgets().GetWidget(Widgets().GetWidgetCount() - 1));
        EXPECT_NE(widget, nullptr);
        return *widget;
    }
    // Queues a message as the view's component would; the script hears nothing until a block runs
    // or ProcessPendingMessages is called. For selected and activated paths, value 1 says that the
    // path was found valid and 0 that it was refused. The assertion ends only this helper, not the
    // calling test.
    void Post(std::int32_t kind, const ScriptUI::Widget& widget, const std::string& text, std::int32_t value)
    {
        ScriptUI::ComponentMessage message;
        message.kind = kind;
        message.widgetIndex = widget.GetIndex();
        // Read at the time of the call, so the tests attach their view before they post.
        message.generation = Widgets().GetUIManager()->GetViewGeneration();
        message.value = value;
        message.text = String(text.c_str());
        ASSERT_TRUE(Widgets().PostComponentMessage(message));
    }

    // Declared before the rig, so it is constructed earlier and destroyed later: the log folder
    // outlives the script that logs into it.
    LogFolder logs;
    ScriptRig rig;
    juce::File folder;
};

TEST_F(ScriptFileBindingTest, NewWidgetsHaveTheirDefaultsAndEveryPropertyRoundTrips)
{
    // The expected text has the selector's defaults first, then the drop area's, then the values
    // read back after the assignments. FileFormat.MIDI reads back as 1, against a default of 2. A
    // callback property keeps whatever Lua value it gets, so pathActivated returns the 7, and nil
    // removes a callback.
    EXPECT_EQ(Run(R"(
local f = _FileSelector('files')
local d = _DnDArea('drop')
local out = {f.width, f.height, tostring(f.showLabel), '[' .. f.basepath .. f.filepath .. f.filetype .. f.font .. ']',
  f.fontSize, f.columnWidth, f.rowHeight, f.scrollBarThickness, tostring(f.displayExtension), f.fillStyle,
  tostring(f.invertColourOnSelection), tostring(f.allowDnD), tostring(f.pathSelected), tostring(f.pathActivated),
  '[' .. f.textColour .. f.backgroundColour .. f.highlightColour .. f.arrowColour .. f.scrollBarThumbColour ..
  f.scrollBarBackgroundColour .. f.scrollBarTrackColour .. ']',
  d.width, d.height, tostring(d.showLabel), tostring(d.fileDropped), '[' .. d.image .. d.droppingImage ..
  d.filepath .. d.backgroundColour .. d.droppingColour .. ']', d.acceptedFileFormat}
f.filetype = '*.wav;*.aif'; f.font = 'f.ttf'; f.fontSize = 11.5; f.columnWidth = 90; f.rowHeight = 18
f.scrollBarThickness = 12; f.displayExtension = false; f.fillStyle = 'solid'; f.invertColourOnSelection = true
f.allowDnD = false; f.textColour = 'red'; f.backgroundColour = 'blue'; f.highlightColour = '#102030'
f.arrowColour = 'green'; f.scrollBarThumbColour = 'white'; f.scrollBarBackgroundColour = 'black'
f.scrollBarTrackColour = 'grey'
d.image = 'a.png'; d.droppingImage = 'b.png'; d.backgroundColour = 'red'; d.droppingColour = 'blue'
d.acceptedFileFormat = FileFormat.MIDI
local callback = function() end
f.pathSelected = callback; d.fileDropped = callback; f.pathActivated = 7
out[#out + 1] = table.concat({f.filetype, f.font, f.fontSize, f.columnWidth, f.rowHeight, f.scrollBarThickness,
  tostring(f.displayExtension), f.fillStyle, tostring(f.invertColourOnSelection), tostring(f.allowDnD),
  f.textColour, f.backgroundColour, f.highlightColour, f.arrowColour, f.scrollBarThumbColour,
  f.scrollBarBackgroundColour, f.scrollBarTrackColour, tostring(f.pathSelected == callback), f.pathActivated,
  d.image, d.droppingImage, d.backgroundColour, d.droppingColour, d.acceptedFileFormat,
  tostring(d.fileDropped == callback)}, ' ')
d.fileDropped = nil
out[#out + 1] = tostring(d.fileDropped)
result = table.concat(out, ' '))"),
              "350 95 false [] 0 120 20 8 true gloss false true nil nil [] 0 0 false nil [] 2 "
              "*.wav;*.aif f.ttf 11.5 90 18 12 false solid true false red blue #102030 green white black grey "
              "true 7 a.png b.png red blue 1 true nil");
    struct Case
    {
        const char* chunk;
        const char* error;
    };
    // Arguments are matched by their exact Lua type. Lua itself would turn 3 into a string, yet a
    // number is refused for basepath, as is 1 for a boolean and a format's name for its number.
    // The dropped path can be read but not assigned.
    const Case cases[] = {
        {"_DnDArea('a').filepath = 'x'", "read only"},
        {"_FileSelector('b').columnWidth = 'wide'", "No matching overload found"},
        {"_FileSelector('c').basepath = 3", "No matching overload found"},
        {"_FileSelector('d').allowDnD = 1", "No matching overload found"},
        {"_DnDArea('e').acceptedFileFormat = 'MIDI'", "No matching overload found"},
        {"_FileSelector('f'):next(1)", "No matching overload found"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Run(c.chunk).find(c.error), std::string::npos) << c.chunk;
}

TEST_F(ScriptFileBindingTest, OnlyTheFirstFiveLettersOfTheFillStyleCount)
{
    struct Case
    {
        const char* style;
        const char* read; // the style after the assignment, or the error
    };
    // What is read back is the plain word, not the text assigned: 'solidly' becomes 'solid'. A
    // prefix that is too short, such as 'soli', matches neither word.
    const Case cases[] = {
        {"solid", "solid"},
        {"solidly", "solid"},
        {"glossy", "gloss"},
        {"gloss", "gloss"},
        {"soli", "not a valid fillStyle: 'gloss' or 'solid'"},
        {"matte", "not a valid fillStyle: 'gloss' or 'solid'"},
        {"", "not a valid fillStyle: 'gloss' or 'solid'"},
    };
    for (const Case& c : cases)
    {
        // Starting from 'solid', which is not the default, makes a later 'gloss' the work of the
        // assignment.
        const std::string got =
            Run(std::string("local f = _FileSelector('f'); f.fillStyle = 'solid'; f.fillStyle = '") + c.style +
                "'; result = f.fillStyle");
        EXPECT_NE(got.find(c.read), std::string::npos) << c.style << " gave " << got;
    }
    // The pcall catches the refusal inside the chunk, so the lines after it can still read the
    // style, here the default.
    EXPECT_EQ(Run("local f = _FileSelector('g'); pcall(function() f.fillStyle = 'matte' end); result = f.fillStyle"),
              "gloss")
        << "a refused style leaves the style as it was";
}

TEST_F(ScriptFileBindingTest, PathsAreCheckedAndARefusedOneIsLoggedAndLeavesTheOldValue)
{
    struct Case
    {
        const char* property;
        std::string path;
        bool accepted;
    };
    // An empty path is accepted for both properties. A relative one is looked up beside the
    // script, where basepath needs a folder and filepath a file: beside.wav fails as the first and
    // passes as the second.
    const Case cases[] = {
        {"basepath", "", true},
        {"basepath", PathOf("script/samples"), true},
        {"basepath", PathOf("script/beside.wav"), true}, // an existing absolute file: no folder requirement
        {"basepath", "samples", true},                   // relative, found beside the script
        {"basepath", "beside.wav", false},               // relative: must be a folder
        {"basepath", "nowhere", false},
        {"basepath", PathOf("script/missing"), false},
        {"filepath", "beside.wav", true},
        {"filepath", "nowhere.wav", false},
        {"filepath", "", true},
    };
    for (const Case& c : cases)
    {
        const std::string assign = std::string("local f = _FileSelector('f'); f.") + c.property + " = 'old'; f." +
                                   c.property + " = '" + c.path + "'; result = f." + c.property;
        // 'old' itself is refused: the value before stays empty.
        EXPECT_EQ(Run(assign), c.accepted ? c.path : "") << c.property << " = " << c.path;
        // The newline closes the match, so the line for 'nowhere' is not found within the one for
        // 'nowhere.wav'.
        const bool logged =
            Console().contains(juce::String("FilesSelector invalid path: ") + juce::String(c.path) + "\n");
        // Accepted paths are not checked for a missing line, because the console keeps the earlier
        // cases: beside.wav was already logged when it was refused as a basepath.
        if (!c.accepted)
            EXPECT_TRUE(logged) << c.path;
    }
    EXPECT_TRUE(Console().contains("FilesSelector invalid path: old\n"));
}

TEST_F(ScriptFileBindingTest, PathsSetDuringABlockAreCheckedOnTheWorkerAndTakenInALaterBlock)
{
    // Replaces the script of the fixture by one whose event callback runs the global function
    // pending once and then clears it. This is how a test gets an assignment executed inside a
    // block instead of on the loading thread.
    ASSERT_TRUE(rig.LoadSource(R"(
function _processUntil(t) end
function _processEvent(e) if pending then pending(); pending = nil end end
function _onTransport(p) end
function _onAsync(c) end
files = _FileSelector('files')
)"));
    // Run merely stores the function, hence the "nil"; the body runs when the note of the
    // following block reaches _processEvent.
    const auto setInBlock = [&](const std::string& body)
    {
        EXPECT_EQ(Run("pending = function() " + body + " end"), "nil");
        rig.Block({Note(true, 60)});
    };
    // The order matters: the worker has to finish its check first, then a block takes the verdict
    // into the widget, and then the pending messages are delivered before the console is read. The
    // worker must not be held by a gate at this point.
    const auto settle = [&]
    {
        EXPECT_TRUE(AsyncCommandManager::Instance().WaitUntilIdle(10.0));
        rig.Block();
        rig.script->DeliverPendingMessages();
    };
    // Joins both paths with a bar, so "|" alone means that both are empty.
    const std::string both = "result = files.basepath .. '|' .. files.filepath";
    {
        // The worker is held: the block's sets cannot have been checked when it returns.
        WorkerGate gate;
        setInBlock("files.basepath = 'samples'; files.filepath = 'nowhere.wav'");
        EXPECT_EQ(Run(both), "|") << "nothing is taken before the verdict";
    }
    settle();
    // The two properties are judged separately: the folder is taken although the file set in the
    // same block is refused.
    EXPECT_EQ(Run(both), "samples|");
    EXPECT_TRUE(Console().contains("FilesSelector invalid path: nowhere.wav\n"));

    // A set on the loading thread after one still being checked is the one that stays.
    const std::string folderPath = PathOf("script");
    {
        // The inner scope frees the worker before settle waits for it.
        WorkerGate gate;
        setInBlock("files.basepath = ''; files.filepath = 'beside.wav'");
        // On the loading thread the path is checked and stored at once, while the filepath set in
        // the block still waits for its verdict and reads empty.
        EXPECT_EQ(Run("files.basepath = '" + folderPath + "'; " + both), folderPath + "|");
    }
    settle();
    // A newer set supersedes the older one for its own property alone: the block's empty basepath
    // is dropped, its filepath is still taken.
    EXPECT_EQ(Run(both), folderPath + "|beside.wav") << "the superseded verdict changed nothing";

    // So is the user's selection in the view.
    ScriptUI::UIManager& ui = *Widgets().GetUIManager();
    ui.AttachView();
    {
        WorkerGate gate;
        // The empty path would be accepted, so it would wipe out the selection if its late verdict
        // were applied.
        setInBlock("files.filepath = ''");
        // The 1 vouches for the path, which is then taken without the check that a path set by a
        // script goes through.
        Post(ScriptUI::kPathSelectedMessage, Last<ScriptUI::FileSelector>(), "/chosen.wav", 1);
        rig.Block();
    }
    settle();
    EXPECT_EQ(Run("result = files.filepath"), "/chosen.wav");
    ui.DetachView();
}

TEST_F(ScriptFileBindingTest, MessagesCarryThePathsToTheCallbacks)
{
    ScriptUI::UIManager& ui = *Widgets().GetUIManager();
    ui.AttachView();
    // The callbacks write to one shared list, so the expected text also proves the order of the
    // calls. The string given to the last drop area stands for a callback that cannot be called.
    ASSERT_EQ(Run(R"(
calls = {}
files = _FileSelector('files')
files.pathSelected = function(w) calls[#calls + 1] = 'selected ' .. w.filepath end
files.pathActivated = function(w) calls[#calls + 1] = 'activated ' .. w.filepath end
drop = _DnDArea('drop')
drop.fileDropped = function(w) calls[#calls + 1] = 'dropped ' .. #w.filepath end
inert = _DnDArea('inert')
inert.fileDropped = 'not a function')"),
              "nil");
    // Counted back from the newest widget: the selector was made first, then drop, then inert.
    auto& files = dynamic_cast<ScriptUI::FileSelector&>(*Widgets().GetWidget(Widgets().GetWidgetCount() - 3));
    auto& drop = dynamic_cast<ScriptUI::DnDArea&>(*Widgets().GetWidget(Widgets().GetWidgetCount() - 2));
    auto& inert = Last<ScriptUI::DnDArea>();
    Post(ScriptUI::kPathSelectedMessage, files, "/a.wav", 1);
    Post(ScriptUI::kPathActivatedMessage, files, "/b.wav", 1);
    // A refused path is logged and not stored, but the callback still runs: it reports /b.wav, the
    // path of the message before.
    Post(ScriptUI::kPathSelectedMessage, files, "/refused.wav", 0);
    // The path is cut to 1023 characters. The 0 does not hold back the callback, as a drop carries
    // no verdict.
    Post(ScriptUI::kFileDroppedMessage, drop, std::string(1500, 'p'), 0);
    Post(ScriptUI::kFileDroppedMessage, inert, "/x.mid", 0);
    // Takes the queue directly on this thread, in the order of posting, without rendering a block.
    Widgets().ProcessPendingMessages(rig.script->GetLuaManager()->GetState());
    EXPECT_EQ(Run("result = table.concat(calls, ', ')"),
              "selected /a.wav, activated /b.wav, selected /b.wav, dropped 1023");
    EXPECT_TRUE(Console().contains("FilesSelector invalid path: /refused.wav\n"));
    EXPECT_STREQ(inert.GetFilePath(), "/x.mid") << "the path is kept without a callback";
    ui.DetachView();
}

TEST_F(ScriptFileBindingTest, PathsPostedFromAnotherThreadWhileBlocksRunEachReachTheScriptWhole)
{
    ScriptUI::UIManager& ui = *Widgets().GetUIManager();
    ui.AttachView();
    // Both callbacks raise the same counter, and whole stays false once a path fails the pattern.
    // A lost message shows in the count, a cut or mixed one in the pattern.
    ASSERT_EQ(Run(R"(
seen, whole = 0, true
files = _FileSelector('files')
files.pathSelected = function(w) seen = seen + 1; whole = whole and w.filepath:match('^/p%d+/x+$') ~= nil end
drop = _DnDArea('drop')
drop.fileDropped = function(w) seen = seen + 1; whole = whole and w.filepath:match('^/p%d+/x+$') ~= nil end)"),
              "nil");
    // The indices and the generation are read before the thread starts, so it does not have to
    // touch the widgets themselves.
    const int files = Widgets().GetWidget(Widgets().GetWidgetCount() - 2)->GetIndex();
    const int drop = Widgets().GetWidget(Widgets().GetWidgetCount() - 1)->GetIndex();
    const std::uint32_t generation = ui.GetViewGeneration();
    constexpr int kPosts = 400;
    // The view's side: each path built and posted on its own thread, as the components do.
    std::thread view(
        [&]
        {
            for (int i = 0; i < kPosts; ++i)
            {
                ScriptUI::ComponentMessage message;
                // Even numbers go to the selector and odd ones to the drop area, 200 each. Number
                // 3, for example, posts /p3/ followed by four x to the drop area.
                message.kind = i % 2 == 0 ? ScriptUI::kPathSelectedMessage : ScriptUI::kFileDroppedMessage;
                message.widgetIndex = i % 2 == 0 ? files : drop;
                message.generation = generation;
                message.value = 1;
                message.text = String(("/p" + std::to_string(i) + "/" + std::string(1 + i % 50, 'x')).c_str());
                // A post that is not taken is tried again until the blocks running on the test's
                // thread have emptied the queue far enough.
                while (!Widgets().PostComponentMessage(message))
                    std::this_thread::yield();
            }
        });
    int seen = 0;
    // The limit ends the loop if a message is lost and the count never reaches 400.
    for (int block = 0; block < 10000 && seen < kPosts; ++block)
    {
        rig.Block();
        // The counter is read between blocks on the thread that renders them, so the Lua state is
        // used by one thread.
        seen = std::stoi(Run("result = tostring(seen)"));
    }
    view.join();
    // One more block after the last post would bring out a message delivered twice, since the
    // count has to be exactly 400.
    rig.Block();
    EXPECT_EQ(Run("result = tostring(seen) .. ' ' .. tostring(whole)"), std::to_string(kPosts) + " true");
    ui.DetachView();
}

TEST_F(ScriptFileBindingTest, WhichSettersQueueARefresh)
{
    Run("files = _FileSelector('files'); drop = _DnDArea('drop')");
    ScriptUI::UIManager& ui = *Widgets().GetUIManager();
    Run("files:next(); files:prev()");
    EXPECT_EQ(ui.GetQueuedCount(), 0u) << "not shown: prev and next do nothing";
    ui.AttachView();
    // The view's build applies every widget in full.
    for (std::size_t index = 0; index < Widgets().GetWidgetCount(); ++index)
        Widgets().GetWidget(index)->ApplyToComponent(*std::make_shared<ScriptUI::WidgetWrapper>("w", nullptr),
                                                     ScriptUI::UpdateEntry{ScriptUI::kFullUpdate, nullptr, 0});
    // Returns how many entries the last chunk queued and empties the queue. The count is taken
    // before Drain, which removes the entries. Full updates are applied as well, so that no widget
    // enters the next case with its pending flag still set.
    auto refreshed = [&ui]
    {
        std::size_t count = ui.GetQueuedCount();
        ui.Drain(
            [](const ScriptUI::UpdateEntry& entry)
            {
                // What the view does first with a full update: the pending flag is cleared.
                if (entry.kind == ScriptUI::kFullUpdate)
                    entry.widget->ApplyToComponent(*std::make_shared<ScriptUI::WidgetWrapper>("w", nullptr), entry);
            });
        return count;
    };
    // Discards what is queued so far, so the first case counts from zero.
    refreshed();
    struct Case
    {
        const char* chunk;
        std::size_t entries;
    };
    // The order of the cases matters, as each starts from what the ones before left. The selector
    // queues an entry for an unchanged value too, while the drop area compares first: the second
    // 'a.png' and the format 2, its default, queue nothing. Calls to next and prev are not merged,
    // and a callback has nothing to redraw.
    const Case cases[] = {
        {"files.filetype = '*.wav'", 1},
        {"files.filetype = '*.wav'", 1}, // stores and refreshes also when unchanged
        {"files.columnWidth = 120", 1},
        {"files:next()", 1},
        {"files:next(); files:prev()", 2},
        {"drop.image = ''", 0},        // a never-set name and the empty one are equal
        {"drop.image = 'a.png'", 1},
        {"drop.image = 'a.png'", 0},
        {"drop.acceptedFileFormat = 2", 0},
        {"drop.acceptedFileFormat = 0", 1},
        {"drop.fileDropped = print", 0},
    };
    for (const Case& c : cases)
    {
        Run(c.chunk);
        EXPECT_EQ(refreshed(), c.entries) << c.chunk;
    }
    ui.DetachView();
}
} // namespace
} // namespace vyr::test::script
