/*
 * Opens the plug-in's editor in an X11 window of the tool's own and drives its event loop the way
 * a host would, then prints what it saw and throws Failure on any broken rule. checkEditor builds
 * an EditorCheck whose run steps through creation, sizing, parenting, painting and teardown. Every
 * wait goes through pump, which fires the timers and polls the descriptors the plug-in registered
 * in the shared Host, runs requested main-thread callbacks and answers flush requests. Events the
 * plug-in returns from those flushes collect in sent, which useEditor clears before each simulated
 * action and reportGestures reads afterwards.
 */
#include "Editor.h"

#include "Events.h"
#include "Failure.h"
#include "PluginAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nebrisk::claphost
{
namespace
{
// What the plug-in sends back through flush.
struct SentEvent
{
    // A CLAP core event type; value stays 0.0 for gesture begin and end, which carry no value.
    uint16_t type;
    clap_id id;
    double value;
};

// One run's state: the extensions run looks up, the X display, the counts of timer and descriptor
// callbacks, and the output list that flushes write into.
class EditorCheck
{
public:
    EditorCheck (const clap_plugin* pluginToUse, const clap_plugin_params* params, Host& hostToUse)
        : plugin (pluginToUse)
        , paramsExt (params)
        , host (hostToUse)
    {
    }

    void run (double scale, bool gestures);

private:
    const clap_plugin* plugin;
    const clap_plugin_params* paramsExt;
    Host& host;
    // Null until run looks them up; pump calls them for every registered timer and ready
    // descriptor, so run checks them before its first pump.
    const clap_plugin_timer_support* timerExt = nullptr;
    const clap_plugin_posix_fd_support* fdExt = nullptr;
    Display* display = nullptr;
    int timerCalls = 0, fdCalls = 0;
    std::vector<SentEvent> sent;
    // ctx is this object, so the callback can append to sent; events outside the core space, and
    // core events other than parameter values and gesture begin/end, are accepted but not kept,
    // and every push reports success to the plug-in.
    clap_output_events collectingOutput{
        this, [] (const clap_output_events* l, const clap_event_header* e)
        {
            auto& self = *static_cast<EditorCheck*> (l->ctx);
            if (e->space_id != CLAP_CORE_EVENT_SPACE_ID)
                return true;
            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value*> (e);
                self.sent.push_back ({e->type, v->param_id, v->value});
            }
            else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
                self.sent.push_back ({e->type, reinterpret_cast<const clap_event_param_gesture*> (e)->param_id, 0.0});
            return true;
        }};

    /** Runs the editor's loop for a while: our timers, a poll of its descriptors, the callbacks
        and flushes it asks for. */
    void pump (int milliseconds);

    // Timers plus descriptors the plug-in still holds in the Host; run fails if this is not zero
    // after the first destroy, and prints the later totals.
    size_t leftRegistered() const { return host.timers.size() + host.fds.size(); }

    /** A user's hand on the editor at 100 %, through XTest: a click on RESET, then the Drive knob
        dragged up. What the plug-in sends back (through the flushes it asks for) is printed per
        action: how many parameters had a gesture with values inside it, ending at the value the
        plug-in reports. */
    void useEditor (Window window);

    void reportGestures (const char* action);
};

void EditorCheck::run (double scale, bool gestures)
{
    const auto* gui = extensionOf<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
    timerExt = extensionOf<clap_plugin_timer_support> (plugin, CLAP_EXT_TIMER_SUPPORT);
    fdExt = extensionOf<clap_plugin_posix_fd_support> (plugin, CLAP_EXT_POSIX_FD_SUPPORT);

    if (!host.offerTimers && !host.offerFds)
    {
        // Offered all the same (a host may ask an instance that drives nothing), never made.
        if (gui == nullptr)
            throw Failure{"no gui extension for a host without timers or fds"};
        // A create that succeeds here is destroyed before the throw, so the instance is not left
        // holding an editor nothing drives.
        if (gui->create (plugin, CLAP_WINDOW_API_X11, false))
        {
            gui->destroy (plugin);
            throw Failure{"the editor was created for a host that cannot run its loop"};
        }
        std::cout << "editor offered, not created without timers or fds\n";
        return;
    }

    // With a loop offered, the matching extension must exist, because pump calls it.
    if (gui == nullptr || (host.offerTimers && timerExt == nullptr) || (host.offerFds && fdExt == nullptr))
        throw Failure{"no gui, timer-support or posix-fd-support extension for a host that can drive it"};

    // A null name makes Xlib use the DISPLAY environment variable.
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        throw Failure{"no X display"};

    // Created and destroyed without a window, then with one, in the orders a host may use.
    if (!gui->create (plugin, CLAP_WINDOW_API_X11, false))
        throw Failure{"the editor was not created"};
    // Only descriptors are demanded right after create; a timer-only plug-in passes this with
    // none.
    if (host.offerFds && host.fds.empty())
        throw Failure{"the editor registered no descriptor with a host that polls them"};
    gui->destroy (plugin);
    if (leftRegistered() != 0)
        throw Failure{"a timer or descriptor is left registered after destroy"};

    // One chain of checks: X11 reported supported, a foreign API refused, the X11 editor created
    // again, and the scale accepted; any of them failing throws the same message.
    if (!gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false) || gui->create (plugin, "win32", false) ||
        !gui->create (plugin, CLAP_WINDOW_API_X11, false) || !gui->set_scale (plugin, scale))
        throw Failure{"create or set_scale refused"};

    // Read after set_scale, so the window below is made at the scaled size.
    uint32_t width = 0, height = 0;
    if (!gui->get_size (plugin, &width, &height))
        throw Failure{"get_size refused"};

    // The parent is mapped and synced before set_parent, so the plug-in embeds into a window that
    // already exists on the server.
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
    XMapWindow (display, window);
    XSync (display, False);

    clap_window parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window;

    if (!gui->set_parent (plugin, &parent) || !gui->show (plugin))
        throw Failure{"set_parent or show refused"};
    // 1.5 s of loop lets the editor paint before its size is read again and its pixels captured.
    pump (1500);

    // The result is not checked: this second size is only printed beside the first.
    uint32_t after = 0, afterHeight = 0;
    gui->get_size (plugin, &after, &afterHeight);

    // Only what lies on the screen can be read back: at 150 % the window is taller than a
    // 1280 x 1024 display.
    const auto shotWidth = std::min (width, (uint32_t) DisplayWidth (display, DefaultScreen (display)));
    const auto shotHeight = std::min (height, (uint32_t) DisplayHeight (display, DefaultScreen (display)));
    // Every third pixel in each direction is sampled, so an 820 x 700 capture yields 274 x 234
    // samples; the number of distinct pixel values is printed as a sign of painting.
    auto* image = XGetImage (display, window, 0, 0, shotWidth, shotHeight, AllPlanes, ZPixmap);
    std::set<unsigned long> colours;
    if (image != nullptr)
    {
        for (uint32_t y = 0; y < shotHeight; y += 3)
            for (uint32_t x = 0; x < shotWidth; x += 3)
                colours.insert (XGetPixel (image, (int) x, (int) y));
        XDestroyImage (image);
    }

    if (gestures)
        useEditor (window);

    // Hide, show and hide again on the same parent before destroy; what stays registered after
    // this first editor is kept apart from the second's.
    gui->hide (plugin);
    gui->show (plugin);
    pump (100);
    gui->hide (plugin);
    gui->destroy (plugin);
    const auto leftAfterFirst = leftRegistered();

    // Destroyed while shown, after a second creation in the same window.
    if (!gui->create (plugin, CLAP_WINDOW_API_X11, false) || !gui->set_parent (plugin, &parent) || !gui->show (plugin))
        throw Failure{"the editor did not open a second time"};
    pump (200);
    gui->destroy (plugin);

    // The X window is destroyed only after the second editor has been destroyed, so the plug-in is
    // never embedded in a window that is gone.
    XDestroyWindow (display, window);
    XCloseDisplay (display);

    // The two leftover counts are summed into one figure; the driver text is "timers", "fds",
    // "timers+fds" or "nothing", e.g. 90 timer calls and 0 fd calls print "timers".
    std::cout << "editor " << width << "x" << height << " then " << after << "x" << afterHeight << "\n"
              << "editor colours " << colours.size() << "\n"
              << "editor driven by " << (timerCalls > 0 ? "timers" : "") << (timerCalls > 0 && fdCalls > 0 ? "+" : "")
              << (fdCalls > 0 ? "fds" : "") << (timerCalls + fdCalls == 0 ? "nothing" : "") << " (" << timerCalls
              << " timer calls, " << fdCalls << " fd calls on " << host.fdsEverRegistered.size() << " descriptors, "
              << host.fdMisuses << " misuses)\n"
              << "editor registered left " << leftAfterFirst + leftRegistered() << "\n";
    // Misuses fail the run only after the report, so their count is still printed.
    if (host.fdMisuses > 0)
        throw Failure{"the plug-in registered a descriptor twice, one not open or not for reading, or dropped one "
                      "it had not registered"};
}

