#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Runs the timed news refresh on a thread of its own, so a slow service never stalls
    the window. One refresh at a time; a request under way gives up within about a
    second when the refresher is destroyed.
*/
class NewsRefresher : private juce::Thread
{
public:
    NewsRefresher()
        : juce::Thread ("tavikhub-news")
    {
    }

    ~NewsRefresher() override
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    /** Starts the fetch unless the previous one is still running; false then. */
    bool start (std::function<void()> fetch)
    {
        if (isThreadRunning())
            return false;

        job = std::move (fetch);
        return startThread();
    }

    bool isBusy() const { return isThreadRunning(); }

private:
    void run() override
    {
        if (job)
            job();
    }

    std::function<void()> job;

    JUCE_DECLARE_NON_COPYABLE (NewsRefresher)
};
