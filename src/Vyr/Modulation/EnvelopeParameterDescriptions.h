#pragma once

#include "Vyr/Engine/Parameters/ParameterDescription.h"

namespace vyr
{
// Descriptions shared by the envelopes built on the multi-point envelope. Threads: registration.

/** A time in seconds from 0 to `maximum`: linear for modulation, a curve of shape 0.9 for sliders and
    automation (most of the travel goes to short times); persistent and modulatable, scaled by modulation
    when `multiplicative`. */
ParameterDescription<float> MakeEnvelopeTimeDescription(const char* name, const char* displayName,
                                                        float maximum, float defaultValue,
                                                        const char* ownerType, bool multiplicative);

/** A curve value from -1 to 1, default 0, shown as a plain number; persistent, not modulatable. */
ParameterDescription<float> MakeEnvelopeCurveDescription(const char* name, const char* displayName,
                                                         const char* ownerType);
} // namespace vyr
