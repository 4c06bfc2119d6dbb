/*
 * Checks the two commands that rewrite a sample by rendering: one runs an effect over a range, the
 * other mixes a loop's crossfade into the frames at the loop's end. Both are executed through
 * SampleEditor, so undo and redo are tested with them, and the results are compared with values
 * computed frame by frame. A small effect defined here records the block sizes and the state of
 * the sample's lock, while its running count makes a missed reset visible in the audio.
 */
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleLoop.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/SampleRenderCommands.h"
#include "Vyr/Utils/Bus.h"

#include "Vyr/UI/SampleEditor/SampleEditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using vyr::MemorySample;
using vyr::SampleEditor;
using vyr::SampleRef;
using vyr::test::sampleeditor::Frames;
using vyr::test::sampleeditor::MakeMemory;

namespace
{
/** Halves its bus and adds the running frame count of the render, so that a reset shows and the blocks are
    seen; records the block sizes and whether the sample's write lock was free while it rendered. */
class HalvingEffect final : public vyr::ProcessingElement
{
  public:
    explicit HalvingEffect(vyr::SampleDataLock* watched = nullptr)
        : ProcessingElement(vyr::String("Halving"), vyr::String("Halving")), watched_(watched)
    {
    }
    void ResetState() override
    {
        ProcessingElement::ResetState();
        // Only the count restarts; blocks keeps growing from render to render, so a test has to
        // look at it before a redo.
        position = 0;
    }
    void Process(vyr::RenderContext&, std::uint32_t frames) override
    {
        blocks.push_back(frames);
        if (watched_ != nullptr)
        {
            // The flag goes false on the first refusal and the && then skips further tries, so it
            // stays false. It is true below just when this call has entered, which keeps enter and
            // exit paired.
            lockFreeWhileRendering = lockFreeWhileRendering && watched_->TryEnterRead();
            if (lockFreeWhileRendering)
                watched_->ExitRead();
        }
        vyr::Bus& bus = *GetOutputBus(0);
        float* const* channels = bus.GetWritePointers();
        for (int c = 0; c < bus.GetNumChannels(); ++c)
            for (std::uint32_t n = 0; n < frames; ++n)
                channels[c][n] = channels[c][n] * 0.5f + static_cast<float>(position + n) / 1024.0f / 4096.0f;
        // Advanced after the channel loop, so that a frame gets the same offset in each channel.
        position += frames;
    }
    std::vector<std::uint32_t> blocks;
    std::uint32_t position = 0;
    bool lockFreeWhileRendering = true;

  private:
    vyr::SampleDataLock* watched_;
};

struct SampleRenderCommandsTest : ::testing::Test
{
    static void SetUpTestSuite() { vyr::Engine::RegisterParameters(); }
    SampleEditor editor;
};
} // namespace

TEST_F(SampleRenderCommandsTest, ApplyDSPRendersBlocksOf1024OverTheRangeOnlyOutsideTheLock)
{
    std::vector<float> values(2 * 2600);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    SampleRef sample(MakeMemory(2, values));
    auto effect = std::make_shared<HalvingEffect>(&sample.dataLock);
    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SampleApplyDSPCommand>(&sample, effect, 50, 2550)));
    // The range has 2500 frames: two blocks of 1024 and a last one of 452.
    EXPECT_EQ(effect->blocks, (std::vector<std::uint32_t>{1024, 1024, 452}));
    EXPECT_TRUE(effect->lockFreeWhileRendering) << "voices keep reading the sample while the effect renders";
    const std::vector<float> rendered = Frames(sample);
    ASSERT_EQ(rendered.size(), values.size()) << "exactly the range's length";
    for (std::size_t f = 0; f < 2600; ++f)
        for (std::size_t c = 0; c < 2; ++c)
        {
            const std::size_t i = f * 2 + c;
            // The count goes on across blocks: frame 1074 opens the second block and gets 1024 /
            // 2^22, not 0. The 50 frames on either side stay as they were.
            const float expected = f < 50 || f >= 2550
                                       ? values[i]
                                       : values[i] * 0.5f + static_cast<float>(f - 50) / 1024.0f / 4096.0f;
            ASSERT_FLOAT_EQ(rendered[i], expected) << f << "," << c;
        }
    EXPECT_EQ(std::string(editor.GetUndoCommand(sample)->GetName().CStr()), "Apply DSP");
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), values);
    // Without the reset the count would go on from 2500, and an offset of about 0.0006 would break
    // the equality.
    editor.Redo(sample);
    EXPECT_EQ(Frames(sample), rendered) << "a redo renders again from a reset effect";
}

