// Every effect type the factory offers, rendered by the sample editor's "Apply DSP" with its defaults over a
// second of stereo noise: the range keeps its length, every sample stays finite, and undo gives the noise back.
#include "Tessorin/Tessorin.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/UI/SampleEditor/SampleEditor.h"
#include "Vyr/UI/SampleEditor/SampleRenderCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace tzr
{
namespace
{
constexpr std::uint32_t kApplyFxFrames = 44100;

vyr::MemorySample* ApplyFxNoise(std::uint32_t channels)
{
    vyr::SampleInfo info(0, channels, kApplyFxFrames, 32, 44100.0f);
    const std::size_t values = std::size_t{channels} * (kApplyFxFrames + 3);
    auto* data = static_cast<float*>(std::calloc(values, sizeof(float)));
    auto* sample = new vyr::MemorySampleImpl<float>(info, data);
    std::mt19937 random(106);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> frames(std::size_t{channels} * kApplyFxFrames);
    for (float& value : frames)
        value = noise(random);
    sample->WriteFrames(0, frames.data(), kApplyFxFrames);
    return sample;
}

std::vector<float> ApplyFxFrames(const vyr::SampleRef& sample)
{
    const vyr::MemorySample& memory = *sample.GetMemorySample();
    std::vector<float> values(std::size_t{memory.GetInfo().frames} * memory.GetInfo().channels);
    memory.ReadFrames(0, values.data(), memory.GetInfo().frames);
    return values;
}
} // namespace

TEST(TessorinApplyFxTest, EveryOfferedEffectRendersFiniteSamplesOverExactlyTheRange)
{
    Tessorin::RegisterTypesOnce();
    std::vector<vyr::ElementTypeInfo> types;
    vyr::ElementFactory::Instance().GetTypes(types, vyr::ElementKind::Effect);
    ASSERT_GT(types.size(), 50u);
    vyr::SampleEditor editor;
    int rendered = 0;
    int changed = 0;
    for (const vyr::ElementTypeInfo& type : types)
    {
        SCOPED_TRACE(type.GetTypeName().CStr());
        auto effect = std::dynamic_pointer_cast<vyr::ProcessingElement>(
            vyr::ElementFactory::Instance().Create(type.GetTypeName()));
        if (effect == nullptr)
        {
            ADD_FAILURE() << "the factory offers a type it cannot make";
            continue;
        }
        vyr::SampleRef sample(ApplyFxNoise(2));
        const std::vector<float> before = ApplyFxFrames(sample);
        ASSERT_TRUE(editor.ExecuteCommand(
            std::make_unique<vyr::SampleApplyDSPCommand>(&sample, effect, 0, kApplyFxFrames)));
        ASSERT_EQ(sample.GetMemorySample()->GetInfo().frames, kApplyFxFrames);
        const std::vector<float> after = ApplyFxFrames(sample);
        std::size_t bad = 0;
        for (float value : after)
            bad += std::isfinite(value) ? 0 : 1;
        EXPECT_EQ(bad, 0u);
        changed += after != before ? 1 : 0;
        editor.Undo(sample);
        EXPECT_EQ(ApplyFxFrames(sample), before);
        ++rendered;
    }
    EXPECT_EQ(rendered, static_cast<int>(types.size()));
    // Most effects change noise at their defaults; one that rendered nothing at all would change none.
    EXPECT_GT(changed, rendered / 2) << changed << " of " << rendered;
}

TEST(TessorinApplyFxTest, AnEffectTypeThatCannotBeMadeChangesNothing)
{
    Tessorin::RegisterTypesOnce();
    EXPECT_EQ(vyr::ElementFactory::Instance().Create(vyr::String("No Such Effect")), nullptr);
    vyr::SampleEditor editor;
    vyr::SampleRef sample(ApplyFxNoise(1));
    const std::vector<float> before = ApplyFxFrames(sample);
    editor.ExecuteCommand(std::make_unique<vyr::SampleApplyDSPCommand>(&sample, nullptr, 0, 10));
    EXPECT_EQ(ApplyFxFrames(sample), before);
}
} // namespace tzr
