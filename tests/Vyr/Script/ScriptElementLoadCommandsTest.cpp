// Loading samples, wave tables and impulse responses into elements from a program's running script, and
// setting a sample player's playback options: where a named file is found (the path itself, beside the
// script, below the bank's samples folder, a split name's first part), what each outcome reports, positions
// beyond 32 bits, and the refusals.
#include "ScriptCommandRig.h"

#include "support/WavBytes.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Reverbs/Convolver.h"
#include "Vyr/FileSystem/VolumeTestSupport.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Oscillators/WaveTableOscillator.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/VolumeSampleReaders.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Utils/DefaultInputStream.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace vyr::test::script
{
namespace
{
// The samples form a ramp that starts again every 100 frames and stays between 0 and 9900. The
// files made here differ only in their frame count, so the tests tell from the count which file
// was loaded.
std::string MonoWav(int frames)
{
    return test::Pcm16WavBytes(48000, 1, test::Pcm16Frames(frames, [](int f) { return (f % 100) * 100.0; }));
}

/** A sound bank whose manifest names "Media" as its samples folder; files by local path. */
class SampleBankVolume : public test::FakeVolume
{
  public:
    // The first argument is the mount name that paths such as "$ScriptSampleBank/Media/sub/b.wav"
    // begin with, so the two must stay the same.
    SampleBankVolume() : FakeVolume("ScriptSampleBank", Volume::KindContainer, "/x/samples.vyf") {}

    void Add(const std::string& local, const std::string& bytes)
    {
        // The path is recorded twice: in the base class's set of files and in the map that
        // CreateInputStream reads. A file entered in only one of them would be known by name
        // without bytes, or the reverse.
        files.insert(local);
        contents[local] = bytes;
    }
    String GetManifestValue(const String& section, const String& key, const String& fallback) override
    {
        // This one manifest entry turns the script's "sub/b.wav" into "Media/sub/b.wav"; any other
        // key gets the caller's fallback.
        return section == String("Sounds") && key == String("Samples") ? String("Media") : fallback;
    }
    std::unique_ptr<InputStream> CreateInputStream(const Path& localPath) override
    {
        // The lookup is by exact text, so Add must be given the path in the form Path::ToString
        // yields for a local path.
        const auto found = contents.find(localPath.ToString().ToStdString());
        if (found == contents.end())
            return nullptr;
        // The false makes the stream read the map's bytes in place instead of copying them. The
        // volume must therefore outlive its streams, and an entry must not be replaced while one
        // is open; adding other entries is harmless, as map nodes don't move.
        return std::make_unique<DefaultInputStream>(
            new juce::MemoryInputStream(found->second.data(), found->second.size(), false), true);
    }

    std::map<std::string, std::string> contents;
};

class ScriptElementLoadCommandsTest : public ::testing::Test
{
  protected:
    ScriptElementLoadCommandsTest()
    {
        InstallVolumeSampleReaders();
        RegisterEffectElementTypes();
        auto made = std::make_shared<SamplePlayer>(String("Sample"));
        // The shared pointer is local to this constructor, so afterwards the raw pointer is valid
        // only as long as the keygroup holds the oscillator.
        player = made.get();
        commands.rig.keygroup->AddOscillator(made);
        SetGlobal("player", *player);
        // The rig's keygroup already has an oscillator at index 0. It is not a sample player and
        // serves as the target for refusals.
        SetGlobal("noise", *commands.rig.keygroup->GetOscillators()[0]);
        SetGlobal("script", *commands.rig.script);
        commands.Write("a.wav", MonoWav(1000));
    }

    void SetGlobal(const char* name, Element& element)
    {
        // The global holds a weak reference, so it doesn't keep the element alive, and the element
        // must already be owned by a shared pointer. lua_setglobal pops the value and leaves the
        // stack as it was.
        lua_State* state = commands.rig.script->GetLuaManager()->GetState();
        lua::PushWeak(state, element.weak_from_this());
        lua_setglobal(state, name);
    }

    /** Runs the call (a command into `c`), lets it complete and checks its success. */
    void Expect(const std::string& call, bool success)
    {
        // The command lands in the global c, which each call overwrites. Its outcome may be read
        // only after Settle, since the work runs outside the script call.
        commands.Must("c = " + call);
        commands.Settle();
        commands.Must(std::string("assert(c.success == ") + (success ? "true" : "false") + ", 'success')");
    }

    // Lua's long brackets process no escapes, so backslashes in a path survive. The text itself
    // must not contain two closing square brackets in a row.
    std::string Quoted(const std::string& text) const { return "[[" + text + "]]"; }
    std::string SamplePath() const { return player->GetSamplePathValue().ToString().ToStdString(); }

    ScriptCommandRig commands;
    SamplePlayer* player = nullptr;
};

TEST_F(ScriptElementLoadCommandsTest, LoadSampleFindsTheFileWhereTheScriptLooksAndReportsWhatHappened)
{
    auto bank = std::make_shared<SampleBankVolume>();
    test::ScopedMount mount(bank);
    bank->Add("Media/sub/b.wav", MonoWav(500));
    // Placing the program inside the bank is what makes the bank's samples folder one of the
    // places searched.
    commands.rig.program->SetProgramPath(String("$ScriptSampleBank/Programs/p.vyrprog"));
    commands.Write("a.L.wav", MonoWav(300));
    commands.Write("a.R.wav", MonoWav(300));
    commands.rig.script->SetProperty(String("ScriptPath"), ElementProperty(String(commands.PathOf("s.lua").c_str()), true));

    // The rows run in order on one player and depend on it: the three failing rows expect the path
    // and the 500 frames left by "sub/b.wav".
    const struct
    {
        std::string path;
        bool success;
        std::string loaded; // the sample path afterwards
        int frames;         // 0: no sample
    } cases[] = {
        {commands.PathOf("a.wav"), true, commands.PathOf("a.wav"), 1000},
        {"sub/b.wav", true, "$ScriptSampleBank/Media/sub/b.wav", 500},
        {"missing.wav", false, "$ScriptSampleBank/Media/sub/b.wav", 500},
        // Stars alone name no file: the sample stays, where an empty path would have dropped it.
        {"*", false, "$ScriptSampleBank/Media/sub/b.wav", 500},
        {"**", false, "$ScriptSampleBank/Media/sub/b.wav", 500},
        // A split name is found by its first part beside the script and loaded whole from there.
        {"*a.L.wav*a.R.wav", true, commands.PathOf("*a.L.wav*a.R.wav"), 300},
        {"", true, "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        Expect("player:loadSample(" + Quoted(c.path) + ")", c.success);
        EXPECT_EQ(SamplePath(), c.loaded);
        // No sample counts as 0 frames, which is what the last row expects after the empty path.
        SampleRef* sample = player->GetSample();
        EXPECT_EQ(sample != nullptr ? static_cast<int>(sample->GetInfo().frames) : 0, c.frames);
    }
    // The split sample played both its parts as channels.
    Expect("player:loadSample('*a.L.wav*a.R.wav')", true);
    // The last row dropped the sample, hence the reload above; stopping here on null protects the
    // dereference below.
    ASSERT_NE(player->GetSample(), nullptr);
    EXPECT_EQ(player->GetSample()->GetInfo().channels, 2u);
    commands.rig.Block({Note(true, 60)});

    // A purged player takes the path and loads it when unpurged.
    commands.Must("p = _purge(player, true)");
    // The purge has to be finished before the load starts, or the load could still meet an
    // unpurged player.
    commands.Settle();
    Expect("player:loadSample(" + Quoted(commands.PathOf("a.wav")) + ")", true);
    EXPECT_EQ(SamplePath(), commands.PathOf("a.wav"));
}

TEST_F(ScriptElementLoadCommandsTest, LoadSampleOnAWavetableOscillatorSucceedsOnlyWhenTheTableLoaded)
{
    const std::string table = VYR_TEST_DATA_DIR "/../../resource/resource/waveforms/Zezuva Dererezu/ReriD pure 1.wav";
    auto made = std::make_shared<WaveTableOscillator>(String(table.c_str()));
    commands.rig.keygroup->AddOscillator(made);
    SetGlobal("wavetable", *made);
    // Without a table at the start, the later check that the old one was kept would prove nothing.
    ASSERT_NE(made->GetMipMap(), nullptr);
    const auto* before = made->GetMipMap().get();
    commands.Write("bad.wav", "not a wave table at all");
    Expect("wavetable:loadSample(" + Quoted(commands.PathOf("missing.wav")) + ")", false);
    // A file that is no table keeps the previous one, which is not a success.
    Expect("wavetable:loadSample(" + Quoted(commands.PathOf("bad.wav")) + ")", false);
    // The address is compared, not the content: after both failures it must be the very same
    // object.
    EXPECT_EQ(made->GetMipMap().get(), before);
    Expect("wavetable:loadSample(" + Quoted(table) + ")", true);
    EXPECT_NE(made->GetMipMap(), nullptr);
    commands.rig.Block({Note(true, 60)});
}

TEST_F(ScriptElementLoadCommandsTest, PlaybackOptionsAreBoundedByTheSampleAndBecomeThePlayersOwn)
{
    // The 1000 frames of this file are the upper bound for every position in the rows below.
    Expect("player:loadSample(" + Quoted(commands.PathOf("a.wav")) + ")", true);
    ASSERT_TRUE(player->OptionsFollowSample());
    // The arguments are start, stop, loop mode, loop start, loop end and a flag. Modes 1, 2 and 3
    // give Forward, Alternate and OneShot, while 0 and 7 leave the loop off; a false flag gives
    // direction 1. Fractions are cut, so 100.7 becomes 100, and -5 is raised to 0. In the row with
    // 2^32 + 5 and 2^33 as loop points, both end at 1000, so the loop is empty and off.
    const struct
    {
        const char* arguments;
        std::uint32_t start;
        std::int32_t stop;
        bool loop;
        SampleLoop::Type type;
        std::uint32_t loopStart, loopEnd;
        std::int32_t direction;
    } cases[] = {
        {"0, 0, 0, 0, 0, true", 0, 0, false, SampleLoop::Forward, 0, 0, 0},
        {"-5, 900, 1, 200, 600, true", 0, 900, true, SampleLoop::Forward, 200, 600, 0},
        {"100.7, 800, 2, 100, 700, false", 100, 800, true, SampleLoop::Alternate, 100, 700, 1},
        {"10, 500, 3, 50, 400, true", 10, 500, true, SampleLoop::OneShot, 50, 400, 0},
        {"10, 500, 7, 50, 400, true", 10, 500, false, SampleLoop::OneShot, 50, 400, 0},
        // Positions past 32 bits end at the sample's end instead of wrapping to small or negative ones.
        {"2^31, 2^32 + 5, 1, 2^32 + 5, 2^33, true", 1000, 1000, false, SampleLoop::Forward, 1000, 1000, 0},
        {"2^32 + 5, 2^40, 1, 100, 2^32 + 5, true", 1000, 1000, true, SampleLoop::Forward, 100, 1000, 0},
        // A loop whose end is not after its start is off.
        {"10, 500, 1, 400, 400, true", 10, 500, false, SampleLoop::Forward, 400, 400, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        Expect(std::string("player:setPlaybackOptions(") + c.arguments + ")", true);
        const SamplePlaybackOptions& options = player->GetPlaybackOptions();
        EXPECT_FALSE(player->OptionsFollowSample());
        EXPECT_EQ(options.start, c.start);
        EXPECT_EQ(options.stop, c.stop);
        EXPECT_EQ(options.loopEnabled, c.loop);
        // With the loop off, its type and points are not compared, so those columns count only in
        // rows that expect a loop.
        if (c.loop)
        {
            EXPECT_EQ(options.loop.type, c.type);
            EXPECT_EQ(options.loop.start, c.loopStart);
            EXPECT_EQ(options.loop.end, c.loopEnd);
        }
        EXPECT_EQ(options.playDirection, c.direction);
        commands.rig.Block({Note(true, 60)});
        // The key is released before the next row sets its options and plays the same note.
        commands.rig.Block({Note(false, 60)});
    }
    EXPECT_NE(commands.Run("noise:setPlaybackOptions(0, 0, 0, 0, 0, true)").find("this element can't set playback options"),
              std::string::npos);
}

TEST_F(ScriptElementLoadCommandsTest, LoadImpulseReportsAFoundFileAndKeepsTheResponseWhenNoneIsFound)
{
    // The convolver is not added to the program: this local pointer is its owner, and the script's
    // global is only weak, so it must live until the last command has settled.
    auto convolver = std::make_shared<Convolver>(String("Convolver"));
    SetGlobal("convolver", *convolver);
    Expect("convolver:loadImpulse(" + Quoted(commands.PathOf("a.wav")) + ")", true);
    EXPECT_EQ(convolver->GetSamplePath().ToStdString(), commands.PathOf("a.wav"));
    Expect("convolver:loadImpulse('missing.wav')", false);
    // An empty path is a failure here and leaves the response alone, whereas loadSample takes it
    // as a request to drop the sample.
    Expect("convolver:loadImpulse('')", false);
    Expect("convolver:loadImpulse('*')", false);
    EXPECT_EQ(convolver->GetSamplePath().ToStdString(), commands.PathOf("a.wav"));
    // Found beside the script.
    commands.rig.script->SetProperty(String("ScriptPath"), ElementProperty(String(commands.PathOf("s.lua").c_str()), true));
    // The free function takes the element as its first argument, and the bare name resolves
    // through the script path set just above.
    Expect("loadImpulse(convolver, 'a.wav')", true);
}

TEST_F(ScriptElementLoadCommandsTest, ElementsOfOtherKindsAreRefused)
{
    // Two rows take the method from the player and call it with nil, which must give the same
    // message as an element of the wrong kind.
    const struct
    {
        const char* chunk;
        const char* error;
    } cases[] = {
        {"script:loadSample('a.wav')", "this element can't load a sample"},
        {"noise:loadSample('a.wav')", "this element can't load a sample"},
        {"local f = player.loadSample; f(nil, 'a.wav')", "this element can't load a sample"},
        {"player:loadImpulse('a.wav')", "this element can't load an Impulse response"},
        {"local f = player.loadImpulse; f(nil, 'a.wav')", "this element can't load an Impulse response"},
        {"script:setPlaybackOptions(0, 0, 0, 0, 0, true)", "this element can't set playback options"},
    };
    // The second Run is evaluated only when the expectation fails, to put the actual error into
    // the report.
    for (const auto& c : cases)
        EXPECT_NE(commands.Run(c.chunk).find(c.error), std::string::npos) << c.chunk << ": " << commands.Run(c.chunk);
}
} // namespace
} // namespace vyr::test::script
