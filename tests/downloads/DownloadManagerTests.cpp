// The download manager against a package server on 127.0.0.1 that misbehaves on
// purpose: every way a download ends, pause and cancel, the queue and shutdown.

#include "downloads/DownloadManager.h"
#include "service/Text.h"
#include "support/PackageServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sodium.h>

using Task = DownloadManager::Task;

namespace
{
// Returns the lowercase hex SHA-256 of data, computed with libsodium; the hex has no separators,
// so the 32 digest bytes give 64 characters.
std::string sha256Of (const std::string& data)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (digest, reinterpret_cast<const unsigned char*> (data.data()), data.size());
    return juce::String::toHexString (digest, (int) sizeof (digest), 0).toLowerCase().toStdString();
}

// Each test gets a fresh manager writing into one temp subfolder and its own local server; the two
// callbacks record what the manager reports, so tests can assert on it from their own thread.
struct Downloads : public ::testing::Test
{
    PackageServer server;
    juce::File folder = Platform::get().tempFolder().getChildFile ("downloads-test");
    std::unique_ptr<DownloadManager> manager = std::make_unique<DownloadManager> (folder);

    std::mutex lock;
    std::vector<std::pair<Task::Ptr, bool>> finished;
    std::map<juce::String, std::string> received; ///< task id -> the file handed on

    void SetUp() override
    {
        // The callback may run off the test thread, so each push takes the same lock that
        // finishedCount and the trimming test take.
        manager->onFinished = [this] (Task::Ptr task, bool ok)
        {
            std::lock_guard<std::mutex> l (lock);
            finished.emplace_back (task, ok);
        };
        // Stands in for installing: it copies the downloaded bytes into received, deletes the file
        // so leftovers() can expect an empty folder, and then calls completeTask, which the tests
        // expect to turn the task Done.
        manager->installStep = [this] (DownloadManager& m, Task::Ptr task, const juce::File& file)
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            {
                std::lock_guard<std::mutex> l (lock);
                received[task->id] = std::string ((const char*) data.getData(), data.getSize());
            }
            file.deleteFile();
            m.completeTask (*task);
        };
    }

    void TearDown() override
    {
        // The manager goes first so its downloads stop before the folder they write into is
        // removed; reset on an already empty pointer is harmless, so a test may destroy the
        // manager earlier.
        manager.reset();
        folder.deleteRecursively();
    }

    // An empty sha256 means no checksum is checked; every task shares one display name and
    // version, and only the id, path and kind vary.
    Task::Ptr add (const std::string& path, const juce::String& id = "velvet", bool isPlugin = true,
                   const juce::String& sha256 = {})
    {
        return manager->addTask (id, utf8 ("丝绒混响"), "1.2.0", server.url (path), isPlugin, sha256);
    }

    // A task has ended once isActive turns false, whether it is Done or Failed; the 20 s default
    // leaves room for the throttled replies.
    static bool ends (const Task::Ptr& task, int timeoutMs = 20000)
    {
        return waitUntil ([&] { return ! task->isActive(); }, timeoutMs);
    }

    int finishedCount()
    {
        std::lock_guard<std::mutex> l (lock);
        return (int) finished.size();
    }

    // Lists only the top level of the download folder, files and directories alike; tests expect
    // it to be empty after every ending, success included.
    juce::Array<juce::File> leftovers() const { return folder.findChildFiles (juce::File::findFilesAndDirectories, false); }
};
} // namespace

TEST_F (Downloads, APackageIsHandedOnWhole)
{
    const auto body = PackageServer::bytes (300000);
    server.serve ("/velvet.zip", { 200, body });
    auto task = add ("/velvet.zip");
    ASSERT_TRUE (ends (task));

    EXPECT_EQ (task->state.load(), Task::Done) << task->errorText;
    EXPECT_DOUBLE_EQ (task->progress.load(), 1.0);
    EXPECT_EQ (received["velvet"], body);
    ASSERT_TRUE (waitUntil ([&] { return finishedCount() == 1; }));
    EXPECT_TRUE (finished[0].second);
    EXPECT_EQ (finished[0].first.get(), task.get());
}

