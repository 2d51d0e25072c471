/*
 * Opens a second X connection of its own, apart from JUCE's, and selects the embedded window's
 * structure and property events and the parent's substructure redirect. While redirecting, the
 * child's move and resize requests come to this connection as ConfigureRequest events instead of
 * being carried out. take drains and tallies whatever has queued.
 */
#include "XWindowWatch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
// The header keeps the display as void* so Xlib's types stay out of it; this casts it back.
Display* dpy (void* d)
{
    return static_cast<Display*> (d);
}
} // namespace

XWindowWatch::XWindowWatch (unsigned long w, unsigned long p)
    : display (XOpenDisplay (nullptr))
    , window (w)
    , parent (p)
{
    // With no display, ok() reports false; the other methods use the display without testing it,
    // so callers check ok() first.
    if (display == nullptr)
        return;

    XSelectInput (dpy (display), window, StructureNotifyMask | PropertyChangeMask);
    XSelectInput (dpy (display), parent, SubstructureRedirectMask);
    // The round trip makes both selections take effect before the test acts, so no early event is
    // missed.
    XSync (dpy (display), False);
}

XWindowWatch::~XWindowWatch()
{
    if (display != nullptr)
        XCloseDisplay (dpy (display));
}

void XWindowWatch::stopRedirecting()
{
    XSelectInput (dpy (display), parent, NoEventMask);
    XSync (dpy (display), False);
}

XWindowWatch::Seen XWindowWatch::take()
{
    Seen seen;
    // Syncing first puts every event from earlier requests in the queue before XPending counts it;
    // lastWidth and lastHeight end as the latest matching event's.
    XSync (dpy (display), False);

    while (XPending (dpy (display)) > 0)
    {
        XEvent event;
        XNextEvent (dpy (display), &event);

        if (event.type == ConfigureRequest && event.xconfigurerequest.window == window)
        {
            ++seen.configureRequests;
            seen.lastWidth = event.xconfigurerequest.width;
            seen.lastHeight = event.xconfigurerequest.height;
        }
        else if (event.type == ConfigureNotify && event.xconfigure.window == window)
        {
            ++seen.configureNotifies;
            seen.lastWidth = event.xconfigure.width;
            seen.lastHeight = event.xconfigure.height;
        }
        else if (event.type == PropertyNotify && event.xproperty.window == window &&
                 event.xproperty.atom == XA_WM_NORMAL_HINTS)
        {
            ++seen.sizeHintChanges;
        }
    }

    return seen;
}

void XWindowWatch::resize (int width, int height)
{
    XResizeWindow (dpy (display), window, (unsigned int) width, (unsigned int) height);
    XSync (dpy (display), False);
}

void XWindowWatch::sendEmbeddedNotify()
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (dpy (display), "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 0; // XEMBED_EMBEDDED_NOTIFY
    // Under XEmbed, l[3] carries the embedder's window.
    event.xclient.data.l[3] = (long) parent;
    // With no event mask, X delivers the event to the client that created the window.
    XSendEvent (dpy (display), window, False, NoEventMask, &event);
    XSync (dpy (display), False);
}
