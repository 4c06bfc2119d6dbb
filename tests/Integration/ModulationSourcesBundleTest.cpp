// Modulation sources heard through the built bundle: the demo state's white noise, its "Amp. Env" made
// deaf to velocity and held at full level, with a source on the keygroup's Gain, the engine following the
// host's tempo. The level of 5 ms windows shows what the source does.
#include "BundleTestSupport.h"
#include "HostRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
namespace
{
// 5 ms windows.
constexpr int kWindow = 240;

/** Replaces the first `from` after `after` by `to`. */
void Replace(std::string& xml, const std::string& after, const std::string& from, const std::string& to)
{
    const std::size_t place = xml.find(from, xml.find(after));
    ASSERT_NE(place, std::string::npos) << from;
    xml.replace(place, from.size(), to);
}

/** The demo state, synced to the host, with `connection` and `source` added to the keygroup. */
std::vector<std::uint8_t> StateWith(const std::string& connection, const std::string& source)
{
    std::ifstream file(VYR_DEMO_STATE, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Replace(xml, "<Engine", "SyncToHost=\"0\"", "SyncToHost=\"1\"");
    Replace(xml, "<DAHDSR", "VelocityAmount=\"0.82999998\"", "VelocityAmount=\"0\"");
    Replace(xml, "<DAHDSR", "SustainLevel=\"0.40000001\"", "SustainLevel=\"1\"");
    Replace(xml, "<NoiseOscillator", "NoiseType=\"0\"", "NoiseType=\"6\""); // white
    Replace(xml, "<Connections>", "<SignalConnection", connection + "<SignalConnection");
    Replace(xml, "<ControlSignalSources>", "<DAHDSR", source + "<DAHDSR");
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
}

std::string GainConnection(const std::string& source)
{
    return "<SignalConnection Name=\"GainMod\" Bypass=\"0\" Source=\"" + source +
           "\" Ratio=\"1\" Mapper=\"\" Inverted=\"0\" Offset=\"0\" Mode=\"Modulation\" "
           "Destination=\"Gain\"/>";
}

class ModulationSourcesBundleTest : public BundleTest
{
  protected:
    void Start(const std::vector<std::uint8_t>& state)
    {
        instance = MakeInstance();
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->LoadState(state));
        std::string error;
        ASSERT_TRUE(instance->Prepare(kSampleRate, kTenMsBlockSize, true, false, error)) << error;
    }

    /** The RMS of each 5 ms window of the main output's left channel over `blocks` blocks. */
    std::vector<double> Levels(int blocks, const std::vector<MidiMessage>& first = {}, double tempo = 120.0)
    {
        Transport transport;
        transport.tempo = tempo;
        std::vector<double> levels;
        for (int b = 0; b < blocks; ++b)
        {
            EXPECT_TRUE(
                instance->Process(kTenMsBlockSize, b == 0 ? first : std::vector<MidiMessage>{}, transport));
            const float* samples = instance->GetOutput(0, 0);
            for (int w = 0; w < kTenMsBlockSize; w += kWindow)
            {
                double sum = 0.0;
                for (int i = 0; i < kWindow; ++i)
                    sum += static_cast<double>(samples[w + i]) * samples[w + i];
                levels.push_back(std::sqrt(sum / kWindow));
            }
        }
        return levels;
    }

    /** The main output's left channel over `blocks` blocks. */
    std::vector<float> Samples(int blocks, const std::vector<MidiMessage>& first = {}, double tempo = 120.0)
    {
        Transport transport;
        transport.tempo = tempo;
        std::vector<float> samples;
        for (int b = 0; b < blocks; ++b)
        {
            EXPECT_TRUE(
                instance->Process(kBlockSize, b == 0 ? first : std::vector<MidiMessage>{}, transport));
            const float* out = instance->GetOutput(0, 0);
            samples.insert(samples.end(), out, out + kBlockSize);
        }
        return samples;
    }

    std::unique_ptr<Vst3Instance> instance;
};

/** The RMS of samples [from, to). */
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

/** Seconds between rising passes through the middle of the level's range (with a band against noise). */
double PeriodSeconds(const std::vector<double>& levels)
{
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    const double middle = 0.5 * (*low + *high);
    const double band = 0.2 * (*high - *low);
    std::vector<double> ups;
    bool below = false;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        if (levels[i] < middle - band)
            below = true;
        else if (below && levels[i] >= middle + band)
        {
            below = false;
            ups.push_back(static_cast<double>(i));
        }
    }
    if (ups.size() < 3)
        return 0.0;
    return (ups.back() - ups.front()) / static_cast<double>(ups.size() - 1) * kWindow / kSampleRate;
}

const MidiMessage kLoudNoteOn{0, 0x90, 60, 127};
/** Key 60 at velocity 100, 100 samples into the block. */
const MidiMessage kModulatedNoteOn{100, 0x90, 60, 100};
} // namespace