TEST_F (Downloads, EveryWayADownloadCanEnd)
{
    // The page is longer than 100 bytes, so the 404 and 500 cases fail on their status and not on
    // the size limit that the 99 and 100 byte cases mark.
    const auto page = "<html><body>" + std::string (400, 'x') + "</body></html>";
    const auto package = PackageServer::bytes (20000, 7);

    struct Case
    {
        const char* name;
        PackageServer::Reply reply;
        // The matching case passes its checksum in uppercase, so the comparison is expected to
        // ignore case.
        juce::String sha256;
        juce::String error; ///< empty: done
    };
    // Reply fields as these cases use them: status, body, whether a length is announced, the
    // announced length, the byte after which the connection drops, a throttling value used only by
    // the slow tests, a delay before answering, a redirect target and a content type; -1 leaves a
    // limit off.
    const Case cases[] = {
        { "404 page", { 404, page, true, -1, -1, 0, 0, {}, "text/html" }, {}, utf8 ("下载失败") },
        { "500 page", { 500, page }, {}, utf8 ("下载失败") },
        { "99 bytes", { 200, std::string (99, 'a') }, {}, utf8 ("下载失败") },
        { "100 bytes", { 200, std::string (100, 'a') }, {}, {} },
        { "no length", { 200, package, false }, {}, {} },
        { "more than announced", { 200, package, true, 10000 }, {}, {} },
        { "drops half way", { 200, package, true, -1, 10000 }, {}, utf8 ("下载失败") },
        { "ends early without a length", { 200, package, false, -1, 150 }, {}, {} },
        { "empty", { 200, "" }, {}, utf8 ("下载失败") },
        { "checksum matches", { 200, package }, juce::String (sha256Of (package)).toUpperCase(), {} },
        { "checksum differs", { 200, package }, juce::String (sha256Of ("something else")), utf8 ("校验失败") },
        { "slow to answer", { 200, package, true, -1, -1, 0, 1500 }, {}, {} },
        { "redirected at home", { 302, "", true, -1, -1, 0, 0, "/case0" }, {}, utf8 ("下载失败") },
        { "redirected off this machine over http",
          { 302, "", true, -1, -1, 0, 0, "http://10.0.0.1/x.zip" },
          {},
          utf8 ("下载失败") },
    };

    int n = 0;
    for (auto& c : cases)
    {
        // n is bumped after the path is built, so the first case is served at /case0 with task id
        // p1; the redirect case points back at /case0, the 404 page, and so fails.
        const std::string path = "/case" + std::to_string (n++);
        server.serve (path, c.reply);
        auto task = add (path, "p" + juce::String (n), true, c.sha256);
        ASSERT_TRUE (ends (task)) << c.name;

        if (c.error.isEmpty())
        {
            EXPECT_EQ (task->state.load(), Task::Done) << c.name << ": " << task->errorText;
            // What is handed on is what the server actually sent: the body cut at dropAfter if
            // set, else at the announced length. "more than announced" expects the first 10000 of
            // 20000 bytes, "ends early without a length" the first 150.
            const auto expected = c.reply.dropAfter >= 0         ? c.reply.body.substr (0, (size_t) c.reply.dropAfter)
                                  : c.reply.announcedLength >= 0 ? c.reply.body.substr (0, (size_t) c.reply.announcedLength)
                                                                 : c.reply.body;
            EXPECT_EQ (received["p" + juce::String (n)], expected) << c.name;
        }
        else
        {
            EXPECT_EQ (task->state.load(), Task::Failed) << c.name;
            EXPECT_EQ (task->errorText, c.error) << c.name;
            EXPECT_EQ (received.count ("p" + juce::String (n)), 0u) << c.name << ": never handed on";
        }
        // googletest evaluates the streamed message only when the check fails, so leftovers()[0]
        // is indexed only when there is a file to name.
        EXPECT_TRUE (leftovers().isEmpty()) << c.name << ": " << leftovers()[0].getFullPathName();
    }
}

TEST_F (Downloads, NoServerOrAnAddressThatIsNotAllowed)
{
    struct Case
    {
        juce::String address, error;
    };
    // Port 9 on the loopback is expected to refuse and yield the network error; the other
    // addresses get the generic failure. The 5 s bound checks that none of them sits out a
    // timeout.
    for (auto c : { Case { "http://127.0.0.1:9/x.zip", utf8 ("网络连接失败") },
                    Case { "http://10.0.0.1/x.zip", utf8 ("下载失败") }, // plain http off this machine: never tried
                    Case { "ftp://127.0.0.1/x.zip", utf8 ("下载失败") }, Case { "velvet.zip", utf8 ("下载失败") },
                    Case { "", utf8 ("下载失败") } })
    {
        const auto start = juce::Time::getMillisecondCounter();
        auto task = manager->addTask ("x", "X", "1", c.address, true);
        ASSERT_TRUE (ends (task)) << c.address;
        EXPECT_EQ (task->errorText, c.error) << c.address;
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u) << c.address;
    }
    EXPECT_TRUE (leftovers().isEmpty());
}

