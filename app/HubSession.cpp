#include "app/HubSession.h"

#include "news/NewsFeed.h"
#include "service/SignIn.h"

HubSession::HubSession (HubSettings hubSettings, Platform& platformToUse, Dispatcher dispatcherToUse)
    : juce::Thread ("hubworker"),
      settings (std::move (hubSettings)),
      platform (platformToUse),
      dispatcher (std::move (dispatcherToUse))
{
    jassert (dispatcher != nullptr);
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

    const auto trimmed = accountText.trim();
    if (trimmed.isEmpty() || passwordText.isEmpty())
        return SignInStart::missingFields;

    account = trimmed;
    password = passwordText;
    startThread();
    return SignInStart::started;
}

void HubSession::run()
{
    const auto reply = requestSignIn (settings, account, password);
    if (! reply.ok)
    {
        post ([this, message = reply.error] { tell ([&] (Listener& l) { l.signInFailed (message); }); });
        return;
    }

    setToken (reply.token);

    if (threadShouldExit())
        return;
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

    post ([this] { completeSignIn(); });
}

void HubSession::completeSignIn()
{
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
    return newsRefresher.start ([this, url = settings.serviceUrl]
                                { post ([this, items = fetchNews (url)]() mutable { applyNews (std::move (items)); }); });
}

void HubSession::applyNews (std::optional<std::vector<NewsItem>> items)
{
    newsOk = items.has_value();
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

bool HubSession::openSitePage (const juce::String& path)
{
    return platform.openWebPage (settings.sitePage (path));
}
