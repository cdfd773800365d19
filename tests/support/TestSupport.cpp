/*
 * Builds the isolated surroundings tests run in: a temporary home whose paths replace HOME and the
 * XDG variables, a local demo service fed from a folder the test writes, and a sign-in session
 * driven on a plain queue. TestHome saves each variable it touches and puts it back when
 * destroyed. LocalService writes the accounts, catalogue, news and install files before starting
 * the service, so its data is fixed at construction. QueuedSession listens to its own session and
 * runs the queue until a sign-in ends.
 */
#include "support/TestSupport.h"

#include <cstdlib>

namespace
{
// The six variables TestHome saves and restores; the two service URL variables are cleared so a
// value from the shell cannot redirect the tests.
const char* const environmentNames[] = { "HOME",           "XDG_DATA_HOME",        "XDG_CONFIG_HOME",
                                         "XDG_CACHE_HOME", "TAVIKHUB_SERVICE_URL", "TAVIKHUB_SITE_URL" };

// An empty value unsets the variable, so on restore a variable that was set but empty comes back
// unset.
void setEnvironment (const char* name, const juce::String& value)
{
    if (value.isEmpty())
        ::unsetenv (name);
    else
        ::setenv (name, value.toRawUTF8(), 1);
}
} // namespace

TestHome::TestHome()
{
    for (auto* name : environmentNames)
        saved.emplace_back (name,
                            juce::String (juce::CharPointer_UTF8 (std::getenv (name) != nullptr ? std::getenv (name) : "")));

    // mkdtemp fills the XXXXXX in place, giving a fresh folder for each TestHome.
    char pattern[] = "/tmp/tavikhub-test-XXXXXX";
    root = juce::File (juce::String (::mkdtemp (pattern)));
    home = root.getChildFile ("home");
    dataHome = home.getChildFile (".local/share");
    configHome = home.getChildFile (".config");
    cacheHome = home.getChildFile (".cache");
    for (auto& f : { dataHome, configHome, cacheHome })
        f.createDirectory();

    setEnvironment ("HOME", home.getFullPathName());
    setEnvironment ("XDG_DATA_HOME", dataHome.getFullPathName());
    setEnvironment ("XDG_CONFIG_HOME", configHome.getFullPathName());
    setEnvironment ("XDG_CACHE_HOME", cacheHome.getFullPathName());
    setEnvironment ("TAVIKHUB_SERVICE_URL", {});
    setEnvironment ("TAVIKHUB_SITE_URL", {});
}

TestHome::~TestHome()
{
    for (auto& [name, value] : saved)
        setEnvironment (name.toRawUTF8(), value);
    // Removes the whole temporary tree, including anything the tests wrote under the private home.
    root.deleteRecursively();
}

juce::StringArray strings (std::initializer_list<juce::String> list)
{
    juce::StringArray a;
    for (auto& s : list)
        a.add (s);
    return a;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // Sleeps 5 ms between checks without running messages, so only another thread can make the
    // condition true; pumpUntil is the message-loop counterpart.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

//==============================================================================
juce::String LocalService::defaultCatalog()
{
    return juce::CharPointer_UTF8 (R"({
      "software": [
        { "id": "tavik-studio", "name": "工作站", "desc": "音乐制作", "version": "2.4.0", "url": "studio.zip" },
        { "id": "tavik-orchestra", "name": "交响乐团", "desc": "管弦乐音色库", "version": "1.8.2", "url": "orchestra.zip" },
        { "id": "tavik-drumkit", "name": "鼓手", "desc": "原声鼓组", "version": "3.0.1", "url": "drumkit.zip" }
      ],
      "plugins": [
        { "id": "velvet-reverb", "name": "丝绒混响", "desc": "算法混响", "version": "1.2.0", "url": "velvet.zip" },
        { "id": "tape-echo", "name": "磁带回声", "desc": "磁带延迟", "version": "2.1.0", "url": "tape.zip" }
      ]
    })");
}

