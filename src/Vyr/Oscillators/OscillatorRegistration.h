#pragma once

namespace vyr
{
/** Registers the oscillators' parameters, base first and then each class in a fixed order (parameter ids
    follow it), and fills the element factory's creators of the oscillator types built so far
    ("NoiseOscillator"). Once per process; later calls do nothing. Threads: start-up, before any
    oscillator is made or loaded. */
void RegisterOscillatorElementTypes();
} // namespace vyr
