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
    false. `window` must be on the desktop. JUCE has taken the notice when this returns, after any the server
    sent before it; it holds until a focus change, so read the key before the message loop runs again. */
void SetKeyHeld(juce::Component& window, int key, bool held);
} // namespace tzr::test
