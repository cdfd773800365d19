/*
 * Runs the hub's work behind its listeners. `signIn` starts the worker thread, whose `run` signs
 * in, fetches the catalogue and the news, and posts each result. `post` wraps every result so it
 * is dropped once the session is gone. Downloads report their end through `finishDownload`, which
 * updates the installed state and the notice. Plugin installs are also reported to the service on
 * a one-thread pool. Listener calls go through `tell` on the dispatcher's thread.
 */
#include "app/HubSession.h"

#include "news/NewsFeed.h"
#include "service/ServiceClient.h"
#include "service/SignIn.h"
#include "service/Text.h"

HubSession::HubSession (HubSettings hubSettings, Platform& platformToUse, Dispatcher dispatcherToUse)
    : juce::Thread ("hubworker"),
      settings (std::move (hubSettings)),
      platform (platformToUse),
      dispatcher (std::move (dispatcherToUse)),
      downloads (platform.tempFolder())
{
    jassert (dispatcher != nullptr);

    // The finish callback only posts, so `finishDownload` and the listeners run on the
    // dispatcher's thread. The install step runs wherever the download manager calls it.
    downloads.onFinished = [this] (DownloadManager::Task::Ptr task, bool ok)
    { post ([this, task, ok] { finishDownload (task, ok); }); };
    downloads.installStep = [this] (DownloadManager& manager, DownloadManager::Task::Ptr task, const juce::File& package)
    { installer.install (manager, task, package); };
}

HubSession::~HubSession()
{
    // A request on the worker gives up within about a second once asked to, so the
    // second wait is short; the worker must not outlive the session it writes to.
    signalThreadShouldExit();
    if (! waitForThreadToExit (3000))
        waitForThreadToExit (-1);
}

void HubSession::post (std::function<void()> f)
{
    // The wrapper holds only a weak reference to `alive`. Once the session is destroyed, `lock()`
    // yields nothing and `f` is skipped. Because destruction happens on the dispatcher's thread,
    // the session cannot vanish while `f` runs.
    dispatcher (
        [weak = std::weak_ptr<bool> (alive), f = std::move (f)]
        {
            if (weak.lock())
                f();
        });
}

//==============================================================================
juce::String HubSession::getToken() const
{
    // The token is the one field the worker writes and others read across threads, so it alone is
    // guarded by a lock.
    const juce::ScopedLock sl (tokenLock);
    return hubToken;
}

void HubSession::setToken (const juce::String& token)
{
    const juce::ScopedLock sl (tokenLock);
    hubToken = token;
}

HubSession::SignInStart HubSession::signIn (const juce::String& accountText, const juce::String& passwordText)
{
    // One attempt at a time: a double click sends one request.
    if (isThreadRunning())
        return SignInStart::busy;

    // Only the account is trimmed: "  alice " becomes "alice", while the password is kept exactly
    // as typed.
    const auto trimmed = accountText.trim();
    if (trimmed.isEmpty() || passwordText.isEmpty())
        return SignInStart::missingFields;

    // These are written before the worker starts and are not touched again while it runs, because
    // `signIn` returns busy until the worker ends.
    account = trimmed;
    password = passwordText;
    startThread();
    return SignInStart::started;
}

void HubSession::run()
{
    // On failure only the message is posted and no token is stored, so `isSignedIn` stays false.
    const auto reply = requestSignIn (settings, account, password);
    if (! reply.ok)
    {
        post ([this, message = reply.error] { tell ([&] (Listener& l) { l.signInFailed (message); }); });
        return;
    }

    setToken (reply.token);

    if (threadShouldExit())
        return;
    // `catalogue.fetch` runs inside the capture initialiser, so it runs here on the worker. Only
    // its result travels to the dispatcher's thread.
    post (
        [this, fetched = catalogue.fetch (settings.serviceUrl, platform.platformName(), getToken())]() mutable
        {
            catalogueOk = fetched.ok;
            displayList = std::move (fetched.displayList);
            tell ([this] (Listener& l) { l.catalogueChanged (displayList); });
        });

    if (threadShouldExit())
        return;
    post ([this, items = fetchNews (settings.serviceUrl)]() mutable { applyNews (std::move (items)); });

    // Posted last, so listeners get `catalogueChanged` and `newsChanged` before `signedIn`.
    post ([this] { completeSignIn(); });
}

void HubSession::completeSignIn()
{
    // With no callback set, the saved sign-in file is left as it is.
    if (remember)
    {
        if (remember())
            RememberedSignIn { account, password }.save();
        else
            RememberedSignIn::forget();
    }

    setNotice ({});
    tell ([] (Listener& l) { l.signedIn(); });
}

void HubSession::signOut()
{
    setToken ({});
    tell ([] (Listener& l) { l.signedOut(); });
}

//==============================================================================
bool HubSession::refreshNews()
{
    // The fetch runs on the refresher's own thread and only its result is posted back. `start`
    // returns false while an earlier refresh is still running.
    return newsRefresher.start ([this, url = settings.serviceUrl]
                                { post ([this, items = fetchNews (url)]() mutable { applyNews (std::move (items)); }); });
}