TEST_F (Downloads, PauseHoldsTheConnectionAndResumeGoesOnWithIt)
{
    const auto body = PackageServer::bytes (1200000);
    server.serve ("/slow.zip", { 200, body, true, -1, -1, 400000 });
    auto task = add ("/slow.zip");
    // Pausing only after data has arrived ensures that the connection is open and partly read.
    ASSERT_TRUE (waitUntil ([&] { return task->progress > 0.1; }));

    DownloadManager::togglePause (*task);
    ASSERT_TRUE (task->paused);
    juce::Thread::sleep (400); // what was on its way lands
    // The percentage is truncated: a held value of 0.347 shows as 34.
    const double held = task->progress;
    juce::Thread::sleep (1200);
    EXPECT_EQ (task->progress.load(), held) << "a paused download moved";
    EXPECT_EQ (task->state.load(), Task::Downloading) << "paused is still downloading";
    // The connection stays open while paused; the request count after resuming shows no second
    // request was made.
    EXPECT_EQ (server.openConnections(), 1) << "the connection stays open while paused";
    EXPECT_EQ (DownloadManager::statusText (*task), utf8 ("已暂停 ") + juce::String ((int) (held * 100)) + "%");

    DownloadManager::togglePause (*task);
    ASSERT_TRUE (ends (task));
    EXPECT_EQ (task->state.load(), Task::Done) << task->errorText;
    EXPECT_EQ (server.requestCount ("/slow.zip"), 1) << "resumed on the same connection";
    EXPECT_EQ (received["velvet"], body);
}

TEST_F (Downloads, CancelWhileDownloadingOrPausedRemovesThePartialFile)
{
    server.serve ("/slow.zip", { 200, PackageServer::bytes (2000000), true, -1, -1, 200000 });
    // Both passes reuse the served path; the second pauses first, so a held connection must be
    // closed and its partial file removed just as with a running one.
    for (bool pauseFirst : { false, true })
    {
        auto task = add ("/slow.zip");
        ASSERT_TRUE (waitUntil ([&] { return task->progress > 0.02; }));
        if (pauseFirst)
            DownloadManager::togglePause (*task);
        EXPECT_FALSE (leftovers().isEmpty()) << "the partial file is there";

        DownloadManager::cancel (*task);
        ASSERT_TRUE (ends (task, 5000));
        EXPECT_EQ (task->state.load(), Task::Failed);
        EXPECT_EQ (task->errorText, utf8 ("已取消"));
        EXPECT_TRUE (leftovers().isEmpty());
        EXPECT_TRUE (waitUntil ([&] { return server.openConnections() == 0; }, 5000)) << "the connection was closed";
    }
}

TEST_F (Downloads, TwoAtATimeTheThirdQueuedAndACancelledQueuedTaskNeverConnects)
{
    server.serve ("/slow.zip", { 200, PackageServer::bytes (400000), true, -1, -1, 400000 });
    auto a = add ("/slow.zip", "a");
    auto b = add ("/slow.zip", "b");
    auto c = add ("/slow.zip", "c");
    auto d = add ("/slow.zip", "d");
    // d is cancelled while it is still queued; the final request count of three shows it never
    // reached the server.
    DownloadManager::cancel (*d);

    ASSERT_TRUE (waitUntil ([&] { return a->progress > 0.05 && b->progress > 0.05; }));
    EXPECT_EQ (c->state.load(), Task::Queued);
    EXPECT_EQ (DownloadManager::statusText (*c), utf8 ("排队中"));
    // All four count as active here, the cancelled d included.
    EXPECT_EQ (manager->activeCount(), 4);
    const double mean = manager->overallProgress();
    EXPECT_GT (mean, 0.0);
    // Tasks not yet running add 0 to the mean: a at 0.3, b at 0.2 and c and d at 0 give 0.125,
    // well below the bound; the 0.01 allows for progress read at different moments.
    EXPECT_LT (mean, (a->progress + b->progress) / 2.0 + 0.01) << "queued tasks count with 0";

    for (auto& t : { a, b, c, d })
        ASSERT_TRUE (ends (t));
    EXPECT_EQ (c->state.load(), Task::Done);
    EXPECT_EQ (d->errorText, utf8 ("已取消"));
    EXPECT_EQ (server.requestCount ("/slow.zip"), 3) << "the cancelled task never connected";
    EXPECT_EQ (manager->activeCount(), 0);
    // With nothing active, overallProgress returns -1.
    EXPECT_EQ (manager->overallProgress(), -1.0);
}

