// Kept apart from the framework's headers: Xlib's Font, Time and Drawable clash with
// the framework's names.

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
int logXError (Display*, XErrorEvent* event)
{
    // Bare Xvfb has no window manager, so some window requests fail harmlessly;
    // Xlib's default handler would end the test process on the first one.
    std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);
    return 0;
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler (logXError);
}
