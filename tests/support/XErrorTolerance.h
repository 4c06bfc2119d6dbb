#pragma once

// JUCE answers X errors itself only in stand-alone applications; elsewhere Xlib's default handler ends the
// process, and a fresh X server lacks atoms JUCE asks of its windows (the window manager's state, which no
// manager has made yet). Test programs that open windows answer X errors as a host does: they carry on.
// Include only from a file kept out of unity batches: Xlib's macros (KeyPress, Bool ...) clash with JUCE.
#include <X11/Xlib.h>

namespace vyr::test
{
inline int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

/** Call before the first window opens. */
inline void TolerateXErrors()
{
    XSetErrorHandler(IgnoreXError);
}
} // namespace vyr::test
