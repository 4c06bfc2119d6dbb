// Harmonic Resonators: "Width" touches a stereo output only (a mono output, or one of three or more channels,
// renders as at Width 1, and Width 1 leaves a stereo pair as it is); and its noise: instances left unseeded
// sound different, equal seeds repeat, and each voice of one element has noise of its own.

#include "OscillatorTestSupport.h"
#include "SamplePlayerTestSupport.h"

#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"
#include "Vyr/Oscillators/InstrumentTestSupport.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using WidthResonators = HarmonicResonatorsOscillator;

const WidthResonators::ParameterIds& WidthResonatorIds()
{
    RegisterOscillatorElementTypes();
    return WidthResonators::GetParameterIds();
}

/** A stereo texture of two different tones (left 440 Hz, right 660 Hz and quieter), 48 kHz. */
std::string WriteWidthTexture(const test::sampler::SamplerFiles& files)
{
    std::vector<std::int16_t> values;
    for (int f = 0; f < 48000; ++f)
        values.insert(values.end(), {static_cast<std::int16_t>(16000.0 * std::sin(2.0 * M_PI * 440.0 * f / 48000.0)),
                                     static_cast<std::int16_t>(9000.0 * std::sin(2.0 * M_PI * 660.0 * f / 48000.0))});
    const std::string path = files.File("width-texture.wav");
    test::sampler::WriteSamplerWav(path, 2, 48000, values);
    return path;
}

/** Two bands on, ringing, noise, tilt and an attack: everything a voice does before the width. */
WidthResonators* MakeWidthResonators(const std::string& texture, float width)
{
    const WidthResonators::ParameterIds& id = WidthResonatorIds();
    auto* resonators = new WidthResonators();
    resonators->SetRandomState(21);
    resonators->SetSamplePath(Path(String(texture.c_str())), 0);
    resonators->SetParameter(id.transientOnOff, false);
    resonators->SetParameter(id.randomStartDepth, 0.0f);
    resonators->SetParameter(id.bands[1][WidthResonators::BandEnable], true);
    resonators->SetParameter(id.bands[1][WidthResonators::BandCoarse], std::int32_t{7});
    resonators->SetParameter(id.mix, 0.6f);
    resonators->SetParameter(id.tilt, 3.0f);
    resonators->SetParameter(id.attackTime, 0.005f);
    resonators->SetParameter(id.width, width);
    return resonators;
}

/** Every channel of one voice of note 60 on a bus of `layout`, 4800 frames in blocks of 128. */
std::vector<std::vector<float>> PlayWidthVoice(const std::string& texture, float width, ChannelLayout layout)
{
    test::OscillatorHarness harness(MakeWidthResonators(texture, width), layout);
    return harness.Collect(harness.StartVoice(60), 4800);
}

bool SameWidthBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); });
}

TEST(HarmonicResonatorsWidth, OnlyAStereoOutputIsWidened)
{
    test::sampler::SamplerFiles files;
    const std::string texture = WriteWidthTexture(files);
    struct Case
    {
        const char* name;
        ChannelLayout layout;
    };
    const Case cases[] = {{"mono", ChannelLayout::Mono},
                          {"stereo", ChannelLayout::Stereo},
                          {"three channels", ChannelLayout::Lrc},
                          {"four channels", ChannelLayout::Quad}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<float>> plain = PlayWidthVoice(texture, 1.0f, c.layout);
        float loudest = 0.0f;
        for (const float v : plain[0])
            loudest = std::max(loudest, std::abs(v));
        ASSERT_GT(loudest, 0.01f);
        for (const float width : {0.0f, 0.5f, 2.0f})
        {
            SCOPED_TRACE(width);
            const std::vector<std::vector<float>> widened = PlayWidthVoice(texture, width, c.layout);
            ASSERT_EQ(widened.size(), plain.size());
            if (c.layout != ChannelLayout::Stereo)
            {
                // No width processing: every channel as at Width 1, bit for bit.
                for (std::size_t channel = 0; channel < plain.size(); ++channel)
                    EXPECT_TRUE(SameWidthBits(widened[channel], plain[channel])) << "channel " << channel;
                continue;
            }
            // A stereo pair: d = (L - R) x width, L' = (L + R + d) / 2, R' = (L + R - d) / 2.
            float worst = 0.0f;
            for (std::size_t n = 0; n < plain[0].size(); ++n)
            {
                const float left = plain[0][n];
                const float right = plain[1][n];
                const float d = (left - right) * width;
                worst = std::max({worst, std::abs(widened[0][n] - (left + right + d) * 0.5f),
                                  std::abs(widened[1][n] - (left + right - d) * 0.5f)});
            }
            EXPECT_LE(worst, 1e-6f * loudest);
            EXPECT_FALSE(SameWidthBits(widened[0], plain[0]));
        }
    }
}

