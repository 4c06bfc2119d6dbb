// Edits of a multi-point envelope that reach its voices without a raised parameter change (points, loop,
// release, settings) and queued parameter changes move the process-wide hold count: a voice's value that
// the envelope holds at rest is then checked in full at its next block. (A parameter set at once reaches
// new voices only.)
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using vyr::DAHDSR;
using vyr::MultiPointEnvelope;

TEST(EnvelopeHoldCount, EditsAHeldValueMayDependOnMoveIt)
{
    vyr::RegisterModulationElementTypes();
    struct Case
    {
        const char* name;
        std::function<void(DAHDSR&)> edit;
    };
    const auto& ids = DAHDSR::GetParameterIds();
    const Case cases[] = {
        {"a point added", [](DAHDSR& e) { e.AddPoint(0.1f, 0.5f, 0.0f); }},
        {"a point inserted", [](DAHDSR& e) { e.InsertPoint(1, 0.1f, 0.5f, 0.0f); }},
        {"a point removed", [](DAHDSR& e) { e.RemovePoint(2); }},
        {"the points cleared", [](DAHDSR& e) { e.ClearPoints(); }},
        {"the loop start set", [](DAHDSR& e) { e.SetLoopStart(2); }},
        {"the loop end set", [](DAHDSR& e) { e.SetLoopEnd(2); }},
        {"loop and release cleared", [](DAHDSR& e) { e.ClearLoopAndRelease(); }},
        {"the release step set", [](DAHDSR& e) { e.SetReleaseStep(3, true); }},
        {"tempo sync switched", [](DAHDSR& e) { e.SetTempoSync(true); }},
        {"made bipolar", [](DAHDSR& e) { e.SetBipolar(true); }},
        {"the trigger mode set", [](DAHDSR& e) { e.SetTriggerMode(MultiPointEnvelope::kLegato); }},
        {"the sustain level queued", [&](DAHDSR& e) { e.SetParameterDeferred(ids.sustainLevel, 0.25f, true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DAHDSR> envelope = DAHDSR::CreateDefault(vyr::String("Env"));
        const std::uint32_t before = vyr::ModulationHoldEpoch();
        c.edit(*envelope);
        EXPECT_NE(vyr::ModulationHoldEpoch(), before);
    }
}
} // namespace
