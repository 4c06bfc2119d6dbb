// Kept out of unity batches and the precompiled headers: JUCE's X declarations come with Xlib's macros.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
// Not part of the module's header: the hook through which a host's run loop hands JUCE a ready descriptor.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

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
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (held)
        {
            const KeyCode code = x->xKeysymToKeycode(display, static_cast<KeySym>(key));
            event.xkeymap.key_vector[code >> 3] = static_cast<char>(1 << (code & 7));
        }
        x->xSendEvent(display, event.xkeymap.window, False, 0, &event);
        // The round trip brings back ours behind every notice the server sent before it (one follows each
        // focus change), so ours is the last. It leaves them in Xlib's queue, off the socket, where JUCE's
        // loop, which waits on the socket, would not look until other X traffic comes: any flush does the
        // same.
        x->xSync(display, False);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(display));
}
} // namespace tzr::test
