// A modulated tree rendered block after block on the audio thread allocates nothing once warm.
#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"

#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vyr::test::ModulatedEffect;
using vyr::test::ModulatedIds;
using vyr::test::TableSource;

constexpr int kEffects = 4;
constexpr int kSourcesPerParameter = 3;
constexpr int kVoices = 4;

// Holds the sources, effects and voices of one run. Each effect gets 5 parameters times 3 sources,
// so 15 connections, plus one Edition connection; the four effects together carry 64.
struct Tree
{
    explicit Tree(bool moving)
    {
        const ModulatedIds& ids = ModulatedIds::Get();
        for (int s = 0; s < kSourcesPerParameter; ++s)
        {
            auto* source = host.AddSource(new TableSource(vyr::String("S%1").Arg(s), s % 2));
            // The 17 values cover the largest block: 512 frames make 16 slots of 32, and one more
            // entry serves as the end value.
            if (moving)
                source->table = {0.1f, 0.9f, 0.4f, 0.6f, 0.2f, 0.8f, 0.3f, 0.7f, 0.5f, 0.05f, 0.95f, 0.15f,
                                 0.85f, 0.25f, 0.75f, 0.35f, 0.65f};
            else
                source->constant = 0.3f + 0.1f * static_cast<float>(s);
            sources.push_back(source);
        }
        for (int e = 0; e < kEffects; ++e)
        {
            auto* effect = host.AddEffect(new ModulatedEffect(vyr::String("E%1").Arg(e)));
            for (vyr::ParameterId id : {ids.gain, ids.steps, ids.count, ids.on, ids.level})
                for (int s = 0; s < kSourcesPerParameter; ++s)
                    Connect(*effect, id, s, 0);
            // One Edition connection per effect: its source writes the parameter as a user edit would.
            Connect(*effect, ids.count, 0, 1);
            effects.push_back(effect);
        }
        host.Prepare(512, 48000.0f);
        for (ModulatedEffect* effect : effects)
            effect->SetOutputBus(0, &bus.Get());
        // StartVoice works on the context's current voice, so the voice is set before the effects
        // start and cleared after the last one.
        for (int v = 0; v < kVoices; ++v)
        {
            voices.push_back(std::make_unique<vyr::VoiceContext>());
            context.SetCurrentVoice(voices.back().get());
            for (ModulatedEffect* effect : effects)
                effect->StartVoice(context, vyr::test::NoteOn(0, 60 + v));
        }
        context.SetCurrentVoice(nullptr);
    }

    // Voices are reset while the elements their states belong to still exist. The bus is destroyed
    // before the host, so the effects must let go of it here.
    ~Tree()
    {
        for (auto& voice : voices)
            voice->Reset();
        for (ModulatedEffect* effect : effects)
            effect->SetOutputBus(0, nullptr);
    }

    void Connect(ModulatedEffect& effect, vyr::ParameterId id, int source, std::uint32_t mode)
    {
        vyr::ModulationRequest request;
        request.parameterId = id;
        request.source = vyr::String("../S%1").Arg(source);
        request.ratio = 0.3f;
        request.mode = mode;
        effect.AddConnection(request, false);
    }

    // The host runs first with no voice set, then the effects run once per voice. They share one
    // bus, which is refilled before each effect so that the output of one does not feed the next.
    void Render(std::uint32_t frames)
    {
        context.BeginBlock();
        host.Process(context, frames);
        for (auto& voice : voices)
        {
            // As a layer does: the voice pool of control buffers starts afresh for each voice.
            context.GetArena().Rewind();
            context.SetCurrentVoice(voice.get());
            for (ModulatedEffect* effect : effects)
            {
                bus.Begin(static_cast<int>(frames), false);
                effect->Process(context, frames);
            }
        }
        context.SetCurrentVoice(nullptr);
        context.EndBlock(frames);
    }

    vyr::RenderContext context;
    vyr::test::ModulationHost host;
    vyr::test::TestBus bus;
    std::vector<TableSource*> sources;
    std::vector<ModulatedEffect*> effects;
    std::vector<std::unique_ptr<vyr::VoiceContext>> voices;
};
} // namespace

TEST(ModulationAllocation, RenderingAWarmModulatedTreeAllocatesNothing)
{
    for (const bool moving : {false, true})
    {
        for (const std::uint32_t frames : {64u, 512u})
        {
            SCOPED_TRACE(testing::Message() << (moving ? "moving" : "constant") << ", blocks of " << frames);
            Tree tree(moving);
            // Eight blocks run first, so that whatever is allocated on first use is allocated
            // outside the check.
            for (int block = 0; block < 8; ++block)
                tree.Render(frames);
            {
                // The check covers just this scope, which keeps the building of the tree and
                // gtest's own messages out of it.
                vyr::test::ScopedAllocationCheck check;
                for (int block = 0; block < 200; ++block)
                    tree.Render(frames);
            }
            const std::size_t calls = tree.effects[0]->CallCount();
            EXPECT_GT(calls, 0u);
            if (moving)
            {
                // 208 is the 8 warm-up blocks plus the 200 checked ones. One call per voice and
                // block would make 208 * 4 = 832, so a higher count shows that blocks were cut; a
                // 64-frame block cut in two gives 1664.
                EXPECT_GT(calls, 208u * kVoices) << "moving modulation renders in sub-blocks";
            }
        }
    }
}
