#include "downloads/DownloadManager.h"

#include "service/HttpClient.h"
#include "service/Text.h"

#include <sodium.h>

juce::String DownloadManager::cancelledText()
{
    return utf8 ("已取消");
}
juce::String DownloadManager::connectionText()
{
    return utf8 ("网络连接失败");
}
juce::String DownloadManager::failedText()
{
    return utf8 ("下载失败");
}
juce::String DownloadManager::checksumText()
{
    return utf8 ("校验失败");
}

namespace
{
// libcurl hands the body over in pieces of up to this size; larger pieces mean fewer
// calls and writes for the same bytes.
constexpr int readSize = 512 * 1024;
constexpr juce::int64 minimumPackageSize = 100;

/** The ending of an address's last path segment (".sh", ".AppImage"), when it is a
    plain one; empty otherwise. An installer keeps it so the platform can start it. */
juce::String endingOf (const juce::String& address)
{
    auto path = address.fromFirstOccurrenceOf ("://", false, false);
    for (auto stop : { "?", "#" })
        path = path.upToFirstOccurrenceOf (stop, false, false);
    const auto segment = path.fromLastOccurrenceOf ("/", false, false);
    if (! segment.containsChar ('.'))
        return {};

    const auto ending = segment.fromLastOccurrenceOf (".", false, false);
    if (ending.isEmpty() || ending.length() > 12 ||
        ! ending.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        return {};
    return "." + ending;
}

juce::String hex (const unsigned char* bytes, size_t size)
{
    return juce::String::toHexString (bytes, (int) size, 0).toLowerCase();
}
} // namespace

juce::String DownloadManager::statusText (const Task& task)
{
    const auto percent = juce::String ((int) (task.progress * 100.0)) + "%";
    switch (task.state.load())
    {
    case Task::Queued:
        return utf8 ("排队中");
    case Task::Downloading:
        return task.paused ? utf8 ("已暂停 ") + percent : percent;
    case Task::Installing:
        return utf8 ("安装中");
    case Task::Done:
        return utf8 ("完成 ✓");
    case Task::Failed:
        return utf8 ("失败 ") + task.errorText;
    default:
        return {};
    }
}

//==============================================================================
/** One task's run on the pool; its exit flag is how the pool asks it to stop. */
class DownloadManager::Job : public juce::ThreadPoolJob
{
public:
    Job (DownloadManager& managerToUse, Task::Ptr taskToRun)
        : juce::ThreadPoolJob ("download " + taskToRun->id),
          manager (managerToUse),
          task (std::move (taskToRun))
    {
    }

