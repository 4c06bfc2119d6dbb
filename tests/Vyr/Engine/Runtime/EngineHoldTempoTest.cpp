// A change of the tempo the blocks render with moves the modulation hold count: sources at rest note the
// tempo as their renders do, and a held one only notes it again once its value is checked in full.
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Runtime/Engine.h"

#include <gtest/gtest.h>

namespace
{
using vyr::Engine;
using vyr::RenderContext;

TEST(EngineHoldTempo, ATempoChangeFollowedFromTheHostMovesTheHoldCount)
{
    vyr::test::RegisterEngineTestParameters();
    auto engine = std::make_shared<Engine>();
    engine->Prepare(256, 48000.0f);
    engine->SetHostSync(true);
    RenderContext context;
    const auto block = [&](float tempo)
    {
        context.BeginBlock();
        context.transportState = 1;
        context.tempo = tempo;
        const std::uint32_t before = vyr::ModulationHoldEpoch();
        engine->ReceiveEvents(context, nullptr, 0, 64);
        const bool moved = vyr::ModulationHoldEpoch() != before;
        engine->RenderBlock(context, 64);
        context.EndBlock(64);
        return moved;
    };
    block(120.0f);
    for (const float tempo : {90.0f, 140.0f, 60.5f})
    {
        SCOPED_TRACE(tempo);
        EXPECT_TRUE(block(tempo)) << "every change of the tempo moves it";
    }
}
} // namespace
