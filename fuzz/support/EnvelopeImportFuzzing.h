#pragma once

// Shared by the envelope editor's import harnesses: one envelope element to write into, and the checks that
// whatever a file held, the envelope voices will play stays inside its ranges.

#include "support/FuzzTarget.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Modulation/MultiEnvelope.h"

#include <cmath>
#include <memory>

namespace vyr::fuzz
{
inline MultiEnvelope& ImportTarget()
{
    static const std::unique_ptr<MultiEnvelope> envelope = []
    {
        AsyncParameterChannel::Open();
        Engine::RegisterParameters();
        RegisterModulationElementTypes();
        return std::make_unique<MultiEnvelope>(String("Env"));
    }();
    return *envelope;
}

inline void CheckImportedEnvelope(const MultiEnvelope& envelope)
{
    const EnvelopePointList& points = envelope.GetPoints();
    if (points.Size() > MultiEnvelope::kMaxPoints)
        Fail("an import made more steps than an envelope holds");
    const float lowest = envelope.IsBipolarEnvelope() ? -1.0f : 0.0f;
    for (std::uint32_t i = 0; i < points.Size(); ++i)
    {
        const EnvelopePoint& point = points[i];
        if (!std::isfinite(point.time) || point.time < 0.0f)
            Fail("an import wrote a duration that is negative or not finite");
        if (!(point.level >= lowest && point.level <= 1.0f))
            Fail("an import wrote a level outside the envelope's range");
        if (!(point.curve >= -1.0f && point.curve <= 1.0f))
            Fail("an import wrote a curve outside -1 to 1");
    }
    const auto loopEnd = envelope.GetLoopEnd();
    if (loopEnd && (*loopEnd < 0 || *loopEnd >= static_cast<std::int32_t>(points.Size())))
        Fail("an import set a loop end that names no step");
}
} // namespace vyr::fuzz
