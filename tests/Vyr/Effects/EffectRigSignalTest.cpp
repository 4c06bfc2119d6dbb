// The effect rig's signal, which every effect test and benchmark plays: each voice's table from its start, on
// the left as it is and on the right at -0.5, looping or falling silent at its end, whatever the blocks.
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace
{
using namespace vyr::test::effects;

struct RigSignalCase
{
    const char* name;
    std::size_t tableLength;
    std::uint32_t block;
    bool looping;
    vyr::ChannelLayout layout;
};

// Tables shorter than a block wrap several times in one; the long one wraps inside a block.
const RigSignalCase kRigSignalCases[] = {
    {"ShortTableLoopsInSmallBlocks", 5, 3, true, vyr::ChannelLayout::Stereo},
    {"ShortTableLoopsSeveralTimesABlock", 5, 32, true, vyr::ChannelLayout::Stereo},
    {"TableLoopsInsideABlock", 40, 32, true, vyr::ChannelLayout::Stereo},
    {"MonoTableLoops", 40, 32, true, vyr::ChannelLayout::Mono},
    {"TableEndsInSilence", 40, 32, false, vyr::ChannelLayout::Stereo},
    {"ShortTableEndsInSilence", 5, 3, false, vyr::ChannelLayout::Stereo},
};

class EffectRigSignalTest : public ::testing::TestWithParam<RigSignalCase>
{
};

TEST_P(EffectRigSignalTest, PlaysTheTableFromTheVoiceStart)
{
    const RigSignalCase& which = GetParam();
    EffectRig rig(Placement::PerVoice, 48000.0f, 120.0f, which.layout);
    std::vector<float> table(which.tableLength);
    for (std::size_t n = 0; n < table.size(); ++n)
        table[n] = 0.25f + 0.01f * static_cast<float>(n);
    rig.SetSignal(60, table);
    rig.SetLooping(which.looping);
    const std::size_t total = 3 * which.tableLength + 7;
    const Rendering out = rig.Render(total, which.block, {NoteOnAt(0, 60)});

    // The rig without an effect plays the signal at one gain, the voice's.
    ASSERT_NE(out[0][0], 0.0f);
    const float gain = out[0][0] / table[0];
    for (std::size_t n = 0; n < total; ++n)
    {
        const float expected = which.looping || n < table.size() ? table[n % table.size()] : 0.0f;
        ASSERT_NEAR(out[0][n], gain * expected, 1e-6f) << "left, sample " << n;
        if (out.size() > 1)
            ASSERT_NEAR(out[1][n], -0.5f * gain * expected, 1e-6f) << "right, sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, EffectRigSignalTest, ::testing::ValuesIn(kRigSignalCases),
                         [](const ::testing::TestParamInfo<RigSignalCase>& info) { return info.param.name; });
} // namespace
