// Event processors through the headless host at 48 kHz and 120 beats per minute, on the demo state's first
// part with a release of 0: a looped MIDI phrase played by the host's transport (a MIDI file without notes),
// one keygroup per key on its own output; a micro-tuned key on a sine; and layer rules that move notes
// between layers on their own outputs (a cycle, and a legato transition).
#include "BundleTestSupport.h"
#include "CommandRun.h"
#include "DemoStates.h"
#include "HostOutputFiles.h"
#include "support/SignalMeasures.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
namespace fs = std::filesystem;

// The tolerance of the onset checks, in samples at 48 kHz. It is just under one tick of the MIDI
// files written here (50 samples), so it does not absorb a shift of a whole tick.
constexpr long kOneMillisecond = 48;

// The first stretch of `text` from `open` through `close`, both markers included. The search for
// `close` starts at `open`, so the stretch ends at the first `close` after it, even if elements of
// the same kind were nested. A missing marker fails the test and gives an empty string instead of
// letting `substr` throw.
std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    const std::size_t begin = text.find(open);
    const std::size_t end = text.find(close, begin);
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                   : text.substr(begin, end + close.size() - begin);
}

// Changes the first occurrence only. If `from` is absent, the test is marked as failed and `text`
// stays as it was, so the caller carries on with an unedited state.
void ReplaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
}

void SetAttribute(std::string& element, const std::string& name, const std::string& value)
{
    // The leading space makes the whole attribute name match: without it, "Name" would also be
    // found inside "DisplayName" or "OutputName".
    const std::size_t at = element.find(" " + name + "=\"");
    EXPECT_NE(at, std::string::npos) << name;
    if (at == std::string::npos)
        return;
    // The 3 covers the space, the equals sign and the opening quote. For "LowKey" the value starts
    // 6 + 3 = 9 characters after the match and runs to the next quote. `value` goes in as it is,
    // without XML escaping.
    const std::size_t start = at + name.size() + 3;
    element.replace(start, element.find('"', start) - start, value);
}

/** The first keygroup of the demo state, answering `low` to `high`, playing into `output` (empty: its
    layer's bus), named `name`. */
std::string KeygroupCopy(const std::string& xml, const std::string& name, int low, int high, const std::string& output)
{
    std::string keygroup = Between(xml, "<Keygroup ", "</Keygroup>");
    // Only the opening tag is edited. The attributes of nested elements, many of which may share
    // names such as "Name", stay out of reach of SetAttribute. The '>' itself remains at the start
    // of the part appended again below.
    const std::size_t headEnd = keygroup.find('>');
    std::string head = keygroup.substr(0, headEnd);
    SetAttribute(head, "Name", name);
    SetAttribute(head, "LowKey", std::to_string(low));
    SetAttribute(head, "HighKey", std::to_string(high));
    SetAttribute(head, "OutputName", output);
    return head + keygroup.substr(headEnd);
}

/** The state with the demo keygroup replaced by `keygroups`. */
std::string WithKeygroups(std::string xml, const std::string& keygroups)
{
    // `Between` returns a copy of the old keygroup, so the text searched for does not change while
    // `xml` is being edited.
    ReplaceFirst(xml, Between(xml, "<Keygroup ", "</Keygroup>"), keygroups);
    return xml;
}

/** The state with `processors` in the first program's event chain. */
std::string WithProgramProcessors(std::string xml, const std::string& processors)
{
    // The search for the layers starts at the program, so a "<Layers>" earlier in the state is not
    // taken. Without a program the second search starts at `npos` and finds nothing either, so one
    // check covers both cases.
    const std::size_t program = xml.find("<Program ");
    const std::size_t layers = xml.find("<Layers>", program);
    EXPECT_NE(layers, std::string::npos);
    if (layers != std::string::npos)
        xml.insert(layers, "<EventProcessors>" + processors + "</EventProcessors>");
    return xml;
}

/** A second layer, a copy of the first named `name` playing into `output`. */
std::string WithSecondLayer(std::string xml, const std::string& name, const std::string& output)
{
    // The space in "<Layer " keeps the enclosing "<Layers>" tag from matching.
    std::string layer = Between(xml, "<Layer ", "</Layer>");
    std::string copy = layer;
    const std::size_t headEnd = copy.find('>');
    // As in KeygroupCopy, only the opening tag changes. The copied keygroups keep their own
    // attributes, including their output, so it is the layer's output that separates the two
    // layers.
    std::string head = copy.substr(0, headEnd);
    SetAttribute(head, "Name", name);
    SetAttribute(head, "DisplayName", name);
    SetAttribute(head, "OutputName", output);
    copy = head + copy.substr(headEnd);
    // The original layer is written back with the copy directly behind it, so the first layer
    // stays first.
    ReplaceFirst(xml, layer, layer + copy);
    return xml;
}

