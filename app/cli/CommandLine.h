#pragma once

#include "catalogue/Item.h"
#include "downloads/DownloadManager.h"
#include "platform/Platform.h"
#include "service/HubSettings.h"

#include <functional>
#include <optional>
#include <ostream>

/**
    `tavikhub`, the hub without a window: one command per run, on the same session,
    settings, data folder, remembered sign-in and log as the window.
*/
class CommandLine
{
public:
    using PasswordReader = std::function<std::optional<juce::String>()>;

    CommandLine (HubSettings settingsToUse, Platform& platformToUse, std::ostream& output, std::ostream& errors,
                 PasswordReader passwordReader, bool outputGoesToTerminal)
        : settings (std::move (settingsToUse)),
          platform (platformToUse),
          out (output),
          err (errors),
          readPassword (std::move (passwordReader)),
          outputIsTerminal (outputGoesToTerminal)
    {
    }

    /** Runs the command named by the arguments (without the program name); returns
        the exit status: 0 done, 1 failed, 2 wrong use, 130 cancelled with Ctrl-C. */
    int run (const juce::StringArray& args);

private:
    HubSettings settings;
    Platform& platform;
    std::ostream& out;
    std::ostream& err;
    /** Reads the password (standard input, or a prompt without echo on a terminal);
        nothing when there is none. */
    PasswordReader readPassword;
    /** A terminal gets a progress bar redrawn in place; anything else plain lines. */
    bool outputIsTerminal = false;

    int install (class HubSession& session, class DispatchQueue& queue, const std::vector<Item>& products);
    void showProgress (const std::vector<DownloadManager::Task::Ptr>& tasks);
    void clearProgress();

    bool progressShown = false;
    juce::String lastProgressLine;
};

/** The password from standard input: a prompt without echo when it is a terminal,
    otherwise its first line. */
std::optional<juce::String> readPasswordFromStandardInput();
