#include "WindowManagerAtoms.h"

#include <dlfcn.h>

#include <initializer_list>

namespace nebrisk
{
void internWindowManagerAtoms()
{
    // Xlib is loaded at run time, as JUCE loads it.
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    static const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
        return;

    // The connection stays open until the process ends: when the last client of a server
    // started without -noreset disconnects, the server resets and forgets its atoms.
    struct Connection
    {
        void* display = nullptr;

        ~Connection()
        {
            if (display != nullptr)
                closeDisplay (display);
        }
    };

    static Connection connection;

    if (connection.display == nullptr)
        connection.display = openDisplay (nullptr);

    if (connection.display != nullptr)
        for (auto* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                           "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            internAtom (connection.display, name, 0);
}
} // namespace nebrisk
