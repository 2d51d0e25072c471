// nebrisk-clap-host: a small CLAP host for tests, on our declarations of the CLAP interface alone
// (no JUCE, so nothing of the plug-in's own code helps it). It loads a .clap, creates its one
// plug-in and runs the actions of the command line in order: settings through parameter events
// (also at a given sample), state saved and loaded through hostile streams, offline renders of
// a WAV file with or without a transport, checks of parameter texts, module reloads. It holds
// the plug-in to the threads CLAP's rules give the host's functions, and offers thread-check so
// that the plug-in can hold it to its own.

#include "Failure.h"
#include "Host.h"
#include "Options.h"
#include "Session.h"
#include "WindowManagerAtoms.h"

#if NEBRISK_CLAP_HOST_GUARD
#include "AudioThreadGuard.h"
#endif

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nebrisk::claphost
{
namespace
{
/** Runs args[i] when it is an action on the plug-in (moving i past its operands); false for any
    other argument, and for a bad operand. Settings apply to the actions after them. */
bool runAction (const std::vector<std::string>& args, size_t& i, std::unique_ptr<Session>& session,
                const RenderSettings& settings, const StreamMode& stream)
{
    const auto& a = args[i];
    double number = 0.0;
    int64_t sample = 0;

    if (a == "--describe")
        session->describe();
    else if (a == "--check-texts")
        session->checkTexts();
    else if (a == "--reload")
    {
        // The old session first: its module is unloaded before the new one loads it again.
        session.reset();
        session = std::make_unique<Session> (args[0]);
    }
    else if (a == "--drivers" &&
             (args[i + 1] == "timers" || args[i + 1] == "fds" || args[i + 1] == "both" || args[i + 1] == "none"))
    {
        const auto& what = args[++i];
        session.reset();
        session =
            std::make_unique<Session> (args[0], what == "timers" || what == "both", what == "fds" || what == "both");
    }
    else if (a == "--editor-gestures")
        session->editor (1.0, true);
    else if (a == "--editor" && parsePositive (args[i + 1], number))
    {
        session->editor (number);
        ++i;
    }
    else if (a == "--set")
        session->set (args[++i]);
    else if (a == "--set-at" && parseCount (args[i + 1], sample))
    {
        session->set (args[i + 2], sample);
        i += 2;
    }
    else if (a == "--render")
    {
        session->render (args[i + 1], args[i + 2], settings);
        i += 2;
    }
    else if (a == "--save-state")
        session->saveState (args[++i], stream);
    else if (a == "--load-state")
        session->loadState (args[++i], stream);
    else if (a == "--endless-state")
    {
        auto endless = stream;
        endless.endless = true;
        session->loadState ({}, endless);
    }
    else
        return false;

    return true;
}
} // namespace
} // namespace nebrisk::claphost

int main (int argc, char* argv[])
{
    using namespace nebrisk::claphost;
    const std::vector<std::string> args (argv + 1, argv + argc);

    if (args.empty() || args[0] == "--help" || args[0] == "-h")
    {
        (args.empty() ? std::cerr : std::cout) << usage;
        return args.empty() ? 2 : 0;
    }

    mainThread = std::this_thread::get_id();

    try
    {
#if NEBRISK_CLAP_HOST_GUARD
        // The host's own code (its event lists) is not under test.
        nebrisk::rt::countOnlyLoadedCode (true);
#endif
        // A bare X server (Xvfb) lacks the window-manager atoms JUCE's windows use; they must
        // exist before the plug-in opens its display.
        nebrisk::internWindowManagerAtoms();
        auto session = std::make_unique<Session> (args[0]);
        RenderSettings settings;
        StreamMode stream;

        for (size_t i = 1; i < args.size(); ++i)
        {
            const auto& a = args[i];
            const auto operands = operandsOf (a);

            if (i + operands >= args.size())
            {
                std::cerr << "nebrisk-clap-host: " << a << " wants " << operands << " operand(s)\n" << usage;
                return 2;
            }

            if (!runAction (args, i, session, settings, stream) && !takeSetting (args, i, settings, stream))
            {
                std::cerr << "nebrisk-clap-host: bad argument " << a << "\n" << usage;
                return 2;
            }

            checkPlugInCalls();
        }

        session.reset();
        checkPlugInCalls();
    }
    catch (const Failure& failure)
    {
        std::cerr << "nebrisk-clap-host: " << failure.message << "\n";
        return 1;
    }

    return 0;
}
