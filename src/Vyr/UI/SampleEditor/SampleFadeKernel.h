#pragma once

#include <cstdint>

namespace vyr
{
/** Multiplies `length` interleaved float frames by the editor's linear fade: frame i by the gain x_i (fade
    in) or 1 - x_i (fade out), x_0 = 0 and x_i = x_{i-1} + step in double precision, each gain rounded to
    single precision. Gives exactly what that serial sum gives, without one dependent addition per frame
    (see the source for why the closed form is exact). With `copy`, the old values are written there in
    the same pass. Threads: any. */
void ApplyLinearFade(float* values, float* copy, uint32_t channels, uint32_t length, double step, bool fadeIn);
/** ApplyLinearFade of `length` frames over its frames [begin, end) only (values and copy still point at frame
    0), with exactly the values the whole pass gives there: parts of one fade can run at once. */
void ApplyLinearFadeRange(float* values, float* copy, uint32_t channels, uint32_t length, uint32_t begin,
                          uint32_t end, double step, bool fadeIn);
} // namespace vyr