TEST_F(SampleRenderCommandsTest, ApplyDSPWithoutAnEffectOrLayoutLeavesTheRange)
{
    std::vector<float> values(9 * 4, 0.25f);
    SampleRef nine(MakeMemory(9, values));
    auto effect = std::make_shared<HalvingEffect>();
    // The command succeeds, yet the effect is not called for nine channels. The null effect below
    // is likewise accepted and changes nothing.
    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SampleApplyDSPCommand>(&nine, effect, 0, 4)));
    EXPECT_TRUE(effect->blocks.empty());
    EXPECT_EQ(Frames(nine), values);
    SampleRef mono(MakeMemory(1, {0.5f, 0.5f}));
    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SampleApplyDSPCommand>(&mono, nullptr, 0, 2)));
    EXPECT_EQ(Frames(mono), (std::vector<float>{0.5f, 0.5f}));
}

// The loop runs from 6 to 12 with a fade of 4, so frames 8 to 11 are rewritten as a blend with 2
// to 5, the frames just before the loop. Frame 8 becomes 8/16 * out[0] + 2/16 * in[0].
TEST_F(SampleRenderCommandsTest, PrintCrossFadeBlendsTheLoopEndIntoThePreLoopFrames)
{
    std::vector<float> values(16);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) / 16.0f;
    SampleRef sample(MakeMemory(1, values));
    vyr::SampleLoop loop(vyr::SampleLoop::Forward, 6, 12);
    loop.crossfadeEnabled = true;
    loop.SetCrossfadeLength(4, true);
    float* fadeIn = nullptr;
    float* fadeOut = nullptr;
    loop.GetCrossfadeTables(fadeIn, fadeOut);
    // Copied before the command runs, since the pointers come from the loop, which the command
    // changes.
    const std::vector<float> in(fadeIn, fadeIn + 4);
    const std::vector<float> out(fadeOut, fadeOut + 4);

    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SampleFlattenCrossfadeCommand>(&sample, &loop)));
    EXPECT_FALSE(loop.crossfadeEnabled);
    const std::vector<float> printed = Frames(sample);
    for (uint32_t l = 0; l < 4; ++l)
        EXPECT_FLOAT_EQ(printed[8 + l], values[8 + l] * out[l] + values[2 + l] * in[l]) << l;
    EXPECT_FLOAT_EQ(printed[12], printed[11]) << "the last mixed frame is also written at the loop end";
    for (uint32_t f : {0u, 7u, 13u, 15u})
        EXPECT_EQ(printed[f], values[f]) << f;
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), values);
    EXPECT_TRUE(loop.crossfadeEnabled);
}

TEST_F(SampleRenderCommandsTest, PrintCrossFadeAtFrameZeroOrTheSampleEndStaysInBounds)
{
    const std::vector<float> values{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    SampleRef sample(MakeMemory(1, values));
    vyr::SampleLoop atZero(vyr::SampleLoop::Forward, 0, 4);
    atZero.crossfadeEnabled = true;
    atZero.SetCrossfadeLength(3, true);
    // Nothing is mixed, but the crossfade is still switched off, and the undo has to switch it on
    // again.
    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SampleFlattenCrossfadeCommand>(&sample, &atZero)));
    EXPECT_EQ(Frames(sample), values) << "no frame before the loop to blend with";
    EXPECT_FALSE(atZero.crossfadeEnabled);
    editor.Undo(sample);
    EXPECT_TRUE(atZero.crossfadeEnabled);

    vyr::SampleLoop toTheEnd(vyr::SampleLoop::Forward, 3, 6);
    // The fade covers frames 4 and 5. The extra frame at the loop end would be frame 6, past the
    // last of the six, so it must not be written or make the sample longer.
    toTheEnd.SetCrossfadeLength(2, true);
    ASSERT_TRUE(editor.ExecuteCommand(std::make_unique<vyr::SampleFlattenCrossfadeCommand>(&sample, &toTheEnd)));
    EXPECT_EQ(sample.GetMemorySample()->GetInfo().frames, 6u);
    editor.Undo(sample);
    EXPECT_EQ(Frames(sample), values);
}
