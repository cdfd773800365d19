/*
 * Appends time-stamped lines to one log file per process. The file is chosen once: hub.log in the
 * platform data folder, or a file in the temp folder when that one cannot be opened for writing.
 * Each call formats all its lines in memory first and takes the process-wide lock only for the
 * single open-and-write. The lines of one call therefore reach the file together. Line breaks
 * inside a message become CR LF, like the line ends.
 */
#include "service/HubLog.h"

#include "platform/Platform.h"

#include <mutex>

namespace
{
std::mutex logLock;

juce::File chooseLogFile()
{
    auto folder = Platform::get().dataFolder();
    folder.createDirectory();

    const auto file = folder.getChildFile ("hub.log");
    // A FileOutputStream appends to an existing file rather than truncating it, so this probe
    // leaves earlier log lines in place and creates an empty file when there is none.
    if (juce::FileOutputStream (file).openedOk())
        return file;

    return Platform::get().tempFolder().getChildFile ("tavikhub.log");
}
} // namespace

juce::File hubLogFile()
{
    static const juce::File file = chooseLogFile(); // thread-safe one-time choice
    return file;
}

juce::String formatLogTimestamp (const juce::Time& time)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const int hours = time.getHours();
    // Example: 15:07 gives hours 15 and hour12 3 with "pm"; 0:30 gives hour12 12 with "am"; noon
    // gives 12 with "pm".
    const int hour12 = hours % 12 == 0 ? 12 : hours % 12;

    return juce::String (time.getDayOfMonth()) + " " + months[time.getMonth()] + " " + juce::String (time.getYear()) + " " +
           juce::String (hour12) + ":" + juce::String (time.getMinutes()).paddedLeft ('0', 2) + ":" +
           juce::String (time.getSeconds()).paddedLeft ('0', 2) + (hours >= 12 ? "pm" : "am");
}

void appendLog (const juce::String& message)
{
    appendLog (juce::StringArray { message });
}

void appendLog (const juce::StringArray& messages)
{
    if (messages.isEmpty())
        return;

    // Built as bytes: appending to one long String would scan it for its end each time.
    const auto stamp = formatLogTimestamp (juce::Time::getCurrentTime()) + "  ";
    juce::MemoryOutputStream text;
    for (auto& message : messages)
    {
        text << stamp;
        // CR LF is first reduced to LF so that it does not become CR CR LF; every LF then becomes
        // CR LF.
        if (message.containsChar ('\n'))
            text << message.replace ("\r\n", "\n").replace ("\n", "\r\n");
        else
            text << message;
        text << "\r\n";
    }

    const auto file = hubLogFile();
    // The lock covers only the file write, so formatting on many threads runs in parallel.
    std::lock_guard<std::mutex> lock (logLock);
    juce::FileOutputStream out (file);
    if (out.openedOk())
        out.write (text.getData(), text.getDataSize());
}