TEST_F(ModulationSourcesBundleTest, ASyncedLfoOnGainSwingsOncePerBeatOfTheHostTempo)
{
    const std::string lfo = "<LFO Name=\"LFO 1\" Bypass=\"0\" SyncToHost=\"1\" Bipolar=\"0\" Freq=\"1\" "
                            "WaveFormType=\"0\" Retrigger=\"1\" Depth=\"1\"/>";
    for (const double tempo : {90.0, 150.0})
    {
        SCOPED_TRACE(tempo);
        Start(StateWith(GainConnection("LFO 1"), lfo));
        // 12 beats of the note held.
        const int blocks = static_cast<int>(12.0 * 60.0 / tempo * kSampleRate / kTenMsBlockSize);
        std::vector<double> levels = Levels(blocks, {kLoudNoteOn}, tempo);
        levels.erase(levels.begin(), levels.begin() + 10); // the attack
        const double expected = 60.0 / tempo;
        EXPECT_NEAR(PeriodSeconds(levels), expected, expected * 0.01);
    }
}

TEST_F(ModulationSourcesBundleTest, UnipolarRandomGivesEightNotesEightLevelsNoneLouder)
{
    const auto noteLevel = [&](bool withRandom)
    {
        std::vector<double> all = Levels(20, {kLoudNoteOn});
        Levels(1, {MidiMessage{0, 0x80, 60, 0}});
        Levels(100);
        double sum = 0.0;
        for (std::size_t i = 10; i < all.size(); ++i)
            sum += all[i];
        (void)withRandom;
        return sum / static_cast<double>(all.size() - 10);
    };
    Start(StateWith("", ""));
    const double full = noteLevel(false);
    ASSERT_GT(full, 0.0);

    Start(StateWith(GainConnection("@UnipolarRandom"), ""));
    std::vector<double> levels;
    for (int note = 0; note < 8; ++note)
    {
        levels.push_back(noteLevel(true));
        EXPECT_LE(levels.back(), full * 1.1) << note;
    }
    // Each note draws its own level. Near levels are legitimate (a test of distinct rounded levels failed about
    // one run in twenty), so the eight must spread: eight uniform draws all within 15 % of the range is a
    // chance of about 1 in 70,000.
    const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_GT(*loudest - *quietest, 0.15 * full);
}

TEST_F(ModulationSourcesBundleTest, VelocityOnGainHalvesTheLevelOfHalfVelocity)
{
    Start(StateWith(GainConnection("@VoiceParam Velocity"), ""));
    const auto levelOf = [&](int velocity)
    {
        std::vector<double> all = Levels(40, {MidiMessage{0, 0x90, 60, static_cast<std::uint8_t>(velocity)}});
        Levels(1, {MidiMessage{0, 0x80, 60, 0}});
        Levels(100);
        double sum = 0.0;
        for (std::size_t i = 10; i < all.size(); ++i)
            sum += all[i];
        return sum / static_cast<double>(all.size() - 10);
    };
    const double loud = levelOf(127);
    ASSERT_GT(loud, 0.0);
    EXPECT_NEAR(levelOf(64) / loud, 0.5, 0.03);
}

/** A format-0 file at 480 ticks per quarter note (a quarter note lasts 0.5 s at 120): volume full, middle C,
    volume to 0 after one second and back to full after two, the note held for three. */
