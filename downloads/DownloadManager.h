#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

/**
    The download tasks of the hub and their two-thread worker pool. A task fetches its
    package into the hub's private temporary folder and hands the finished file to the
    install step. The views read copies of the task list; the window's timer watches
    the two aggregates.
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
        juce::String urlText; ///< the package address exactly as the catalogue gave it
        bool isPlugin = true;
        juce::String sha256; ///< expected SHA-256 of the package in lower-case hex; empty: none
        std::atomic<double> progress { 0.0 };
        std::atomic<int> state { Queued };
        std::atomic<bool> paused { false };
        std::atomic<bool> cancelRequested { false };
        std::atomic<bool> installedAsProgram { false };
        juce::String errorText; ///< written before state becomes Failed, never after

        bool isActive() const noexcept { return state != Done && state != Failed; }
        /** The package address as the catalogue gave it. */
        const juce::String& address() const noexcept { return urlText; }
    };

    /** The step that takes a received package: it must end the task with completeTask
        or failTask. Runs on the pool thread of the task. */
    using InstallStep = std::function<void (DownloadManager&, Task::Ptr, const juce::File& package)>;

    /** Tasks download into this folder (the hub's private temporary folder). */
    explicit DownloadManager (juce::File temporaryFolder);
    ~DownloadManager();

    /** Queues a download; never refuses, also not a second task of one product. */
    Task::Ptr addTask (const juce::String& id, const juce::String& name, const juce::String& version, const juce::String& url,
                       bool isPlugin, const juce::String& sha256 = {});

    /** A copy of the task list, oldest first, after trimming it to the 20 newest. */
    std::vector<Task::Ptr> snapshot();

    /** The number of tasks that are neither done nor failed. */
    int activeCount();

    /** The mean progress of the active tasks; -1 when none is active. */
    double overallProgress();

    /** Pause and resume: flips the task's pause flag. The connection stays open. */
    static void togglePause (Task& task) { task.paused = ! task.paused.load(); }
    /** Asks the task to give up at its next check. */
    static void cancel (Task& task) { task.cancelRequested = true; }

    /** The two ways a task ends; each tells onFinished. */
    void failTask (Task& task, const juce::String& message);
    void completeTask (Task& task);

    /** Called on a worker thread when a task ends (ok: done, otherwise failed). Set it
        before adding tasks. */
    std::function<void (Task::Ptr, bool ok)> onFinished;

    /** Takes each received package; without one a received package completes its task
        and stays where it is. Set it before adding tasks. */
    InstallStep installStep;

    /** A task's state in words: "排队中", "37%", "已暂停 37%", "安装中", "完成 ✓",
        "失败 …". */
    static juce::String statusText (const Task& task);

    /** The failure texts. */
    static juce::String cancelledText();  ///< "已取消"
    static juce::String connectionText(); ///< "网络连接失败"
    static juce::String failedText();     ///< "下载失败"
    static juce::String checksumText();   ///< "校验失败"

    /** Seconds without a byte (not counting a pause) before a download is given up. */
    static constexpr int stallTimeoutMs = 30000;
    static constexpr int connectTimeoutMs = 10000;

private:
    class Job;
    void run (Task& task, const std::function<bool()>& shouldExit);
    juce::File temporaryFileFor (const Task& task);

    void trimToNewest (size_t count);

    const juce::File temporaryFolder;
    std::atomic<juce::uint32> fileSerial { 0 };

    juce::CriticalSection lock;
    std::vector<Task::Ptr> tasks;

    // Guards calls of onFinished against the manager going away.
    std::mutex finishLock;
    bool shuttingDown = false;

    juce::ThreadPool pool { 2 }; // last: it is torn down first

    JUCE_DECLARE_NON_COPYABLE (DownloadManager)
};
