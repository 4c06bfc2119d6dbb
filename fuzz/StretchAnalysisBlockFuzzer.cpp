// Stretch analysis blocks, as sample files carry them in their "Zavi" chunk: a block the engine accepts
// writes back to a block that reads and writes to the same bytes again, and players of it render finite
// audio at several stretches and pitches without hanging or reading outside the sample.
#include "support/FuzzTarget.h"

#include "Vyr/Oscillators/Stretch/OmegaEngineImpl.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"
#include "Vyr/Oscillators/Stretch/StretchAnalysisBlock.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace StretchAnalysisBlockFuzzing
{
constexpr std::uint32_t kFuzzStretchFrames = 6000;
constexpr float kFuzzStretchRate = 44100.0f;

const std::vector<std::int16_t>& FuzzStretchFrames()
{
    static const std::vector<std::int16_t> frames = []
    {
        std::vector<std::int16_t> values(kFuzzStretchFrames);
        for (std::uint32_t f = 0; f < kFuzzStretchFrames; ++f)
            values[f] = static_cast<std::int16_t>(std::lround(
                8000.0 * std::sin(2.0 * M_PI * 220.0 * f / kFuzzStretchRate) + (f % 2000 < 8 ? 20000 : 0)));
        return values;
    }();
    return frames;
}

vyr::dIZadez::SampleDescription FuzzStretchDescription()
{
    vyr::dIZadez::SampleDescription description;
    description.channels = 1;
    description.frames = kFuzzStretchFrames;
    description.sampleRate = kFuzzStretchRate;
    description.interleaved16 = FuzzStretchFrames().data();
    return description;
}

std::string FuzzStretchBytes(const vyr::dIZadez::SampleInfo& analysis)
{
    std::string bytes(vyr::dIZadez::GetSerializedSize(&analysis), '\0');
    vyr::dIZadez::Serialize(analysis, reinterpret_cast<std::uint8_t*>(bytes.data()), kFuzzStretchRate);
    return bytes;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    vyr::dIZadez::OmegaEngineImpl engine(256, kFuzzStretchRate, 0.0f);
    const vyr::dIZadez::SampleDescription description = FuzzStretchDescription();
    std::unique_ptr<vyr::dIZadez::SampleInfo> analysis =
        vyr::dIZadez::Deserialize(size, 256, data, description);
    if (analysis == nullptr)
        return;
    const std::string written = FuzzStretchBytes(*analysis);
    auto again = vyr::dIZadez::Deserialize(
        written.size(), 256, reinterpret_cast<const std::uint8_t*>(written.data()), description);
    if (again == nullptr)
        vyr::fuzz::Fail("a written block is refused");
    vyr::fuzz::ExpectSame("written twice", written, FuzzStretchBytes(*again));

    std::vector<float> left(256), right(256);
    float* out[2] = {left.data(), right.data()};
    for (const float stretch : {0.25f, 1.0f, 3.0f})
    {
        vyr::dIZadez::Player* player = nullptr;
        engine.CreatePlayer(&player, analysis.get(), 48000.0f);
        engine.SetStretch(player, stretch);
        engine.SetPitch(player, stretch > 1.0f ? -7.0f : 12.0f);
        engine.SetRegion(player, {0, stretch == 1.0f ? kFuzzStretchFrames + 1 : 1000, kFuzzStretchFrames});
        for (int block = 0; block < 12; ++block)
        {
            engine.Process(player, analysis.get(), 256, out, 2, 0);
            for (const float value : left)
                if (!std::isfinite(value))
                    vyr::fuzz::Fail("a player rendered a value that is not finite");
        }
        engine.FreePlayer(player);
    }
}

std::vector<std::string> Seeds()
{
    vyr::dIZadez::OmegaEngineImpl engine(256, kFuzzStretchRate, 0.0f);
    std::vector<std::string> seeds;
    for (const bool solo : {false, true})
    {
        vyr::dIZadez::EngineParameters parameters;
        parameters.solo = solo;
        parameters.tempo = 120.0f;
        vyr::dIZadez::SampleInfo* analysis = nullptr;
        engine.Analyse(&analysis, FuzzStretchDescription(), parameters);
        if (analysis != nullptr)
            seeds.push_back(FuzzStretchBytes(*analysis));
        engine.FreeAnalysis(analysis);
    }
    return seeds;
}
} // namespace StretchAnalysisBlockFuzzing

VYR_FUZZ_TARGET(StretchAnalysisBlock, StretchAnalysisBlockFuzzing::Run, StretchAnalysisBlockFuzzing::Seeds)