TEST(HarmonicResonatorsWidth, WidthOneLeavesEachStereoChannelAsRendered)
{
    // Width 1 is no processing, not the sum and difference put back together: the left channel does not
    // depend on the right one by a single bit, whatever the right holds.
    test::sampler::SamplerFiles files;
    const std::string texture = WriteWidthTexture(files);
    std::vector<std::int16_t> other;
    for (int f = 0; f < 48000; ++f)
        other.insert(other.end(), {static_cast<std::int16_t>(16000.0 * std::sin(2.0 * M_PI * 440.0 * f / 48000.0)),
                                   static_cast<std::int16_t>(-12000.0 * std::sin(2.0 * M_PI * 97.0 * f / 48000.0))});
    const std::string otherTexture = files.File("width-other.wav");
    test::sampler::WriteSamplerWav(otherTexture, 2, 48000, other);
    for (const float width : {1.0f, 0.7f})
    {
        const std::vector<float> left = PlayWidthVoice(texture, width, ChannelLayout::Stereo)[0];
        const std::vector<float> otherLeft = PlayWidthVoice(otherTexture, width, ChannelLayout::Stereo)[0];
        EXPECT_EQ(SameWidthBits(left, otherLeft), width == 1.0f) << width;
    }
}

// ---- Noise seeds ------------------------------------------------------------------------------------------------

/** Noise into the bands over a texture that starts at its first frame: the noise is all that is random. */
struct NoiseSeedRig
{
    NoiseSeedRig(const std::string& texture, bool noise, const std::uint64_t* seed)
    {
        const WidthResonators::ParameterIds& id = WidthResonatorIds();
        auto made = std::make_shared<WidthResonators>();
        if (seed != nullptr)
            made->SetRandomState(*seed);
        made->SetSamplePath(Path(String(texture.c_str())), 0);
        made->SetParameter(id.transientOnOff, false);
        made->SetParameter(id.randomStartDepth, 0.0f);
        made->SetParameter(id.noiseOnOff, noise);
        made->SetParameter(id.mix, 0.5f);
        rig.keygroup->AddOscillator(made);
    }
    std::vector<float> Hold()
    {
        rig.Block({test::instrument::KeyDown(60)});
        rig.Run(0.05);
        return rig.out;
    }
    test::instrument::Instrument rig;
};

TEST(HarmonicResonatorsNoiseSeeds, UnseededInstancesDifferAndSeedsRepeat)
{
    test::sampler::SamplerFiles files;
    const std::string texture = WriteWidthTexture(files);
    const std::uint64_t seed = 0x51ED5EEDull;
    const std::uint64_t otherSeed = 0x0DDBA11ull;
    const auto play = [&](bool noise, const std::uint64_t* withSeed)
    { return NoiseSeedRig(texture, noise, withSeed).Hold(); };

    const std::vector<float> seeded = play(true, &seed);
    float loudest = 0.0f;
    for (const float v : seeded)
        loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.01f);
    EXPECT_EQ(play(true, &seed), seeded);
    EXPECT_NE(play(true, &otherSeed), seeded);
    // Unseeded, two instances made in a row sound different; without the noise they are the same.
    EXPECT_NE(play(true, nullptr), play(true, nullptr));
    EXPECT_EQ(play(false, nullptr), play(false, nullptr));
}

TEST(HarmonicResonatorsNoiseSeeds, EachVoiceOfAnElementHasItsOwnNoise)
{
    test::sampler::SamplerFiles files;
    const std::string texture = WriteWidthTexture(files);
    const auto twoVoices = [&]
    {
        const WidthResonators::ParameterIds& id = WidthResonatorIds();
        auto* resonators = new WidthResonators();
        resonators->SetRandomState(77);
        resonators->SetSamplePath(Path(String(texture.c_str())), 0);
        resonators->SetParameter(id.textureOnOff, false);
        resonators->SetParameter(id.transientOnOff, false);
        resonators->SetParameter(id.mix, 0.0f);
        test::OscillatorHarness harness(resonators, ChannelLayout::Stereo);
        VoiceContext& first = harness.StartVoice(60);
        VoiceContext& second = harness.StartVoice(60);
        return std::vector<std::vector<float>>{harness.Collect(first, 1024)[0], harness.Collect(second, 1024)[0]};
    };
    const std::vector<std::vector<float>> voices = twoVoices();
    EXPECT_NE(voices[0], voices[1]);
    EXPECT_GT(*std::max_element(voices[0].begin(), voices[0].end()), 0.01f);
    // The element's seed fixes both voices' noise.
    EXPECT_EQ(twoVoices(), voices);
}
} // namespace
} // namespace vyr
