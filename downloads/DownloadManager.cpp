#include "downloads/DownloadManager.h"

DownloadManager::DownloadManager() = default;

DownloadManager::~DownloadManager()
{
    pool.removeAllJobs (true, 5000);
}

void DownloadManager::trimToNewest (size_t count)
{
    if (tasks.size() > count)
        tasks.erase (tasks.begin(), tasks.end() - (std::ptrdiff_t) count);
}

std::vector<DownloadManager::Task::Ptr> DownloadManager::snapshot()
{
    const juce::ScopedLock sl (lock);
    trimToNewest (20);
    return tasks;
}

int DownloadManager::activeCount()
{
    const juce::ScopedLock sl (lock);
    return (int) std::count_if (tasks.begin(), tasks.end(), [] (const Task::Ptr& t) { return t->isActive(); });
}

double DownloadManager::overallProgress()
{
    const juce::ScopedLock sl (lock);
    double sum = 0.0;
    int n = 0;
    for (auto& t : tasks)
        if (t->isActive())
        {
            sum += t->progress.load();
            ++n;
        }
    return n == 0 ? -1.0 : sum / n;
}
