#pragma once

#include "Abi.h"
#include "formats/common/EditorHost.h"
#include "formats/common/HostValueBridge.h"
#include "formats/common/JuceRuntime.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

/** The CLAP plug-in's editor: embedded in the host's X11 window, JUCE's message loop driven
    from the host's main thread by a timer of the host's (timer-support), by the host polling
    JUCE's file descriptors (posix-fd-support), or both. Created only for a host that gives one
    of them: without it nothing would run the editor's loop. The host holds exactly JUCE's
    descriptors while the editor exists, none after. Every call is on the host's main thread,
    in any order the host likes. */
namespace nebrisk::clap
{
class ClapGui
{
public:
    ClapGui (const clap_host*, juce::AudioProcessor&, formats::HostValueBridge&);
    ~ClapGui();

    /** True when the host can drive the editor's loop: it has timers or polls descriptors. */
    static bool hostCanDrive (const clap_host*) noexcept;

    bool create (const char* api, bool isFloating);
    void destroy();
    bool setScale (double scale);
    bool getSize (std::uint32_t* width, std::uint32_t* height) const;
    bool setSize (std::uint32_t width, std::uint32_t height);
    bool setParent (const clap_window*);
    bool show();
    bool hide();
    void onTimer (clap_id);
    void onFd (int fd, clap_posix_fd_flags_t);
    /** The host's main-thread callback: catches up with a change of JUCE's descriptors made on
        another thread. */
    void onMainThread();

    /** The gui, timer-support and posix-fd-support extensions, calling the instance's ClapGui. */
    static const clap_plugin_gui extension;
    static const clap_plugin_timer_support timerExtension;
    static const clap_plugin_posix_fd_support fdExtension;

private:
    const clap_host* host;
    const clap_host_gui* hostGui = nullptr;
    const clap_host_timer_support* hostTimers = nullptr;
    const clap_host_posix_fd_support* hostFds = nullptr;
    juce::AudioProcessor& processor;
    formats::HostValueBridge& bridge;

    std::unique_ptr<formats::HostDrivenMessageLoop> loop;
    std::unique_ptr<formats::EditorHost> editor;
    clap_id timer = CLAP_INVALID_ID;
    std::vector<int> fds; // JUCE's descriptors the host has from us
    std::atomic<bool> fdsStale{false};
    std::thread::id mainThread;
    float scale = 1.0f;
    bool created = false;

    void dispatch();
    void fdsChanged();
    void syncFds();
};
} // namespace nebrisk::clap
