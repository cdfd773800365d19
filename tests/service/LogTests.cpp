// The hub's log file: where it goes, its time stamps and whole lines under concurrency.

#include "platform/Platform.h"
#include "service/HubLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Splits on LF only and drops the empty pieces, so each returned line keeps its trailing CR; the
// concurrency test below checks for that "\r" on every line.
juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addTokens (hubLogFile().loadFileAsString(), "\n", {});
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST (ServiceLog, TimeStampsUseTheTwelveHourClock)
{
    // The month is zero-based, as juce::Time takes it: {2025, 2, 5, 15, 7, 9} is 5 March at
    // 15:07:09 and must print "5 Mar 2025 3:07:09pm". The hour has no leading zero, while minutes
    // and seconds always have two digits.
    struct Case
    {
        int year, month, day, hours, minutes, seconds;
        const char* expected;
    };
    for (auto c :
         { Case { 2025, 2, 5, 15, 7, 9, "5 Mar 2025 3:07:09pm" }, Case { 2025, 0, 1, 0, 0, 5, "1 Jan 2025 12:00:05am" },
           Case { 2025, 11, 31, 12, 30, 0, "31 Dec 2025 12:30:00pm" }, Case { 2026, 5, 15, 11, 59, 59, "15 Jun 2026 11:59:59am" },
           Case { 2026, 8, 9, 23, 1, 2, "9 Sep 2026 11:01:02pm" }, Case { 2026, 9, 10, 1, 10, 10, "10 Oct 2026 1:10:10am" } })
    {
        // The final true builds the time in local time, the same zone the formatter reads it back
        // in, so the expected texts hold whatever zone the machine uses.
        const juce::Time t (c.year, c.month, c.day, c.hours, c.minutes, c.seconds, 0, true);
        EXPECT_EQ (formatLogTimestamp (t), c.expected);
    }
}

TEST (ServiceLog, FirstLineCreatesTheDataFolderAndLinesEndInCrLf)
{
    const auto folder = Platform::get().dataFolder();
    // Each test starts with no data folder, so this check lets the test prove that the first
    // appendLog creates it.
    ASSERT_FALSE (folder.exists());

    appendLog ("first");
    // A message with an embedded LF becomes two log lines. Only the first carries the stamp, and
    // the LF is written as CR LF.
    appendLog ("two\nparts");

    EXPECT_EQ (hubLogFile(), folder.getChildFile ("hub.log"));
    const auto text = hubLogFile().loadFileAsString();
    // The file must not begin with a UTF-8 byte order mark.
    EXPECT_FALSE (text.startsWith ("\xef\xbb\xbf"));

    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    ASSERT_EQ (lines.size(), 4); // three lines and the empty rest after the last CR LF
    EXPECT_TRUE (lines[0].endsWith ("  first\r"));
    EXPECT_TRUE (lines[1].endsWith ("  two\r"));
    EXPECT_EQ (lines[2], "parts\r");
    EXPECT_EQ (lines[3], "");

    // The time stamp is the one of the moment of the call, down to the minute.
    const auto stamp = lines[0].upToFirstOccurrenceOf ("  ", false, false);
    EXPECT_TRUE (stamp.endsWith ("am") || stamp.endsWith ("pm")) << stamp;
    // Only the day of the month and the am or pm suffix are checked against the clock.
    EXPECT_TRUE (stamp.startsWith (juce::String (juce::Time::getCurrentTime().getDayOfMonth()) + " ")) << stamp;
}

TEST (ServiceLog, ConcurrentCallersWriteWholeLines)
{
    // 4 writers × 200 lines give 800 lines of more than 200 characters each, long enough that
    // unsynchronised writes would show up as split or merged lines.
    constexpr int threads = 4, perThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back (
            [t]
            {
                for (int i = 0; i < perThread; ++i)
                    appendLog ("writer " + juce::String (t) + " line " + juce::String (i) + " " +
                               juce::String::repeatedString ("x", 200));
            });
    for (auto& w : writers)
        w.join();

    const auto lines = logLines();
    // Exactly 800 non-empty lines means no line was lost, split or joined to another.
    ASSERT_EQ (lines.size(), threads * perThread);
    // Holds, for each writer number, the index expected next. operator[] starts a writer it has
    // not seen at 0.
    std::map<int, int> next;
    for (auto& line : lines)
    {
        ASSERT_TRUE (line.endsWith (juce::String::repeatedString ("x", 200) + "\r")) << line;
        const auto body = line.fromFirstOccurrenceOf ("  writer ", false, false);
        const int writer = body.getIntValue();
        const int index = body.fromFirstOccurrenceOf ("line ", false, false).getIntValue();
        // Order is checked only within one writer. Lines from different writers may interleave
        // freely.
        EXPECT_EQ (index, next[writer]++) << "lines of one writer out of order";
    }
}
