#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

/**
    The download tasks of the hub and their two-thread worker pool. The views read
    copies of the task list; the hub window's timer watches the two aggregates.
*/
class DownloadManager
{
public:
    /** One requested download, shared by the list, its worker and any snapshot. */
    struct Task : public juce::ReferenceCountedObject
    {
        enum State
        {
            Queued = 0,
            Downloading = 1,
            Installing = 2,
            Done = 3,
            Failed = 4
        };

        using Ptr = juce::ReferenceCountedObjectPtr<Task>;

        juce::String id, name, version;
        juce::URL url;
        bool isPlugin = true;
        std::atomic<double> progress { 0.0 };
        std::atomic<int> state { Queued };
        std::atomic<bool> paused { false };
        std::atomic<bool> cancelRequested { false };
        std::atomic<bool> installedAsProgram { false };
        juce::String errorText;

        bool isActive() const noexcept { return state != Done && state != Failed; }
    };

    DownloadManager();
    ~DownloadManager();

    /** A copy of the task list (the 20 newest), oldest first. */
    std::vector<Task::Ptr> snapshot();

    /** The number of tasks that are neither done nor failed. */
    int activeCount();

    /** The mean progress of the active tasks; -1 when none is active. */
    double overallProgress();

    /** Called on a worker thread when a task ends (ok: done, otherwise failed). */
    std::function<void (Task::Ptr, bool ok)> onFinished;

private:
    void trimToNewest (size_t count);

    juce::ThreadPool pool { 2 };
    juce::CriticalSection lock;
    std::vector<Task::Ptr> tasks;

    JUCE_DECLARE_NON_COPYABLE (DownloadManager)
};
