// The hub's session on a plain queue against the local service: signing in and out,
// the order of what it tells, remembering, and shutting down during an attempt.

#include "service/HubLog.h"
#include "service/RememberedSignIn.h"
#include "service/SignIn.h"
#include "service/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Writes down what a session tells, in order. */
struct Recorder : public HubSession::Listener
{
    // Each notification becomes one string appended in arrival order, so a test can compare the
    // whole sequence with one StringArray; list notifications keep only the row count, e.g. seven
    // catalogue rows record "catalogue 7".
    juce::StringArray events;

    void signInFailed (const juce::String& message) override { events.add ("failed " + message); }
    void catalogueChanged (const std::vector<Item>& rows) override
    {
        events.add ("catalogue " + juce::String ((int) rows.size()));
    }
    void newsChanged (const std::vector<NewsItem>& news) override { events.add ("news " + juce::String ((int) news.size())); }
    void signedIn() override { events.add ("signed in"); }
    void signedOut() override { events.add ("signed out"); }
    void noticeChanged (const juce::String& notice) override { events.add ("notice " + notice); }
};

struct SessionSignIn : public ::testing::Test
{
    // Declared before the hub because members are built in declaration order: the hub's
    // initialiser reads service.settings(), and the hub is destroyed before the service it talks
    // to.
    LocalService service;
    QueuedSession hub { service.settings() };
    Recorder recorder;

    // The recorder is declared after the hub, so it is destroyed first; detaching it in TearDown
    // means the hub never holds a pointer to a recorder that is gone.
    void SetUp() override { hub.session.addListener (&recorder); }
    void TearDown() override { hub.session.removeListener (&recorder); }

    // Counts the login requests the local service has received so far, which lets a test prove an
    // attempt sent nothing or exactly one request.
    int logins() { return service->requestCount ("/api/hub/login"); }
};
} // namespace

TEST_F (SessionSignIn, WrongPasswordTellsTheServicesTextAndFetchesNothing)
{
    // The helper returns the message the session reported, and here that is the service's own text
    // passed through unchanged.
    EXPECT_EQ (hub.signIn (TestAccounts::account, "wrong"), utf8 ("账号或密码错误"));
    EXPECT_FALSE (hub.session.isSignedIn());
    EXPECT_EQ (recorder.events, juce::StringArray (utf8 ("failed 账号或密码错误")));
    // After a failed login neither the catalogue nor the news is fetched.
    EXPECT_EQ (service->requestCount ("/api/hub/catalog"), 0);
    EXPECT_EQ (service->requestCount ("/api/hub/news"), 0);
}

TEST_F (SessionSignIn, AReplyThatIsNoObjectIsANetworkError)
{
    // The login reply becomes an HTML page, so the session gets no JSON object and reports the
    // generic network error rather than anything taken from the body.
    service->overrideReply ("/api/hub/login", "<html>502 Bad Gateway</html>", "text/html");
    EXPECT_EQ (hub.signIn(), SignInText::networkError());
    EXPECT_FALSE (hub.session.isSignedIn());
}

TEST (SessionWithoutService, NoServerIsANetworkError)
{
    // Both URLs point at a local port where the test expects no server, so the connection itself
    // fails.
    QueuedSession hub (HubSettings { "http://127.0.0.1:9/api/hub", "http://127.0.0.1:9" });
    EXPECT_EQ (hub.signIn(), SignInText::networkError());
}

TEST_F (SessionSignIn, MissingFieldsSendNothing)
{
    // The cases are an empty account, a whitespace-only account (so the check runs after
    // trimming), an empty password and both empty; streaming the account names the failing case.
    for (auto [account, password] :
         { std::pair<const char*, const char*> { "", "x" }, { "   ", "x" }, { "alice", "" }, { "", "" } })
        EXPECT_EQ (hub.session.signIn (account, password), HubSession::SignInStart::missingFields) << account;

    // Drains the queue so that any request or notification posted later would be counted before
    // the checks.
    hub.queue.runPending();
    EXPECT_EQ (logins(), 0);
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (SessionSignIn, SuccessTellsCatalogueAndNewsBeforeSignedIn)
{
    // An empty returned message means success; the account carries spaces on both sides to test
    // trimming.
    ASSERT_EQ (hub.signIn ("  alice ", TestAccounts::password), "");
    // The empty "notice " entry is the notice being cleared during sign-in; it comes after both
    // lists and before "signed in".
    EXPECT_EQ (recorder.events, juce::StringArray ("catalogue 7", "news 3", "notice ", "signed in"));
    EXPECT_TRUE (hub.session.isSignedIn());
    EXPECT_EQ (hub.session.getAccount(), "alice") << "trimmed";
    EXPECT_FALSE (hub.session.isSigningIn());

    // The catalogue went out with the new token and this platform; the news without it.
    const auto catalog = service->lastRequest ("/api/hub/catalog");
    EXPECT_EQ (juce::String (catalog.headers.at ("x-hub-token")), hub.session.getToken());
    EXPECT_EQ (catalog.query, "platform=linux");
    // A count of zero shows the header is absent, not merely empty.
    EXPECT_EQ (service->lastRequest ("/api/hub/news").headers.count ("x-hub-token"), 0u);

    // The token lives in memory only.
    EXPECT_FALSE (hubLogFile().loadFileAsString().contains (hub.session.getToken()));
}

TEST_F (SessionSignIn, PasswordWithQuoteAndBackslashSignsIn)
{
    EXPECT_EQ (hub.signIn (TestAccounts::quotedAccount, TestAccounts::quotedPassword), "");
    // In the expected JSON the password's quote is sent as \" and its backslash as \\.
    EXPECT_EQ (service->lastRequest ("/api/hub/login").body, R"({"account":"bob","password":"pa\"ss\\word"})");
}