void EditorCheck::pump (int milliseconds)
{
    // Each pass waits at most about 16 ms plus the time the callbacks take, so pump (1500) runs on
    // the order of 90 passes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        // A copy is iterated because on_timer may register or unregister timers, which would
        // invalidate iterators into host.timers.
        for (const auto id : std::set<clap_id> (host.timers))
        {
            timerExt->on_timer (plugin, id);
            ++timerCalls;
        }

        // Wait on the plug-in's descriptors as a host's loop would, a frame at most.
        std::vector<pollfd> polled;
        // Rebuilt every pass from host.fds, so a modify_fd takes effect on the next wait.
        for (const auto& [fd, flags] : host.fds)
            polled.push_back ({fd,
                               (short) (((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0) |
                                        ((flags & CLAP_POSIX_FD_WRITE) != 0 ? POLLOUT : 0)),
                               0});

        // Without descriptors the pass sleeps the same 16 ms, so timers fire at a similar rate
        // either way.
        if (polled.empty())
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        else if (::poll (polled.data(), polled.size(), 16) > 0)
            for (const auto& p : polled)
                if (p.revents != 0 && host.fds.count (p.fd) != 0)
                {
                    fdExt->on_fd (plugin, p.fd,
                                  ((p.revents & POLLIN) != 0 ? CLAP_POSIX_FD_READ : 0u) |
                                      ((p.revents & POLLOUT) != 0 ? CLAP_POSIX_FD_WRITE : 0u) |
                                      ((p.revents & (POLLERR | POLLHUP)) != 0 ? CLAP_POSIX_FD_ERROR : 0u));
                    ++fdCalls;
                }

        // Run after timers and descriptors, so callbacks they requested in this pass are served
        // before the next wait.
        host.runMainThreadCallbacks (plugin);
        // exchange clears the request while reading it, so one made during this flush waits for
        // the next pass; the flush gets an empty input list and its output lands in sent.
        if (host.flushRequested.exchange (false))
        {
            InputEvents none;
            paramsExt->flush (plugin, &none.list, &collectingOutput);
        }
        // Lets the X server process the requests made during this pass before the next one.
        XSync (display, False);
    }
}

