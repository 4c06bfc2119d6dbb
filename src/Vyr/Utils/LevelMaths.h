#pragma once

namespace vyr
{
// Conversions between linear gain and decibels shared by every gain parameter and level display.
// Single precision throughout: parameter displays and stored values depend on the exact results.
// Any thread, including the audio thread.

/** exp(dB x 0.115129255), 0.115129255 being ln 10 / 20. */
float DecibelsToGain(float dB) noexcept;

/** 8.685889 x ln(gain), 8.685889 being 20 / ln 10; gains below 1e-20 (and NaN) read -400 dB. */
float GainToDecibels(float gain) noexcept;

} // namespace vyr
