#pragma once

#include <juce_core/juce_core.h>

/** Appends one time-stamped line to the hub's log. Any thread; failures are silent. */
void appendLog (const juce::String& message);

/** Appends several lines in one write, each time-stamped as appendLog does. */
void appendLog (const juce::StringArray& messages);

/** The file appendLog writes to, chosen once per process at the first call. */
juce::File hubLogFile();

/** "5 Mar 2025 3:07:09pm": the log's time stamp for a local time. */
juce::String formatLogTimestamp (const juce::Time& time);
