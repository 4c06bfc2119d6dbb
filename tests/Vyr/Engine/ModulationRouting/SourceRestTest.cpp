// A source that rests through the base's answer to its readers (IsAtRest, RendersConstant, KeepAtRest): while
// its state rests with the mark a holder saw, the holder keeps its value, the source is kept instead of
// rendered, and a new mark, a render that would not be constant, or the end of the rest renders it again.
#include "Vyr/Engine/ModulationRouting/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace
{
using vyr::ControlSignalSourceState;
using vyr::RenderContext;
using vyr::test::ModulatedEffect;
using vyr::test::ModulatedIds;
using vyr::test::TableSource;

/** A table source that says it rests with `mark` while `resting`, and counts the blocks it was kept. */
class RestingSource : public TableSource
{
  public:
    RestingSource() : TableSource("Rest") { SetMayRest(); }

    bool IsAtRest(const ControlSignalSourceState& state, std::uint32_t& restMark) const override
    {
        if (!resting || !state.IsOutputConstant())
            return false;
        restMark = mark;
        return true;
    }
    void KeepAtRest(RenderContext&, ControlSignalSourceState&) override { ++keeps; }
    bool RendersConstant(const RenderContext&, const ControlSignalSourceState&) const override
    {
        return rendersConstant;
    }

    bool resting = true;
    bool rendersConstant = true;
    std::uint32_t mark = 1;
    int keeps = 0;
};

class SourceRestTest : public ::testing::Test
{
  protected:
    SourceRestTest()
    {
        source = host.AddSource(new RestingSource());
        effect = host.AddEffect(new ModulatedEffect("Effect"));
        source->SetActive(false);
        host.Prepare(512, 48000.0f);
        effect->SetOutputBus(0, &bus.Get());
        vyr::ModulationRequest request;
        request.parameterId = ModulatedIds::Get().gain;
        request.source = "../Rest";
        request.ratio = 0.5f;
        effect->AddConnection(request, false);
        source->constant = 0.4f;
    }

    ~SourceRestTest() override { effect->SetOutputBus(0, nullptr); }

    /** One block in which only the effect's modulation reads the source (its owner does not render it); the
        gain the effect saw. */
    float Render()
    {
        effect->ClearCalls();
        context.BeginBlock();
        bus.Begin(64, false);
        effect->Process(context, 64);
        context.EndBlock(64);
        const auto calls = effect->Calls();
        return calls.empty() ? -1.0f : calls.back().gain;
    }

    /** The gain a render of the source's constant gives: base 2 of 0..10, moved by half the constant. */
    float GainOf(float constant) const { return 10.0f * (0.2f + 0.5f * constant); }

    RenderContext context;
    vyr::test::ModulationHost host;
    vyr::test::TestBus bus;
    RestingSource* source = nullptr;
    ModulatedEffect* effect = nullptr;
};

TEST_F(SourceRestTest, AStateAtRestIsKeptUntilItsRestEnds)
{
    ASSERT_FLOAT_EQ(Render(), GainOf(0.4f));
    ASSERT_EQ(source->renders, 1);
    struct Case
    {
        const char* name;
        std::function<void(RestingSource&)> change;
        /** The block renders the source instead of keeping it. */
        bool renders;
        float constant;
    };
    // The constant moves along with each change that should be heard, so a kept stale value shows.
    const Case cases[] = {
        {"resting with the same mark", [](RestingSource&) {}, false, 0.4f},
        {"a new mark", [](RestingSource& s) { s.mark = 2, s.constant = 0.6f; }, true, 0.6f},
        {"at rest again with it", [](RestingSource&) {}, false, 0.6f},
        {"a render that would not be constant",
         [](RestingSource& s) { s.rendersConstant = false, s.constant = 0.2f; }, true, 0.2f},
        {"constant again", [](RestingSource& s) { s.rendersConstant = true; }, false, 0.2f},
        {"the rest over", [](RestingSource& s) { s.resting = false, s.constant = 0.8f; }, true, 0.8f},
        {"still moving", [](RestingSource& s) { s.constant = 0.1f; }, true, 0.1f},
        {"resting once more, first seen", [](RestingSource& s) { s.resting = true; }, true, 0.1f},
        {"and kept", [](RestingSource&) {}, false, 0.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.change(*source);
        const int renders = source->renders;
        const int keeps = source->keeps;
        EXPECT_FLOAT_EQ(Render(), GainOf(c.constant));
        EXPECT_EQ(source->renders - renders, c.renders ? 1 : 0);
        EXPECT_EQ(source->keeps - keeps, c.renders ? 0 : 1) << "a kept block is kept once";
    }
}
} // namespace
