// The phrase track and the song manager through the built bundle at 120 bpm and 48 kHz (a beat is 24,000
// samples), the demo program with one keygroup per key on its own output: a phrase of three notes heard on
// its beats and again a loop later, and a song that plays scene A's phrase for four beats and scene B's for
// the next four.
#include "KeygroupPerKeyRender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
constexpr std::int64_t kPhraseBeat = 24000;
/** A millisecond. */
constexpr std::int64_t kTolerance = 48;

std::string PhraseXml(const std::vector<std::pair<int, double>>& notes, double length)
{
    std::string xml = "<Sequence name=\"\" length=\"" + std::to_string(length) + "\">";
    for (const auto& [key, at] : notes)
        xml += "<event type=\"Note\" position=\"" + std::to_string(at) + "\" note=\"" + std::to_string(key) +
               "\" length=\"0.5\" velocity=\"1\"/>";
    return xml + "</Sequence>";
}

class PhraseTrackEndToEndTest : public BundleTest
{
  protected:
    std::vector<KeySound> Render(const std::vector<int>& keys, const std::string& processors, std::int64_t length,
                                 const std::vector<TimedMidi>& midi = {})
    {
        std::unique_ptr<Vst3Instance> instance = MakeInstance();
        EXPECT_TRUE(instance->LoadState(KeygroupPerKeyState(keys, "0", processors)));
        return RenderKeySounds(*instance, keys, midi, 120.0, length);
    }
};

TEST_F(PhraseTrackEndToEndTest, APhraseSoundsOnItsBeatsAndAgainALoopLater)
{
    const std::string track = "<SequencerTrack Name=\"Phrases\" numPatterns=\"16\">" +
                              PhraseXml({{60, 0.0}, {64, 1.0}, {67, 2.0}}, 4.0) + "</SequencerTrack>";
    const auto sounds = Render({60, 64, 67}, track, 6 * kPhraseBeat + 1000);
    const std::vector<std::pair<std::int64_t, int>> expected = {{0, 60},         {kPhraseBeat, 64},     {2 * kPhraseBeat, 67},
                                                                {4 * kPhraseBeat, 60}, {5 * kPhraseBeat, 64}, {6 * kPhraseBeat, 67}};
    ASSERT_EQ(sounds.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(sounds[i].key, expected[i].second) << i;
        EXPECT_NEAR(sounds[i].start, expected[i].first, kTolerance) << i;
    }
    // The host's own note of half a beat, with the voice's release as it is, ends where the first note does.
    std::vector<TimedMidi> halfBeat(2);
    halfBeat[0].message.status = 0x90;
    halfBeat[0].message.data1 = 60;
    halfBeat[0].message.data2 = 127;
    halfBeat[1].sample = kPhraseBeat / 2;
    halfBeat[1].message.status = 0x80;
    halfBeat[1].message.data1 = 60;
    const auto played = Render({60}, "", kPhraseBeat);
    const auto reference = Render({60}, "", kPhraseBeat, halfBeat);
    ASSERT_TRUE(played.empty());
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_NEAR(sounds[0].end, reference[0].end, kTolerance) << "the first note lasts half a beat";
}

TEST_F(PhraseTrackEndToEndTest, ASongSwitchesTheTracksPhraseWithItsScenes)
{
    const std::string manager = "<SequenceableManager Name=\"Songs\" Mode=\"2\" numScenes=\"2\"><Scenes>"
                                "<Scene name=\"A\" note=\"1\"/><Scene name=\"B\" note=\"2\"/></Scenes>"
                                "<Song length=\"800\"><SongScene position=\"0\" length=\"4\" sceneId=\"0\"/>"
                                "<SongScene position=\"4\" length=\"4\" sceneId=\"1\"/></Song></SequenceableManager>";
    // Without saved entries, scene n plays the track's phrase n.
    const std::string track = "<SequencerTrack Name=\"Phrases\" SequenceableManagerPath=\"../Songs\" "
                              "numPatterns=\"16\">" +
                              PhraseXml({{60, 0.0}}, 1.0) + PhraseXml({{72, 0.0}}, 1.0) + "</SequencerTrack>";
    const auto sounds = Render({60, 72}, manager + track, 8 * kPhraseBeat);
    ASSERT_EQ(sounds.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(sounds[i].key, i < 4 ? 60 : 72) << i;
        EXPECT_NEAR(sounds[i].start, static_cast<std::int64_t>(i) * kPhraseBeat, kTolerance) << i;
    }
}
} // namespace
} // namespace vyr::host
