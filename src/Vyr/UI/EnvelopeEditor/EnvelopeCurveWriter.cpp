/*
 * Replaces an envelope's contents by an extracted curve, turning absolute x positions into step
 * durations and scaling the levels. The envelope's lock is held from clearing the points to
 * setting the release step, so other holders of it see no half-written curve.
 */
#include "Vyr/UI/EnvelopeEditor/EnvelopeCurveWriter.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Modulation/MultiPointEnvelope.h"

#include <algorithm>
#include <cstddef>

namespace vyr
{
void ApplyCurve(const ExtractedEnvelopeCurve& curve, MultiPointEnvelope& envelope)
{
    const ScopedRecursiveLock lock(envelope.GetLock());
    envelope.ClearPoints();
    envelope.SetParameter(ProcessingElement::GetSyncToHostId(), curve.syncToHost);
    envelope.SetParameter(MultiPointEnvelope::GetParameterIds().bipolar, curve.bipolar);
    // A silent sample has no largest level to divide by.
    const float valueScale = curve.valueScale > 0.0f ? curve.valueScale : 1.0f;
    std::int32_t count = 0;
    float previous = 0.0f;
    const std::size_t points = std::min<std::size_t>(curve.points.size(), MultiPointEnvelope::kMaxPoints);
    for (std::size_t i = 0; i < points; ++i)
    {
        const PolylinePoint& point = curve.points[i];
        // With x values 0, 2, 2, 5 and a timeScale of 0.5 the durations are 0, 1, 0 and 1.5; the
        // third point is dropped, the first is kept despite its zero length.
        const double duration = (point.x - previous) * curve.timeScale;
        previous = point.x;
        if (duration > 0.0 || i == 0)
            if (envelope.AddPoint(static_cast<float>(std::max(0.0, duration)), point.y / valueScale, 0.0f))
                ++count;
    }
    if (curve.loopWhole)
    {
        envelope.SetLoopStart(0);
        envelope.SetLoopEnd(count - 1);
    }
    else
        envelope.ClearLoopAndRelease();
    envelope.SetReleaseStep(count - 1, false);
}
} // namespace vyr
