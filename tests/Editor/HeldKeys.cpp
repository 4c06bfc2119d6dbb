// Kept out of unity batches and the precompiled headers: JUCE's X declarations come with Xlib's macros.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "Editor/HeldKeys.h"

namespace tzr::test
{
void SetKeyHeld(juce::Component& window, int key, bool held)
{
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::X11Symbols* x = juce::X11Symbols::getInstance();
    XEvent event{};
    event.xkeymap.type = KeymapNotify;
    event.xkeymap.window = reinterpret_cast<::Window>(window.getWindowHandle());
    if (held)
    {
        const KeyCode code = x->xKeysymToKeycode(display, static_cast<KeySym>(key));
        event.xkeymap.key_vector[code >> 3] = static_cast<char>(1 << (code & 7));
    }
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x->xSendEvent(display, event.xkeymap.window, False, 0, &event);
    x->xFlush(display);
}
} // namespace tzr::test
