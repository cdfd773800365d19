#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

/**
    A plain dispatcher for a front end without a message loop (the command line, the
    tests of the core): any thread posts, the owning thread runs what was posted, in
    order, while it waits for something.
*/
class DispatchQueue
{
public:
    void post (std::function<void()> f)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            queue.push_back (std::move (f));
        }
        wakeUp.notify_one();
    }

    /** A dispatcher that posts here; the queue must outlive everything that posts. */
    std::function<void (std::function<void()>)> dispatcher()
    {
        return [this] (std::function<void()> f) { post (std::move (f)); };
    }

    /** Runs posted functions until the condition holds or the time runs out (a
        negative time: never). The condition is checked after each function and at
        least every 20 ms, so it may also wait on things that post nothing. False on
        time-out. */
    bool runUntil (const std::function<bool()>& done, int timeoutMs = -1)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! done())
        {
            if (timeoutMs >= 0 && Clock::now() >= deadline)
                return false;

            std::function<void()> next;
            {
                std::unique_lock<std::mutex> lock (mutex);
                if (! wakeUp.wait_for (lock, std::chrono::milliseconds (20), [this] { return ! queue.empty(); }))
                    continue;

                next = std::move (queue.front());
                queue.pop_front();
            }
            next();
        }
        return true;
    }

    /** Runs what is queued now, without waiting. */
    void runPending()
    {
        for (;;)
        {
            std::function<void()> next;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (queue.empty())
                    return;
                next = std::move (queue.front());
                queue.pop_front();
            }
            next();
        }
    }

private:
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<std::function<void()>> queue;
};
