#pragma once

// A host's own X connection on a plug-in's embedded window (kept apart from JUCE's headers:
// Xlib's macros clash with them).

/** Watches a child window as an embedding host does: every move, resize and size-hint change of
    the window, and, while the parent redirects its children's requests (as a window manager
    does), every request to move or resize it, even one that changes nothing. */
class XWindowWatch
{
public:
    XWindowWatch (unsigned long window, unsigned long parent);
    ~XWindowWatch();

    XWindowWatch (const XWindowWatch&) = delete;
    XWindowWatch& operator= (const XWindowWatch&) = delete;

    bool ok() const { return display != nullptr; }

    /** The parent no longer redirects: the window's requests are carried out again. */
    void stopRedirecting();

    struct Seen
    {
        int configureRequests = 0;
        int configureNotifies = 0;
        int sizeHintChanges = 0;
        int lastWidth = 0, lastHeight = 0;
    };

    /** What arrived since the last call, after a round trip to the server. */
    Seen take();

    /** The host's own resize of the window. */
    void resize (int width, int height);

    /** XEmbed's notice to the window that the host has embedded it (EMBEDDED_NOTIFY). */
    void sendEmbeddedNotify();

private:
    void* display = nullptr;
    unsigned long window = 0, parent = 0;
};
