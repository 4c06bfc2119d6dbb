#pragma once

#include "Vyr/UI/EnvelopeEditor/SimplifyPolyline.h"

#include <vector>

namespace vyr
{
class MultiPointEnvelope;

/** A control curve extracted from audio, as the envelope takes it: step i lasts (x_i - x_(i-1)) x timeScale
    (x_(-1) = 0) and reaches y_i / valueScale. */
struct ExtractedEnvelopeCurve
{
    /** Durations in beats: the sample has a tempo. */
    bool syncToHost = false;
    bool bipolar = false;
    std::vector<PolylinePoint> points;
    double timeScale = 1.0;
    float valueScale = 1.0f;
    /** Loop the whole envelope: the sample is a whole number of bars. */
    bool loopWhole = false;
};

/** Replaces the envelope's points, loop and release by the curve's, at most 128 steps, under the element's
    lock; steps of no length after the first are left out. Threads: message thread. */
void ApplyCurve(const ExtractedEnvelopeCurve& curve, MultiPointEnvelope& envelope);
} // namespace vyr
