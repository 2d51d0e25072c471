/*
 * Embeds a JUCE editor in the host's X11 window and runs JUCE's message loop from the host's main
 * thread, driven by host timer callbacks, posix-fd callbacks, or both. create registers the timer
 * and builds the HostDrivenMessageLoop, setParent then builds the EditorHost, and destroy tears
 * them down in the reverse order. The loop reports changes to its descriptor set through
 * fdsChanged, which may run on any thread. The atomic fdsStale flag carries such changes to the
 * main thread, where syncFds mirrors the set into the host's registrations. Each C entry point
 * checks allows for its Entry tag and then forwards to the instance's ClapGui.
 */
#include "ClapGui.h"
#include "ClapInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nebrisk::clap
{
namespace
{
// A frame at 60 Hz: the editor's meters and scope redraw from JUCE timers this loop runs.
constexpr std::uint32_t timerPeriodMs = 16;

// Returns nullptr when the host or its get_extension is null; otherwise it casts whatever the host
// returns.
template <typename Ext>
const Ext* hostExtension (const clap_host* host, const char* id) noexcept
{
    return host != nullptr && host->get_extension != nullptr ? static_cast<const Ext*> (host->get_extension (host, id))
                                                             : nullptr;
}

// Timer support counts only when both register and unregister exist, so destroy can always undo a
// registration.
const clap_host_timer_support* usableTimers (const clap_host* host) noexcept
{
    const auto* timers = hostExtension<clap_host_timer_support> (host, CLAP_EXT_TIMER_SUPPORT);
    return timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr ? timers
                                                                                                         : nullptr;
}

// The same rule as for timers: both register and unregister must exist.
const clap_host_posix_fd_support* usableFds (const clap_host* host) noexcept
{
    const auto* fds = hostExtension<clap_host_posix_fd_support> (host, CLAP_EXT_POSIX_FD_SUPPORT);
    return fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr ? fds : nullptr;
}
} // namespace

// Host extensions are looked up once, so this object keeps what the host offered at construction.
ClapGui::ClapGui (const clap_host* h, juce::AudioProcessor& p, formats::HostValueBridge& b)
    : host (h)
    , hostGui (hostExtension<clap_host_gui> (h, CLAP_EXT_GUI))
    , hostTimers (usableTimers (h))
    , hostFds (usableFds (h))
    , processor (p)
    , bridge (b)
{
}

// destroy does nothing unless create succeeded.
ClapGui::~ClapGui()
{
    destroy();
}

// guiCreate calls this before create so that it can log why the editor is refused.
bool ClapGui::hostCanDrive (const clap_host* h) noexcept
{
    return usableTimers (h) != nullptr || usableFds (h) != nullptr;
}

bool ClapGui::create (const char* api, bool isFloating)
{
    // Only an embedded X11 window is accepted, and only when the GUI has not already been created.
    if (created || isFloating || api == nullptr || std::strcmp (api, CLAP_WINDOW_API_X11) != 0)
        return false;

    // A host with neither timers nor descriptors is refused below. With both, the timer also
    // catches X events Xlib has already read off the connection.
    if (hostTimers != nullptr && !hostTimers->register_timer (host, timerPeriodMs, &timer))
        timer = CLAP_INVALID_ID;

    // create continues only if a timer was registered or the host supports file descriptors.
    if (timer == CLAP_INVALID_ID && hostFds == nullptr)
        return false;

    // The host's main thread becomes JUCE's message thread from here until destroy.
    mainThread = std::this_thread::get_id();
    // The change callback is passed only when fd support exists, because without it there is
    // nothing to register.
    loop = std::make_unique<formats::HostDrivenMessageLoop> (
        hostFds != nullptr ? std::function<void()> ([this] { fdsChanged(); }) : std::function<void()>());
    // created must be set before syncFds, which returns early otherwise.
    created = true;
    syncFds();
    return true;
}

void ClapGui::destroy()
{
    if (!created)
        return;

    // The editor goes first, then one dispatch handles what its teardown queued while the loop
    // still exists, and only then is the loop freed.
    editor.reset();
    dispatch();
    loop.reset();

    // fds is non-empty only if syncFds registered descriptors, which requires hostFds.
    for (const auto fd : fds)
        hostFds->unregister_fd (host, fd);

    fds.clear();

    // A timer ID is valid only if hostTimers registered it.
    if (timer != CLAP_INVALID_ID)
        hostTimers->unregister_timer (host, timer);

    timer = CLAP_INVALID_ID;
    created = false;
}

void ClapGui::fdsChanged()
{
    // The host takes its descriptors on its main thread only: from elsewhere, later.
    if (std::this_thread::get_id() == mainThread)
        syncFds();
    else
    {
        // The flag is picked up by onMainThread after the host's callback, or by the next onFd.
        fdsStale.store (true);

        if (host->request_callback != nullptr)
            host->request_callback (host);
    }
}

void ClapGui::syncFds()
{
    // The flag is cleared before syncing, so a change flagged during the sync raises it again and
    // is caught next time.
    fdsStale.store (false);

    if (!created || hostFds == nullptr)
        return;

    // binary_search below relies on registeredFds returning a sorted list.
    const auto wanted = formats::HostDrivenMessageLoop::registeredFds();
    std::vector<int> kept;

    // Example: with fds {5,7} and wanted {7,9}, 5 is unregistered, 7 is kept and 9 is registered,
    // leaving {7,9}.
    for (const auto fd : fds)
    {
        if (std::binary_search (wanted.begin(), wanted.end(), fd))
            kept.push_back (fd);
        else
            hostFds->unregister_fd (host, fd);
    }

    // A descriptor the host refuses is left out of fds, so the next sync tries it again.
    for (const auto fd : wanted)
        if (std::find (kept.begin(), kept.end(), fd) == kept.end() &&
            hostFds->register_fd (host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
            kept.push_back (fd);

    fds = std::move (kept);
}

bool ClapGui::setScale (double newScale)
{
    // The negated comparison also rejects NaN; zero, negatives, infinity and values above 8 are
    // refused too.
    if (!(newScale > 0.0) || !std::isfinite (newScale) || newScale > 8.0)
        return false;

    // EditorHost applies it once, on top of JUCE's own display scale.
    scale = (float) newScale;

    if (editor != nullptr)
        editor->setHostScale (scale);

    return true;
}

bool ClapGui::getSize (std::uint32_t* width, std::uint32_t* height) const
{
    if (!created || width == nullptr || height == nullptr)
        return false;

    // Before the editor exists, its size at the host's scale: it opens at the size it had.
    juce::Rectangle<int> bounds;

    // Example: with no editor and none active, a scale of 1.5 gives 1230×1050.
    if (editor != nullptr)
        bounds = editor->wantedBounds();
    else if (auto* existing = processor.getActiveEditor())
        bounds = existing->getLocalBounds() * scale;
    else
        bounds = juce::Rectangle<int> (820, 700) * scale;

    *width = (std::uint32_t) std::max (1, bounds.getWidth());
    *height = (std::uint32_t) std::max (1, bounds.getHeight());
    return true;
}

bool ClapGui::setSize (std::uint32_t width, std::uint32_t height)
{
    // The editor is not resizable: only its own size (which the host got from get_size) is taken.
    std::uint32_t w = 0, h = 0;
    // Example: if get_size gave 1230×1050, only set_size(1230, 1050) returns true.
    return getSize (&w, &h) && w == width && h == height;
}

bool ClapGui::setParent (const clap_window* window)
{
    // Only one editor per create, and the X11 window ID must be nonzero.
    if (!created || editor != nullptr || window == nullptr || window->api == nullptr ||
        std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;

    // The editor's resize wishes go to the host's request_resize when the host provides it.
    editor = std::make_unique<formats::EditorHost> (
        processor, reinterpret_cast<void*> (window->x11),
        [this] (int w, int h)
        {
            if (hostGui != nullptr && hostGui->request_resize != nullptr)
                hostGui->request_resize (host, (std::uint32_t) w, (std::uint32_t) h);
        },
        scale);

    // When no editor could be made, it is dropped so that setParent can be tried again.
    if (!editor->hasEditor())
    {
        editor.reset();
        return false;
    }

    // Runs the new editor's first queued work at once.
    dispatch();
    return true;
}

// Embedded, the editor is shown and hidden with the host's window it lives in; these only
// run the loop so that what is pending is painted or dropped.
bool ClapGui::show()
{
    if (editor == nullptr)
        return false;

    dispatch();
    return true;
}

bool ClapGui::hide()
{
    if (editor == nullptr)
        return false;

    dispatch();
    return true;
}

void ClapGui::onTimer (clap_id id)
{
    // Timer IDs other than the one registered are ignored.
    if (created && id == timer)
        dispatch();
}

void ClapGui::onFd (int fd, clap_posix_fd_flags_t)
{
    // Ignores descriptors not currently registered, for example ones dropped by a sync just
    // before.
    if (!created || std::find (fds.begin(), fds.end(), fd) == fds.end())
        return;

    loop->dispatchFd (fd);
    bridge.dispatchHostChanges();

    // An fd callback also runs on the main thread, so it can resync at once.
    if (fdsStale.load())
        syncFds();
}

void ClapGui::onMainThread()
{
    if (fdsStale.load())
        syncFds();
}

void ClapGui::dispatch()
{
    // loop is null before create and after destroy; host changes are dispatched in every case.
    if (loop != nullptr)
        loop->dispatch();

    bridge.dispatchHostChanges();
}
//==============================================================================
namespace
{
using Entry = ClapMisuse::Entry;

ClapGui& guiOf (const clap_plugin* p) noexcept
{
    return *ClapInstance::of (p).getGui();
}

bool guiIsApiSupported (const clap_plugin* p, const char* api, bool isFloating)
{
    return ClapInstance::of (p).allows (Entry::guiIsApiSupported) && api != nullptr &&
           std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && !isFloating;
}

bool guiGetPreferredApi (const clap_plugin* p, const char** api, bool* isFloating)
{
    if (!ClapInstance::of (p).allows (Entry::guiGetPreferredApi) || api == nullptr || isFloating == nullptr)
        return false;

    *api = CLAP_WINDOW_API_X11;
    *isFloating = false;
    return true;
}

bool guiCreate (const clap_plugin* p, const char* api, bool isFloating)
{
    auto& self = ClapInstance::of (p);

    if (!self.allows (Entry::guiCreate))
        return false;

    // Checked here rather than in create so that the reason can be logged.
    if (!ClapGui::hostCanDrive (self.getHost()))
    {
        self.log (CLAP_LOG_WARNING, "Nebrisk Tessit: the host offers neither timer-support nor posix-fd-support, "
                                    "so the editor could not run; it is not opened");
        return false;
    }

    return guiOf (p).create (api, isFloating);
}

void guiDestroy (const clap_plugin* p)
{
    if (ClapInstance::of (p).allows (Entry::guiDestroy))
        guiOf (p).destroy();
}

bool guiSetScale (const clap_plugin* p, double scale)
{
    return ClapInstance::of (p).allows (Entry::guiSetScale) && guiOf (p).setScale (scale);
}

bool guiGetSize (const clap_plugin* p, std::uint32_t* width, std::uint32_t* height)
{
    return ClapInstance::of (p).allows (Entry::guiGetSize) && guiOf (p).getSize (width, height);
}

// Neither resizable nor floating: these refuse in any case, after the check.
bool guiCanResize (const clap_plugin* p)
{
    ClapInstance::of (p).allows (Entry::guiCanResize);
    return false;
}

bool guiGetResizeHints (const clap_plugin* p, clap_gui_resize_hints*)
{
    ClapInstance::of (p).allows (Entry::guiGetResizeHints);
    return false;
}

bool guiAdjustSize (const clap_plugin* p, std::uint32_t* width, std::uint32_t* height)
{
    // Answers with the fixed size, overwriting whatever size the host proposed.
    return ClapInstance::of (p).allows (Entry::guiAdjustSize) && guiOf (p).getSize (width, height);
}

bool guiSetSize (const clap_plugin* p, std::uint32_t width, std::uint32_t height)
{
    return ClapInstance::of (p).allows (Entry::guiSetSize) && guiOf (p).setSize (width, height);
}

bool guiSetParent (const clap_plugin* p, const clap_window* window)
{
    return ClapInstance::of (p).allows (Entry::guiSetParent) && guiOf (p).setParent (window);
}

bool guiSetTransient (const clap_plugin* p, const clap_window*)
{
    ClapInstance::of (p).allows (Entry::guiSetTransient);
    return false;
}

void guiSuggestTitle (const clap_plugin* p, const char*)
{
    ClapInstance::of (p).allows (Entry::guiSuggestTitle);
}

bool guiShow (const clap_plugin* p)
{
    return ClapInstance::of (p).allows (Entry::guiShow) && guiOf (p).show();
}

bool guiHide (const clap_plugin* p)
{
    return ClapInstance::of (p).allows (Entry::guiHide) && guiOf (p).hide();
}

void guiOnTimer (const clap_plugin* p, clap_id id)
{
    // Unlike the other wrappers, this checks that a ClapGui exists before forwarding.
    if (ClapInstance::of (p).allows (Entry::onTimer) && ClapInstance::of (p).getGui() != nullptr)
        guiOf (p).onTimer (id);
}

void guiOnFd (const clap_plugin* p, int fd, clap_posix_fd_flags_t flags)
{
    if (ClapInstance::of (p).allows (Entry::onFd) && ClapInstance::of (p).getGui() != nullptr)
        guiOf (p).onFd (fd, flags);
}
} // namespace

// The initializer order must follow the fields of clap_plugin_gui.
const clap_plugin_gui ClapGui::extension{
    guiIsApiSupported, guiGetPreferredApi, guiCreate,         guiDestroy,    guiSetScale,
    guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
    guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,       guiHide};
// Timer and fd callbacks reach the GUI through these extensions.
const clap_plugin_timer_support ClapGui::timerExtension{guiOnTimer};
const clap_plugin_posix_fd_support ClapGui::fdExtension{guiOnFd};
} // namespace nebrisk::clap