juce::String LocalService::defaultNews()
{
    return juce::CharPointer_UTF8 (R"({ "news": [
        { "id": "1", "type": "promo", "title": "冬季特惠", "body": "全部插件五折", "action": "promo", "ts": 1 },
        { "id": "2", "type": "update", "title": "磁带回声 2.1", "body": "新增抖动同步", "action": "open:tape-echo", "ts": 2 },
        { "id": "3", "type": "new", "title": "新品上市", "body": "丝绒混响", "action": "open:velvet-reverb", "ts": 3 }
    ] })");
}

LocalService::LocalService()
    : LocalService (Data {})
{
}

LocalService::LocalService (Data data, juce::File certificate, juce::File privateKey)
    : folderName ("service"),
      folder (folderName.getFile())
{
    folder.createDirectory();

    juce::Array<juce::var> accounts;
    // Two accounts: a plain one and one whose password holds a quote and a backslash.
    for (auto [account, password] : { std::pair { TestAccounts::account, TestAccounts::password },
                                      std::pair { TestAccounts::quotedAccount, TestAccounts::quotedPassword } })
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("account", account);
        o->setProperty ("passwordHash", DemoService::hashPassword (password, true));
        accounts.add (juce::var (o));
    }
    folder.getChildFile ("accounts.json").replaceWithText (juce::JSON::toString (juce::var (accounts)));
    // An empty Data field falls back to the defaults above, or to an empty object for installs, so
    // an empty catalogue or news file cannot be served this way.
    folder.getChildFile ("catalog.json").replaceWithText (data.catalog.isNotEmpty() ? data.catalog : defaultCatalog());
    folder.getChildFile ("news.json").replaceWithText (data.news.isNotEmpty() ? data.news : defaultNews());
    folder.getChildFile ("packages").createDirectory();
    folder.getChildFile ("update").createDirectory();
    folder.getChildFile ("installs.json").replaceWithText (data.installs.isNotEmpty() ? data.installs : "{}");

    DemoService::Options options { folder, 0, certificate, privateKey };
    options.extraPlugins = data.extraPlugins;
    service = std::make_unique<DemoService> (options);
    // A service that does not start throws, failing the test at construction rather than later.
    if (! service->start())
        throw std::runtime_error ("the local service did not start");
}

LocalService::~LocalService()
{
    // The service is destroyed before its data folder is removed.
    service.reset();
    folder.deleteRecursively();
}

HubSettings LocalService::settings() const
{
    return { service->serviceUrl(), service->siteUrl() };
}

//==============================================================================
struct QueuedSession::Outcome : public HubSession::Listener
{
    // Records how a sign-in ended: finished is set on success and on failure, and failure holds a
    // message only on failure.
    bool finished = false;
    juce::String failure;

    void signInFailed (const juce::String& message) override
    {
        failure = message;
        finished = true;
    }

    void signedIn() override { finished = true; }
};

// The session is given queue's dispatcher, which already exists because queue is declared before
// session.
QueuedSession::QueuedSession (HubSettings settings)
    : session (std::move (settings), Platform::get(), queue.dispatcher()),
      outcome (std::make_unique<Outcome>())
{
    session.addListener (outcome.get());
}

QueuedSession::~QueuedSession()
{
    session.removeListener (outcome.get());
}

juce::String QueuedSession::signIn (const juce::String& account, const juce::String& password)
{
    // Cleared first so an earlier sign-in's result cannot end this wait.
    outcome->finished = false;
    outcome->failure.clear();
    if (session.signIn (account, password) != HubSession::SignInStart::started)
        return "not started";
    // The queue is run, not just polled, so results posted to it reach the listener.
    if (! runUntil ([this] { return outcome->finished; }))
        return "timed out";
    // The worker posts its last result just before it ends.
    if (! waitUntil ([this] { return ! session.isSigningIn(); }))
        return "the worker did not end";
    // Empty after a successful sign-in, the reported message after a refused one.
    return outcome->failure;
}

bool QueuedSession::runUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return queue.runUntil (condition, timeoutMs);
}
