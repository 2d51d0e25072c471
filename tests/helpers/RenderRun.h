#pragma once

#include <juce_core/juce_core.h>

/** What a run of the built nebrisk-render printed (output and errors) and how it exited. */
struct ToolRun
{
    int exitCode;
    juce::String output;
};

/** Runs the built nebrisk-render with `args`, as a user would; `prefix` runs it through other
    programs (env, prlimit). */
inline ToolRun runRender (const juce::StringArray& args, const juce::StringArray& prefix = {})
{
    juce::ChildProcess process;
    juce::StringArray command (prefix);
    command.add (NEBRISK_RENDER_PATH);
    command.addArray (args);

    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {-1, "could not start " NEBRISK_RENDER_PATH};

    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return {(int) process.getExitCode(), text};
}
