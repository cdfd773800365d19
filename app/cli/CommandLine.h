#pragma once

#include "platform/Platform.h"
#include "service/HubSettings.h"

#include <functional>
#include <optional>
#include <ostream>

/**
    `tavikhub`, the hub without a window: one command per run, on the same session,
    settings, data folder, remembered sign-in and log as the window.
*/
struct CommandLine
{
    HubSettings settings;
    Platform& platform;
    std::ostream& out;
    std::ostream& err;
    /** Reads the password (standard input, or a prompt without echo on a terminal);
        nothing when there is none. */
    std::function<std::optional<juce::String>()> readPassword;

    /** Runs the command named by the arguments (without the program name); returns
        the exit status: 0 done, 1 failed, 2 wrong use. */
    int run (const juce::StringArray& args);
};

/** The password from standard input: a prompt without echo when it is a terminal,
    otherwise its first line. */
std::optional<juce::String> readPasswordFromStandardInput();