void HubSession::applyNews (std::optional<std::vector<NewsItem>> items)
{
    // A failed fetch arrives as `nullopt`. It empties the news and sets `newsOk` to false, yet
    // still counts as a fetch and updates the time.
    newsOk = items.has_value();
    ++newsFetchCount;
    news = std::move (items).value_or (std::vector<NewsItem>());
    newsUpdatedAt = juce::Time::getCurrentTime().formatted ("%H:%M");
    tell ([this] (Listener& l) { l.newsChanged (news); });
}

//==============================================================================
void HubSession::setNotice (const juce::String& text)
{
    notice = text;
    tell ([this] (Listener& l) { l.noticeChanged (notice); });
}

//==============================================================================
HubSession::Action HubSession::primaryAction (const Item& item, DownloadManager::Task::Ptr* started)
{
    // An installed and current product stops here, before the package address is even checked.
    if (itemState (item) == ItemState::installed)
        return Action::none;

    if (item.url.isEmpty())
    {
        setNotice (item.name + utf8 (" 该平台暂无安装包"));
        return Action::noPackage;
    }

    auto task = downloads.addTask (item.id, item.name, item.version, item.url, item.isPlugin, item.sha256);
    if (started != nullptr)
        *started = task;
    setNotice (item.name + utf8 (" 开始下载…"));
    // Capturing by reference is fine because `tell` calls every listener before returning.
    tell ([&task] (Listener& l) { l.downloadStarted (task); });
    return Action::downloadStarted;
}

void HubSession::uninstall (const Item& item)
{
    const auto outcome = installer.uninstall (item);
    // The installs entry is removed whatever the uninstaller reported; the outcome text only
    // reaches the notice.
    catalogue.removeInstalled (item.id);
    setNotice (item.name + outcome);
    tell ([&item] (Listener& l) { l.productRemoved (item); });
}

DownloadManager::Task::Ptr HubSession::pendingTaskOf (const juce::String& productId)
{
    // Scans a snapshot of the tasks and returns the first queued or downloading task of the
    // product.
    for (auto& task : downloads.snapshot())
        if (task->id == productId &&
            (task->state == DownloadManager::Task::Queued || task->state == DownloadManager::Task::Downloading))
            return task;
    return nullptr;
}

double HubSession::downloadProgressOf (const juce::String& productId)
{
    for (auto& task : downloads.snapshot())
        if (task->id == productId && task->state == DownloadManager::Task::Downloading)
            return task->progress;
    // A queued task also gives -1, since only a task that is downloading has progress.
    return -1.0;
}

void HubSession::finishDownload (DownloadManager::Task::Ptr task, bool ok)
{
    if (! ok)
    {
        // The task's own error text is used, after two spaces, when it has one; otherwise a
        // generic failure message is shown.
        setNotice (task->name + (task->errorText.isNotEmpty() ? "  " + task->errorText : utf8 (" 下载失败")));
        tell ([&task] (Listener& l) { l.downloadFinished (task, false); });
        return;
    }

    // Only plugins are reported. The report is queued on the `reports` pool, so this method never
    // waits for the service.
    if (task->isPlugin)
        sendInstallationReport (*task);

    catalogue.setInstalled (task->id, task->version);

    // Three notices: a plugin, a program installed directly, or a package whose installer was only
    // launched.
    if (task->isPlugin)
        setNotice (task->name + utf8 (" 安装完成 ✓（宿主里扫描即可看到）"));
    else if (task->installedAsProgram)
        setNotice (task->name + utf8 (" 安装完成 ✓（开始菜单/桌面/启动台可打开）"));
    else
        setNotice (task->name + utf8 (" 已下载，安装器已启动，按提示安装即可"));

    tell ([&task] (Listener& l) { l.downloadFinished (task, true); });
}

namespace
{
/** One installation report; it gives up when the session closes. */
class ReportJob : public juce::ThreadPoolJob
{
public:
    ReportJob (juce::String urlToUse, juce::String bodyToSend, juce::String tokenToUse)
        : juce::ThreadPoolJob ("installation report"),
          url (std::move (urlToUse)),
          body (std::move (bodyToSend)),
          token (std::move (tokenToUse))
    {
    }

    JobStatus runJob() override
    {
        // The cancel check lets the request stop once the pool asks its jobs to exit, for example
        // when the pool is destroyed with the session.
        servicePost (url, body, token, false, [this] { return shouldExit(); });
        return jobHasFinished;
    }

private:
    const juce::String url, body, token;
};
} // namespace

void HubSession::sendInstallationReport (const DownloadManager::Task& task)
{
    // With `true`, the pool deletes the job after it finishes.
    reports.addJob (new ReportJob (settings.serviceUrl + "/installed?platform=" + platform.platformName(),
                                   jsonObjectOfStrings ({ { "pluginId", task.id }, { "version", task.version } }), getToken()),
                    true);
}

bool HubSession::openSitePage (const juce::String& path)
{
    return platform.openWebPage (settings.sitePage (path));
}
