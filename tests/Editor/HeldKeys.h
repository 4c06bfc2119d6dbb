#pragma once

// Keys held down, as JUCE's X connection learns them: the tests cannot press a key on a virtual display, so
// they send the keymap notice the X server sends when a window gains focus, which JUCE copies whole.

namespace juce
{
class Component;
}

namespace tzr::test
{
/** Makes `key` (a key code as juce::KeyPress takes it) the only key JUCE sees held, or none when `held` is
    false. `window` must be on the desktop; the notice arrives with the next message loop pass. */
void SetKeyHeld(juce::Component& window, int key, bool held);
} // namespace tzr::test