    JobStatus runJob() override
    {
        manager.run (*task, [this] { return shouldExit(); });
        return jobHasFinished;
    }

private:
    DownloadManager& manager;
    Task::Ptr task;
};

//==============================================================================
DownloadManager::DownloadManager (juce::File folder)
    : temporaryFolder (std::move (folder))
{
    if (sodium_init() < 0)
        jassertfalse;
}

DownloadManager::~DownloadManager()
{
    {
        const std::lock_guard<std::mutex> l (finishLock);
        shuttingDown = true; // ends are no longer reported
    }

    // Every job sees its exit flag within about a second (a transfer checks it at
    // least once a second, a paused one every 120 ms) and cleans up after itself.
    pool.removeAllJobs (true, 20000);
}

DownloadManager::Task::Ptr DownloadManager::addTask (const juce::String& id, const juce::String& name,
                                                     const juce::String& version, const juce::String& url, bool isPlugin,
                                                     const juce::String& sha256)
{
    Task::Ptr task (new Task());
    task->id = id;
    task->name = name;
    task->version = version;
    task->url = juce::URL (url);
    task->urlText = url;
    task->isPlugin = isPlugin;
    task->sha256 = sha256.trim().toLowerCase();

    {
        const juce::ScopedLock sl (lock);
        tasks.push_back (task);
    }

    pool.addJob (new Job (*this, task), true);
    return task;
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

void DownloadManager::failTask (Task& task, const juce::String& message)
{
    task.errorText = message;
    task.state = Task::Failed;

    const std::lock_guard<std::mutex> l (finishLock);
    if (! shuttingDown && onFinished)
        onFinished (&task, false);
}

void DownloadManager::completeTask (Task& task)
{
    task.state = Task::Done;

    const std::lock_guard<std::mutex> l (finishLock);
    if (! shuttingDown && onFinished)
        onFinished (&task, true);
}

juce::File DownloadManager::temporaryFileFor (const Task& task)
{
    // Unique per task: the serial tells apart two tasks started in one millisecond.
    const auto ending = task.isPlugin ? juce::String (".zip") : endingOf (task.address());
    return temporaryFolder.getChildFile ("tavikhub-" + task.id + "-" + juce::String (juce::Time::currentTimeMillis()) + "-" +
                                         juce::String (++fileSerial) + ending);
}

//==============================================================================
void DownloadManager::run (Task& task, const std::function<bool()>& shouldExit)
{
    const auto stop = [&task, &shouldExit] { return task.cancelRequested.load() || shouldExit(); };

    if (stop())
    {
        failTask (task, cancelledText());
        return;
    }

    task.state = Task::Downloading;

    // A package may be started as a program: only from https, or http on this machine.
    const auto address = task.address();
    if (! http::isSecureOrLoopback (address))
    {
        failTask (task, failedText());
        return;
    }

    temporaryFolder.createDirectory();
    const auto file = temporaryFileFor (task);
    file.deleteFile();

    std::unique_ptr<juce::FileOutputStream> out;
    bool writeFailed = false;
    int status = 0;
    long long received = 0;
    // The checksum is worked out while the bytes arrive, and only when there is one to meet.
    const bool checksummed = task.sha256.isNotEmpty();
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init (&hash);

    http::Request request;
    request.url = address;
    request.connectTimeoutMs = connectTimeoutMs;
    request.stallTimeoutMs = stallTimeoutMs;
    request.shouldStop = stop;
    request.receiveBufferSize = readSize;
    request.redirects = http::RedirectPolicy::secureOrLoopback;

    const auto response =
        http::perform (request,
                       [&] (const char* data, size_t size, long long announced, int code)
                       {
                           status = code;
                           if (code < 200 || code > 299)
                               return false; // an error page is never taken for a package

                           // Paused: hold the transfer; the connection stays open meanwhile.
                           while (task.paused.load() && ! stop())
                               juce::Thread::sleep (120);
                           if (stop())
                               return false;

                           if (out == nullptr)
                           {
                               out = std::make_unique<juce::FileOutputStream> (file, 0);
                               if (! out->openedOk())
                               {
                                   writeFailed = true;
                                   return false;
                               }
                           }

                           if (! out->write (data, size))
                           {
                               writeFailed = true;
                               return false;
                           }
                           if (checksummed)
                               crypto_hash_sha256_update (&hash, reinterpret_cast<const unsigned char*> (data), size);

                           received += (long long) size;
                           if (announced > 0)
                               task.progress = (double) received / (double) announced;
                           return true;
                       });

    if (out != nullptr)
    {
        // No flush: the framework's flush also syncs the disk, which a scratch file
        // does not need; every write went straight to the file already.
        writeFailed = writeFailed || out->getStatus().failed();
        out.reset();
    }

    const auto failAndClean = [&] (const juce::String& message)
    {
        file.deleteFile();
        failTask (task, message);
    };

    if (stop())
        return failAndClean (cancelledText());

    // The status of a reply without a body never reached the sink.
    if (status == 0)
        status = response.status;
    if (status == 0)
        return failAndClean (connectionText());

    // Not a complete package: an error status, a failed write, a connection that
    // broke off or ended before the announced length, or next to nothing.
    const bool complete = response.connected && status >= 200 && status <= 299 && ! writeFailed &&
                          (response.contentLength <= 0 || received >= response.contentLength) && received >= minimumPackageSize;
    if (! complete)
        return failAndClean (failedText());

    if (checksummed)
    {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final (&hash, digest);
        if (hex (digest, sizeof (digest)) != task.sha256)
            return failAndClean (checksumText());
    }

    if (installStep)
        installStep (*this, &task, file);
    else
        completeTask (task);
}