void EditorCheck::useEditor (Window window)
{
    int xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XTestQueryExtension (display, &xtestEvent, &xtestError, &major, &minor))
        throw Failure{"the X server has no XTest"};

    // XTest moves the pointer in root coordinates, so window-relative points are translated first;
    // 30 ms of loop follows each move so the editor handles it.
    auto at = [&] (int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
        XFlush (display);
        pump (30);
    };
    auto button = [&] (bool down)
    {
        // Button 1 is the left button; 60 ms of loop follows each press and each release.
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
        pump (60);
    };

    // Where the editor's layout puts them at 820 x 700: RESET in the glitch row, the Drive
    // knob first of the knob row.
    sent.clear();
    // Move, press, release, then 300 ms for the plug-in to request its flush and have it answered.
    at (507, 243);
    button (true);
    button (false);
    pump (300);
    reportGestures ("RESET");

    sent.clear();
    at (385, 170);
    button (true);
    // From the press at y 170, nine moves of 5 pixels end at y 125: 45 pixels upward with the
    // button held.
    for (int y = 165; y >= 125; y -= 5)
        at (385, y);
    button (false);
    pump (300);
    reportGestures ("Drive");
}

void EditorCheck::reportGestures (const char* action)
{
    int complete = 0, values = 0;
    std::string names;

    // Each parameter's events are picked out of sent in the order they arrived.
    for (uint32_t i = 0; i < paramsExt->count (plugin); ++i)
    {
        const auto info = paramInfo (plugin, paramsExt, i);
        std::vector<const SentEvent*> own;
        for (const auto& s : sent)
            if (s.id == info.id)
                own.push_back (&s);

        if (own.empty())
            continue;

        double now = 0.0;
        paramsExt->get_value (plugin, info.id, &now);
        const auto ownValues = std::count_if (own.begin(), own.end(),
                                              [] (const SentEvent* s) { return s->type == CLAP_EVENT_PARAM_VALUE; });
        // Complete means a gesture begin first, a gesture end last, only values in between, and
        // the last value exactly equal to get_value now. Example: begin, 0.40, 0.55, end with
        // get_value 0.55 gives size 4 and ownValues 2 = 4 − 2, so it counts with 2 values; a bare
        // begin and end fails the size test.
        if (own.size() >= 3 && own.front()->type == CLAP_EVENT_PARAM_GESTURE_BEGIN &&
            own.back()->type == CLAP_EVENT_PARAM_GESTURE_END && own[own.size() - 2]->value == now &&
            (size_t) ownValues == own.size() - 2)
        {
            ++complete;
            values += (int) ownValues;
            names += std::string (names.empty() ? "" : ",") + info.name;
        }
    }

    // The event total covers every parameter, complete or not.
    std::cout << "gestures from " << action << ": " << complete << " parameters begun, valued and ended (" << values
              << " values: " << names << "), " << sent.size() << " events\n";
}
} // namespace

void checkEditor (const clap_plugin* plugin, const clap_plugin_params* paramsExt, Host& host, double scale,
                  bool gestures)
{
    // A temporary check object: its counters and collected events last for this call only, while
    // registrations stay recorded in host.
    EditorCheck (plugin, paramsExt, host).run (scale, gestures);
}
} // namespace nebrisk::claphost