TEST_F (Downloads, TheTwentyFirstTaskTrimsTheOldestWhichStillReportsItsEnd)
{
    // The 800 ms delay before each reply keeps every task unfinished while all 21 are added.
    server.serve ("/wait.zip", { 200, PackageServer::bytes (1000), true, -1, -1, 0, 800 });
    std::vector<Task::Ptr> tasks;
    for (int i = 0; i < 21; ++i)
        tasks.push_back (add ("/wait.zip", "t" + juce::String (i)));

    // The list keeps 20 tasks, so adding the 21st drops tasks[0] although it has not ended.
    const auto shown = manager->snapshot();
    ASSERT_EQ (shown.size(), 20u);
    EXPECT_EQ (shown.front().get(), tasks[1].get()) << "the oldest went, running or not";
    EXPECT_EQ (shown.back().get(), tasks[20].get());

    // The trimmed task keeps running, and its end still reaches onFinished.
    ASSERT_TRUE (ends (tasks[0]));
    EXPECT_TRUE (waitUntil (
        [&]
        {
            std::lock_guard<std::mutex> l (lock);
            return std::any_of (finished.begin(), finished.end(), [&] (auto& f) { return f.first.get() == tasks[0].get(); });
        }));
    // Cancelling lets TearDown skip waiting for the remaining downloads.
    for (auto& t : tasks)
        DownloadManager::cancel (*t);
}

TEST_F (Downloads, TemporaryFilesAreUniqueAndKeepTheInstallersEnding)
{
    // Both replies wait 300 ms, so the two velvet downloads are in flight at once, which is when a
    // name clash could occur.
    server.serve ("/velvet.zip", { 200, PackageServer::bytes (5000), true, -1, -1, 0, 300 });
    server.serve ("/setup-3.0.1.sh?x=1", { 200, PackageServer::bytes (5000), true, -1, -1, 0, 300 });

    juce::StringArray names;
    std::mutex namesLock;
    // This installStep neither reads nor deletes the file; TearDown's recursive delete clears it.
    manager->installStep = [&] (DownloadManager& m, Task::Ptr task, const juce::File& file)
    {
        {
            std::lock_guard<std::mutex> l (namesLock);
            names.add (file.getFileName());
        }
        m.completeTask (*task);
    };

    auto a = add ("/velvet.zip");
    auto b = add ("/velvet.zip");
    auto c = add ("/setup-3.0.1.sh?x=1", "drumkit", false);
    for (auto& t : { a, b, c })
        ASSERT_TRUE (ends (t));

    ASSERT_EQ (names.size(), 3);
    // An ascending, case-sensitive sort puts equal names side by side, so comparing neighbours
    // checks that all three names differ.
    names.sort (false);
    EXPECT_NE (names[0], names[1]);
    EXPECT_NE (names[1], names[2]);
    for (auto& name : names)
    {
        EXPECT_TRUE (name.startsWith ("tavikhub-"));
        // The installer's name carries its id and keeps .sh despite the query string; the plugin
        // packages keep .zip.
        EXPECT_TRUE (name.endsWith (name.contains ("drumkit") ? ".sh" : ".zip")) << name;
    }
}

TEST_F (Downloads, ClosingDuringADownloadEndsItPromptlyAndQuietly)
{
    server.serve ("/slow.zip", { 200, PackageServer::bytes (3000000), true, -1, -1, 200000 });
    auto running = add ("/slow.zip", "a");
    auto paused = add ("/slow.zip", "b");
    ASSERT_TRUE (waitUntil ([&] { return running->progress > 0.01 && paused->progress > 0.01; }));
    DownloadManager::togglePause (*paused);

    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the manager must stop a running and a paused download within 4 s, report neither
    // through onFinished and remove both partial files.
    manager.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4000u);
    EXPECT_EQ (finishedCount(), 0) << "ends after closing are not reported";
    EXPECT_TRUE (leftovers().isEmpty());
}

TEST_F (Downloads, ARedirectOnThisMachineIsFollowed)
{
    const auto body = PackageServer::bytes (5000, 3);
    server.serve ("/real.zip", { 200, body });
    // The redirect has an HTML body of its own and points at a full URL on the same server.
    server.serve ("/moved.zip", { 302, "<html>moved</html>", true, -1, -1, 0, 0, server.url ("/real.zip").toStdString() });
    auto task = add ("/moved.zip");
    ASSERT_TRUE (ends (task));
    EXPECT_EQ (task->state.load(), Task::Done) << task->errorText;
    EXPECT_EQ (received["velvet"], body) << "the redirect's own page is not part of the package";
}