TEST_F (SessionSignIn, ASecondAttemptWhileOneRunsSendsNothing)
{
    // A 300 ms reply delay keeps the first attempt running while the second call is made.
    service->setReplyDelay (300);
    ASSERT_EQ (hub.session.signIn (TestAccounts::account, TestAccounts::password), HubSession::SignInStart::started);
    EXPECT_EQ (hub.session.signIn (TestAccounts::quotedAccount, TestAccounts::quotedPassword), HubSession::SignInStart::busy);
    // Waits for the first attempt to finish, then drains the queue so a second login, if one had
    // been queued, would be counted.
    ASSERT_TRUE (hub.runUntil ([&] { return hub.session.isSignedIn() && ! hub.session.isSigningIn(); }));
    hub.queue.runPending();
    EXPECT_EQ (logins(), 1);
    EXPECT_EQ (hub.session.getAccount(), TestAccounts::account) << "the running attempt keeps its account";
}

TEST_F (SessionSignIn, RememberingIsAskedAtSuccessOnly)
{
    // A saved entry with known content lets each later step show whether the file was touched.
    ASSERT_TRUE ((RememberedSignIn { "old", "pw" }).save());
    const auto before = RememberedSignIn::file().loadFileAsString();

    // Without a question the file is left alone.
    ASSERT_EQ (hub.signIn(), "");
    EXPECT_EQ (RememberedSignIn::file().loadFileAsString(), before);

    // asked counts how often the session asks; answer is what it is told.
    int asked = 0;
    bool answer = true;
    hub.session.setRememberSignIn (
        [&]
        {
            ++asked;
            return answer;
        });

    EXPECT_NE (hub.signIn (TestAccounts::account, "wrong"), "");
    EXPECT_EQ (asked, 0) << "a failure asks nothing";
    EXPECT_EQ (RememberedSignIn::file().loadFileAsString(), before);

    ASSERT_EQ (hub.signIn (TestAccounts::quotedAccount, TestAccounts::quotedPassword), "");
    EXPECT_EQ (asked, 1);
    auto remembered = RememberedSignIn::load();
    ASSERT_TRUE (remembered.has_value());
    EXPECT_EQ (remembered->account, TestAccounts::quotedAccount);
    EXPECT_EQ (remembered->password, TestAccounts::quotedPassword);

    // With the answer false at a success, the file is removed, not merely left as it was.
    answer = false;
    ASSERT_EQ (hub.signIn(), "");
    EXPECT_FALSE (RememberedSignIn::file().exists());
}

TEST_F (SessionSignIn, SignOutSendsNothingAndKeepsTheCatalogue)
{
    ASSERT_EQ (hub.signIn(), "");
    // Totals the login and catalogue requests before sign-out, so any request that sign-out sends
    // would raise the sum.
    const int requests = logins() + service->requestCount ("/api/hub/catalog");
    hub.session.signOut();
    EXPECT_FALSE (hub.session.isSignedIn());
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "signed out");
    // The display list keeps its seven rows and the catalogue its two plugins after sign-out.
    EXPECT_EQ (hub.session.getDisplayList().size(), 7u);
    EXPECT_EQ (hub.session.getCatalogue().getPlugins().size(), 2u);
    EXPECT_EQ (logins() + service->requestCount ("/api/hub/catalog"), requests);
}

TEST_F (SessionSignIn, TheNoticeIsClearedAtEachSignIn)
{
    // Setting a notice tells the listeners at once, so it is the first recorded event.
    hub.session.setNotice (utf8 ("丝绒混响 开始下载…"));
    EXPECT_EQ (recorder.events[0], utf8 ("notice 丝绒混响 开始下载…"));
    ASSERT_EQ (hub.signIn(), "");
    EXPECT_TRUE (hub.session.getNotice().isEmpty());
}

TEST (SessionShutdown, DuringAnAttemptItWaitsAtMostThreeSecondsAndDropsLateResults)
{
    LocalService service;
    // A 5000 ms reply delay is longer than the three-second limit, so the reset happens while the
    // login is still waiting for its answer.
    service->setReplyDelay (5000);
    DispatchQueue queue;
    Recorder recorder;
    // Built directly in a unique_ptr so the test can destroy the session in the middle of an
    // attempt.
    auto session = std::make_unique<HubSession> (service.settings(), Platform::get(), queue.dispatcher());
    session->addListener (&recorder);
    ASSERT_EQ (session->signIn (TestAccounts::account, TestAccounts::password), HubSession::SignInStart::started);
    // Waits until the request has reached the service, so the attempt is really in flight when the
    // session is destroyed.
    ASSERT_TRUE (waitUntil ([&] { return service->requestCount ("/api/hub/login") > 0; }, 5000));

    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the session during the attempt must return in under 3000 ms of the millisecond
    // counter.
    session.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);

    queue.runPending(); // whatever the worker posted finds no session
    // On failure, the unexpected events are printed joined by commas.
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");
}