std::vector<std::uint8_t> VolumeStepsMidi()
{
    const std::vector<std::uint8_t> track = {
        0x00, 0xB0, 0x07, 0x7F, 0x00, 0x90, 0x3C, 0x7F,
        0x87, 0x40, 0xB0, 0x07, 0x00, // 960 ticks: 1 s
        0x87, 0x40, 0xB0, 0x07, 0x7F, // 1 s more
        0x87, 0x40, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k',
                                      0, 0, 0, static_cast<std::uint8_t>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

TEST_F(ModulationSourcesBundleTest, AVolumeControllerFromAMidiFileStepsTheLevelWithAGlide)
{
    const std::string path = ::testing::TempDir() + "volume-steps.mid";
    {
        const std::vector<std::uint8_t> bytes = VolumeStepsMidi();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    RenderOptions options;
    options.sampleRate = kSampleRate;
    options.blockSize = kTenMsBlockSize;
    std::vector<TimedMidi> events;
    std::string error;
    ASSERT_TRUE(ReadMidiFile(path, options, events, error)) << error;
    std::remove(path.c_str());

    Start(StateWith(GainConnection("@MIDI CC 7"), ""));
    std::vector<double> levels;
    std::size_t next = 0;
    const int blocks = static_cast<int>(2.8 * kSampleRate / kTenMsBlockSize);
    for (int b = 0; b < blocks; ++b)
    {
        const std::int64_t start = static_cast<std::int64_t>(b) * kTenMsBlockSize;
        std::vector<MidiMessage> messages;
        for (; next < events.size() && events[next].sample < start + kTenMsBlockSize; ++next)
        {
            MidiMessage message = events[next].message;
            message.offset = static_cast<int>(events[next].sample - start);
            messages.push_back(message);
        }
        const std::vector<double> block = Levels(1, messages);
        levels.insert(levels.end(), block.begin(), block.end());
    }
    // Windows of 5 ms: the step down lands at window 200, the step up at window 400.
    double full = 0.0;
    for (int w = 150; w < 200; ++w)
        full += levels[static_cast<std::size_t>(w)] / 50.0;
    ASSERT_GT(full, 0.01);
    EXPECT_GT(levels[200], 0.4 * full) << "the first 5 ms after the step still sound: a glide, not a jump";
    EXPECT_LT(levels[210], 0.1 * full) << "50 ms later the volume is down";
    EXPECT_LT(levels[390], 1e-3 * full) << "silent at CC 7 = 0";
    EXPECT_LT(levels[400], 0.6 * full) << "the way up glides too";
    double back = 0.0;
    for (int w = 500; w < 550; ++w)
        back += levels[static_cast<std::size_t>(w)] / 50.0;
    EXPECT_NEAR(back, full, 0.1 * full);
}
} // namespace vyr::host

namespace vyr::host
{
namespace
{
TEST_F(ModulationSourcesBundleTest, ADefaultStepEnvelopeOnGainPlaysItsSixteenthsOnTheHostsGrid)
{
    const bool loud[16] = {true, false, false, false, true,  false, false, false,
                           true, false, true,  false, true,  false, false, false};
    for (const double tempo : {120.0, 90.0})
    {
        SCOPED_TRACE(tempo);
        // A new step envelope as saved: synced, a sixteenth a step, the default levels.
        Start(StateWith(GainConnection("Steps"), "<StepEnvelope Name=\"Steps\" SyncToHost=\"1\" Freq=\"0.25\"/>"));
        const double sixteenth = 0.25 * 60.0 / tempo * kSampleRate;
        // Two bars of the note held from the song's start.
        const int blocks = static_cast<int>(32.0 * sixteenth / kBlockSize) + 1;
        const std::vector<float> samples = Samples(blocks, {kModulatedNoteOn}, tempo);
        for (int k = 1; k < 32; ++k)
        {
            // Each sixteenth's middle, and the frames 32 to 96 either side of its start.
            const auto start = static_cast<std::size_t>(std::llround(k * sixteenth));
            const auto middle = static_cast<std::size_t>(std::llround((k + 0.5) * sixteenth));
            const double inside = Rms(samples, middle - 256, middle + 256);
            const double before = Rms(samples, start - 96, start - 32);
            const double after = Rms(samples, start + 32, start + 96);
            if (loud[k % 16])
            {
                EXPECT_GT(inside, 0.05) << "sixteenth " << k;
                EXPECT_GT(after, 0.05) << "sixteenth " << k << " starts on the grid";
            }
            else
            {
                EXPECT_LT(inside, 1e-3) << "sixteenth " << k;
            }
            if (!loud[(k + 15) % 16])
            {
                EXPECT_LT(before, 1e-3) << "sixteenth " << k - 1 << " is silent up to the grid";
            }
        }
    }
}

TEST_F(ModulationSourcesBundleTest, AnAnalogADSRAsAmplitudeEnvelopeReleasesIntoSilence)
{
    std::vector<std::uint8_t> state =
        StateWith("", "<AnalogADSR Name=\"Amp. Env\" AttackTime=\"0.005\" DecayTime=\"0.05\" "
                      "SustainLevel=\"0.5\" ReleaseTime=\"0.05\"/>");
    std::string xml(state.begin(), state.end());
    // The demo's own envelope steps aside: "AmpEnvMod" finds the analog one by the name.
    Replace(xml, "<DAHDSR", "Name=\"Amp. Env\"", "Name=\"Old Env\"");
    Start(std::vector<std::uint8_t>(xml.begin(), xml.end()));
    for (double level : Levels(10))
        EXPECT_EQ(level, 0.0) << "silence before the note";
    const std::vector<double> held = Levels(100, {kModulatedNoteOn});
    EXPECT_GT(held[1], 0.0);
    const double sustain = held.back();
    EXPECT_GT(sustain, 0.0);
    const std::vector<double> released = Levels(200, {MidiMessage{0, 0x80, 60, 0}});
    EXPECT_LT(released[20], sustain * 0.7) << "the release falls";
    for (std::size_t i = released.size() - 20; i < released.size(); ++i)
        EXPECT_EQ(released[i], 0.0) << "then silence";
}
} // namespace
} // namespace vyr::host
