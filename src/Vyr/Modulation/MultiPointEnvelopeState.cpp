/*
 * Builds, clones and tears down one run of an envelope: a clone takes over points and settings but
 * begins with a fresh curve, and a dying state makes its owner drop the reported position.
 */
#include "Vyr/Modulation/MultiPointEnvelopeState.h"

#include "Vyr/Modulation/MultiPointEnvelope.h"

namespace vyr
{
namespace
{
void ResetCurve(CurveSegment& curve)
{
    curve = CurveSegment{};
    // Set after the assignment above, which would otherwise overwrite it.
    curve.step = MultiPointEnvelope::kControlInterval;
}
} // namespace

MultiPointEnvelopeState::MultiPointEnvelopeState(Element* owner) : ControlSignalSourceState(owner)
{
    ResetCurve(curve);
}

// heldVoiceCount is not copied either, so a clone starts with no held voices.
MultiPointEnvelopeState::MultiPointEnvelopeState(const MultiPointEnvelopeState& other,
                                                 MemoryPool& pool) noexcept
    : ControlSignalSourceState(other), smooth(other.smooth), loopOn(other.loopOn), releaseOn(other.releaseOn),
      points(other.points, pool), loopStart(other.loopStart), loopEnd(other.loopEnd),
      releaseStep(other.releaseStep), velocityAmount(other.velocityAmount),
      velocitySensitivity(other.velocitySensitivity), speed(other.speed)
{
    ResetCurve(curve);
}

MultiPointEnvelopeState::~MultiPointEnvelopeState()
{
    // The owner may be null; otherwise it must be a MultiPointEnvelope, as the cast is unchecked.
    if (auto* envelope = static_cast<MultiPointEnvelope*>(GetOwner()))
        envelope->InvalidatePosition();
}

ElementState* MultiPointEnvelopeState::Clone(MemoryPool& pool) const
{
    return new (pool) MultiPointEnvelopeState(*this, pool);
}
} // namespace vyr
