#pragma once

// Window functions and small analysis routines used when filters and envelopes are built. Any thread; Hann and
// Kaiser allocate nothing. Normalisation: 0 divides by the window's root mean square, 1 by its mean, 2 leaves
// the values as they are.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
/** Half-sample-offset Hann window 0.5 - 0.5 cos(2 pi (i + 0.5) / n), raised to power, into n values. */
void MakeHannWindow(float* values, int n, int normalisation, float power);
/** A stretch of a Hann window running through one cycle: values[k] = 0.5 - 0.5 cos(2 pi p) at the phase
    p = start + k step (cycles), 0 from p = 1 on. The cosine by a rotating phasor in double precision, exact to
    within rounding over the few thousand samples of a grain: one cosine per call, not per sample. */
void FillHannSegment(float* values, std::size_t n, double start, double step) noexcept;
/** Multiplies n values in place by a symmetric Kaiser window. */
void ApplyKaiserWindow(float* values, int n, int normalisation, double beta);
void ApplyKaiserWindow(std::vector<float>& values, int normalisation, double beta);
/** I0 summed as its power series (at most 49 terms). */
double BesselI0(double z);
/** 1 - exp(-1 / (time x rate)): a one-pole follower's smoothing factor. */
float OnePoleCoefficient(float time, float rate);
/** Index of the largest of values[first .. end - 1], the earliest on ties; first when first >= end. */
int IndexOfMaximum(const float* values, int first, int end);
} // namespace vyr