// Each test edits the demo state as text, writes it and a MIDI file into a folder of its own, runs
// the headless host as a command and measures the audio files it leaves. `MidiFile` has to come
// before `Render`, which takes its path, and `OutputNamed` then picks a channel from the result.
class EventProcessorsHostRenderTest : public ::testing::Test
{
  protected:
    EventProcessorsHostRenderTest()
        : folder(fs::temp_directory_path() / ("vyr-processors-render-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        // The process id and the test's name in the path keep tests that run at the same time out
        // of each other's files.
        fs::create_directories(folder);
    }
    ~EventProcessorsHostRenderTest() override
    {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    /** (time in samples, key, length in samples) notes on channel 1, as a MIDI file at 480 ticks a quarter
        (120 bpm: 50 samples a tick at 48 kHz). */
    fs::path MidiFile(const std::vector<std::array<long, 3>>& notes)
    {
        // Events are kept as absolute ticks and turned into deltas after sorting. The division by
        // 50 drops remainders, so times and lengths should be multiples of 50 samples to land
        // exactly.
        std::vector<std::pair<long, std::array<unsigned char, 3>>> events;
        for (const auto& [time, key, length] : notes)
        {
            events.push_back({time / 50, {0x90, static_cast<unsigned char>(key), 100}});
            events.push_back({(time + length) / 50, {0x80, static_cast<unsigned char>(key), 0}});
        }
        // Overlapping notes need the sort: 60 held over ticks 0 to 600 and 62 over 480 to 720 must
        // come out as 0, 480, 600, 720. Being stable, it leaves events on the same tick in the
        // order they were added, so an earlier listed note's end precedes the start of the next.
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<unsigned char> track;
        long now = 0;
        for (const auto& [tick, bytes] : events)
        {
            long delta = tick - now;
            now = tick;
            unsigned char buffer[4];
            int count = 0;
            // A delta is stored as a MIDI variable-length number: groups of seven bits, highest
            // first, with the top bit set on all but the last byte. The loop collects them lowest
            // first and the one below writes them in reverse. A delta of 480 gives 0x60, then
            // 0x83, and is written as 83 60. Four bytes hold deltas below 2^28 ticks.
            buffer[count++] = static_cast<unsigned char>(delta & 0x7F);
            while ((delta >>= 7) > 0)
                buffer[count++] = static_cast<unsigned char>(0x80 | (delta & 0x7F));
            while (count > 0)
                track.push_back(buffer[--count]);
            track.insert(track.end(), bytes.begin(), bytes.end());
        }
        // The end-of-track event. With no notes it is the whole track, which still makes a valid
        // file.
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        // Format 0 with one track; 0x01E0 is the 480 ticks a quarter. The file sets no tempo, so
        // `Render` passes 120 to the host.
        std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
        // Taken after the end-of-track event is added, because the chunk's length counts it too.
        // MIDI stores it with the highest byte first.
        const auto size = static_cast<std::uint32_t>(track.size());
        file.insert(file.end(), {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                                 static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)});
        file.insert(file.end(), track.begin(), track.end());
        const fs::path path = folder / "in.mid";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the host opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
        return path;
    }

    /** Every output's first channel, by file name ("01-Main_Out.wav" ...). */
    std::map<std::string, std::vector<float>> Render(const std::string& state, const fs::path& midi, double tail)
    {
        const fs::path statePath = folder / "state.xml";
        std::ofstream(statePath, std::ios::binary) << state;
        const fs::path output = folder / "out";
        // Clears the files of an earlier render, which would otherwise be read as outputs of this
        // one.
        fs::remove_all(output);
        const CommandRun run = RunCommand({VYR_HEADLESS_HOST, "render", VYR_PLUGIN_BUNDLE, midi.string(), output.string(),
                                           "--sample-rate", "48000", "--tempo", "120", "--tail", std::to_string(tail),
                                           "--all-outputs", "--state-in", statePath.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::map<std::string, std::vector<float>> channels;
        // If the host made no folder, the error code turns the loop into an empty one, and the
        // missing output is reported by `OutputNamed` instead of an exception.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(output, ignored))
            channels[entry.path().filename().string()] = ReadLeftChannel(entry.path());
        return channels;
    }

    /** The channel of the output whose file name holds `name` ("Main_Out", "Out_2"). */
    static std::vector<float> OutputNamed(const std::map<std::string, std::vector<float>>& outputs, const std::string& name)
    {
        // This is a substring match in file name order: "Out_2" would also fit a name holding
        // "Out_20", and the first match wins.
        for (const auto& [file, left] : outputs)
            if (file.find(name) != std::string::npos)
                return left;
        ADD_FAILURE() << "no output " << name;
        return {};
    }

    fs::path folder;
};

TEST_F(EventProcessorsHostRenderTest, ALoopedPhraseSoundsOnEveryKeysOwnOutputWithTheTransport)
{
    // Keys 60, 64 and 67 at beats 0, 1 and 2 of a four-beat loop, each key's keygroup on an output of its own.
    std::string xml = DemoStateWithoutRelease();
    xml = WithKeygroups(xml, KeygroupCopy(xml, "Keygroup 60", 60, 60, "$Engine/Out 2") +
                                 KeygroupCopy(xml, "Keygroup 64", 64, 64, "$Engine/Out 3") +
                                 KeygroupCopy(xml, "Keygroup 67", 67, 67, "$Engine/Out 4"));
    std::string phrase = "<MidiPlayer Name=\"MidiPlayer\" Bypass=\"0\" AutoPlay=\"1\" Loop=\"1\"><Sequence Length=\"4\">";
    for (const auto& [beat, key] : std::vector<std::pair<int, int>>{{0, 60}, {1, 64}, {2, 67}})
        phrase += "<Event Time=\"" + std::to_string(beat) + "\" Channel=\"0\" Type=\"0\" Note=\"" + std::to_string(key) +
                  "\" Velocity=\"100\" Length=\"0.25\"/>";
    xml = WithProgramProcessors(xml, phrase + "</Sequence></MidiPlayer>");
    const auto outputs = Render(xml, MidiFile({}), 3.5);

    // At 120 beats per minute a beat is 24000 samples and the loop 96000. The 3.5 s tail is 168000
    // samples, enough for the second round's last onset at 144000 but not for a third round at
    // 192000, hence two onsets per key.
    const std::vector<std::pair<std::string, long>> keys{{"Out_2", 0}, {"Out_3", 24000}, {"Out_4", 48000}};
    for (const auto& [name, first] : keys)
    {
        SCOPED_TRACE(name);
        const std::vector<long> onsets = OnsetsAfterSilence(OutputNamed(outputs, name), 1000);
        ASSERT_EQ(onsets.size(), 2u);
        EXPECT_NEAR(static_cast<double>(onsets[0]), static_cast<double>(first), kOneMillisecond);
        EXPECT_NEAR(static_cast<double>(onsets[1]), static_cast<double>(first + 96000), kOneMillisecond);
    }
    EXPECT_TRUE(OnsetsAfterSilence(OutputNamed(outputs, "Main_Out"), 1000).empty()) << "every key plays on its own output";
}

TEST_F(EventProcessorsHostRenderTest, AMicroTunedKeySoundsFiftyCentsSharpAndAMarkedKeyIsSilent)
{
    // One entry per key in cents, 100 times the key number except for key 60, raised by 50, and
    // key 62, marked "x".
    std::string tuning;
    for (int key = 0; key < 128; ++key)
        tuning += (key == 0 ? "" : " ") + (key == 60 ? std::string("6050") : key == 62 ? std::string("x")
                                                                                        : std::to_string(100 * key));
    std::string xml = DemoStateWithoutRelease();
    // The noise source has no pitch to measure, so a steady tone takes its place.
    ReplaceFirst(xml, Between(xml, "<NoiseOscillator ", "/>"),
                 "<FmOscillator Name=\"FM\" Gain=\"1\" BaseNote=\"60\" NoteTracking=\"1\" FmOscillatorVersion=\"1\" "
                 "Topology=\"10\" LevelA=\"1\" LevelB=\"0\" LevelC=\"0\" LevelD=\"0\"/>");
    xml = WithProgramProcessors(xml, "<MicroTuner Name=\"MicroTuner\" Bypass=\"0\" Tuning=\"" + tuning + "\"/>");
    const auto outputs = Render(xml, MidiFile({{0, 60, 48000}, {72000, 62, 24000}}), 0.2);

    const std::vector<float> main = OutputNamed(outputs, "Main_Out");
    // This is 440 * 2^(-8.5 / 12), about 269.3 Hz. An untuned key 60 would sound at 261.6 Hz, far
    // outside the tolerance of 0.5 Hz.
    const double expected = 440.0 * std::exp2((60.5 - 69.0) / 12.0);
    EXPECT_NEAR(vyr::test::ZeroCrossingHertz(main, 4800, 43200 - 4800, 48000.0).value_or(0.0), expected, 0.5) << "key 60 at 6050 cents";
    float loudest = 0.0f;
    for (std::size_t i = 72000; i < std::min<std::size_t>(main.size(), 96000); ++i)
        loudest = std::max(loudest, std::abs(main[i]));
    // Exact zero can be asked for because key 60 ended at sample 48000 and the state has no
    // release, so nothing else sounds from 72000 on.
    EXPECT_EQ(loudest, 0.0f) << "key 62 is marked silent";
}

TEST_F(EventProcessorsHostRenderTest, ACycleMovesRepeatedNotesBetweenTwoLayersOnTheirOutputs)
{
    // Each note-on moves the selection on after itself: with two layers the notes play on the first, the
    // first, the second, the first.
    std::string xml = WithSecondLayer(DemoStateWithoutRelease(), "Layer 2", "$Engine/Out 2");
    xml = WithProgramProcessors(xml, "<Dimension Name=\"Layer Rules\"><DimensionNode Type=\"7\"><Children>"
                                     "<DimensionNode><Targets><Target Name=\"Layer 1\"/></Targets></DimensionNode>"
                                     "<DimensionNode><Targets><Target Name=\"Layer 2\"/></Targets></DimensionNode>"
                                     "</Children></DimensionNode></Dimension>");
    // Each note lasts 6000 samples and the next starts 12000 after it, so silence separates them
    // and repeated notes on one output count as separate onsets.
    const auto outputs =
        Render(xml, MidiFile({{0, 60, 6000}, {12000, 60, 6000}, {24000, 60, 6000}, {36000, 60, 6000}}), 0.2);
    // A failed ASSERT leaves only this lambda, not the test, so the second output is still checked
    // after a mismatch on the first. The size check comes first because the loop indexes both
    // lists.
    const auto near = [](const std::vector<long>& got, const std::vector<long>& want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(static_cast<double>(got[i]), static_cast<double>(want[i]), kOneMillisecond) << i;
    };
    // The two lists together hold each of the four notes once, so a note sounding on both layers
    // or on neither would fail.
    near(OnsetsAfterSilence(OutputNamed(outputs, "Main_Out"), 1000), {0, 12000, 36000});
    near(OnsetsAfterSilence(OutputNamed(outputs, "Out_2"), 1000), {24000});
}

TEST_F(EventProcessorsHostRenderTest, ALegatoIntervalSoundsOnlyOnTheTransitionLayersOutput)
{
    // Key 60, then 62 while 60 is held: the rise of two semitones plays the transition layer, on Out 2.
    std::string xml = WithSecondLayer(DemoStateWithoutRelease(), "Layer 2", "$Engine/Out 2");
    xml = WithProgramProcessors(xml, "<Dimension Name=\"Layer Rules\"><DimensionNode Type=\"9\"><Children>"
                                     "<DimensionNode Level=\"0\"><Targets><Target Name=\"Layer 1\"/></Targets>"
                                     "</DimensionNode><DimensionNode Level=\"2\"><Targets><Target Name=\"Layer 2\"/>"
                                     "</Targets></DimensionNode></Children></DimensionNode></Dimension>");
    // Key 60 lasts until 30000 and key 62 starts at 24000, so they overlap by 6000 samples; that
    // overlap is what makes the step from 60 to 62 a legato one.
    const auto outputs = Render(xml, MidiFile({{0, 60, 30000}, {24000, 62, 12000}}), 0.2);
    const std::vector<long> transition = OnsetsAfterSilence(OutputNamed(outputs, "Out_2"), 1000);
    ASSERT_EQ(transition.size(), 1u);
    EXPECT_NEAR(static_cast<double>(transition[0]), 24000.0, kOneMillisecond);
    const std::vector<long> sustain = OnsetsAfterSilence(OutputNamed(outputs, "Main_Out"), 1000);
    ASSERT_EQ(sustain.size(), 1u) << "the interval does not sound on the sustain layer";
    EXPECT_NEAR(static_cast<double>(sustain[0]), 0.0, kOneMillisecond);
}
} // namespace
} // namespace vyr::host
