// The news feed: its replies, card actions, and the session's fetch and timed refresh
// against the local service.

#include "news/NewsFeed.h"
#include "service/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST (NewsReply, RepliesOfEveryShape)
{
    // Each reply lacks something a feed needs: valid JSON, an object at the top, an ok that is
    // boolean true, or news as an array. "ok":1 and "ok":"yes" show that only a boolean true
    // counts, and the ok-false case shows a list is ignored when ok is false.
    for (auto failure :
         { "", "not json", "[]", R"({"ok":false,"news":[{"title":"x"}]})", R"({"news":[{"title":"x"}]})",
           R"({"ok":true,"news":{"title":"x"}})", R"({"ok":true})", R"({"ok":"yes","news":[]})", R"({"ok":1,"news":[]})" })
    {
        // readNewsReply tells a failure (no value) from an empty feed, while parseNewsReply
        // flattens both to an empty vector, so every shape is checked through both.
        EXPECT_FALSE (readNewsReply (failure).has_value()) << failure;
        EXPECT_TRUE (parseNewsReply (failure).empty()) << failure;
    }

    // Unlike the failures above, an empty array with ok true is a success: it has a value, and
    // that value is empty.
    const auto empty = readNewsReply (R"({"ok":true,"news":[]})");
    ASSERT_TRUE (empty.has_value()) << "an empty feed is a feed";
    EXPECT_TRUE (empty->empty());
    // Unknown top-level keys are ignored, and each empty object still yields one item, so two {}
    // give a size of 2.
    EXPECT_EQ (parseNewsReply (R"({"ok":true,"news":[{},{}],"extra":1})").size(), 2u);
}

TEST (NewsReply, ElementsOfAnyShapeBecomeItems)
{
    // Three elements of different kinds: an object with only a title, a bare number, and an object
    // with a numeric id, a null type and a numeric ts.
    const auto items = parseNewsReply (R"({"ok":true,"news":[{"title":"only a title"},7,{"id":1,"type":null,"ts":1700000000}]})");
    ASSERT_EQ (items.size(), 3u);
    const auto& a = items[0];
    EXPECT_EQ (a.title, "only a title");
    // Fields missing from an object come out as empty strings; the element itself is kept.
    EXPECT_TRUE (a.type.isEmpty() && a.body.isEmpty() && a.action.isEmpty() && a.id.isEmpty() && a.ts.isEmpty());
    // An element that is not an object still takes its slot in the list, with every field empty.
    EXPECT_TRUE (items[1].title.isEmpty() && items[1].id.isEmpty()) << "an element that is no object";
    // Numbers are kept as their text: id 1 reads "1", and ts keeps all ten digits.
    EXPECT_EQ (items[2].id, "1");
    EXPECT_EQ (items[2].ts, "1700000000");
}

TEST (NewsActionText, WhatEachTextAsksFor)
{
    struct Case
    {
        const char* text;
        NewsAction::Kind kind;
        const char* productId;
    };
    // Only the exact lowercase "promo" opens the plugins page. Any text with a colon selects a
    // product, whose id is what lies between the first colon and the next one. So
    // "open:tape-echo:extra" gives "tape-echo", and "open:" or ":" gives an empty id. Text without
    // a colon does nothing.
    for (auto c : { Case { "promo", NewsAction::openPluginsPage, "" }, Case { "Promo", NewsAction::none, "" },
                    Case { "update", NewsAction::none, "" }, Case { "", NewsAction::none, "" },
                    Case { "open:tape-echo", NewsAction::selectProduct, "tape-echo" },
                    Case { "open:tape-echo:extra", NewsAction::selectProduct, "tape-echo" },
                    Case { "anything:x", NewsAction::selectProduct, "x" }, Case { "open:", NewsAction::selectProduct, "" },
                    Case { ":", NewsAction::selectProduct, "" } })
    {
        const auto action = parseNewsAction (c.text);
        EXPECT_EQ (action.kind, c.kind) << c.text;
        EXPECT_EQ (action.productId, c.productId) << c.text;
    }
}

//==============================================================================
namespace
{
// Fixture with a local service and a queued session over its settings, signed in before each test.
// Every test therefore starts with one news request already made at sign-in.
struct NewsFeed : public ::testing::Test
{
    LocalService service;
    QueuedSession hub { service.settings() };

    // signIn returns an error text, and empty means success; a failure here stops the test before
    // its body runs.
    void SetUp() override { ASSERT_EQ (hub.signIn(), ""); }

    int newsRequests() { return service->requestCount ("/api/hub/news"); }

    /** Starts a timed refresh and runs the queue until its result is in. */
    void refresh()
    {
        // Counting first lets the wait tell this refresh's request apart from earlier ones.
        const int before = newsRequests();
        ASSERT_TRUE (hub.session.refreshNews());
        // Waiting only for the flag could pass before the request went out; requiring the count to
        // rise as well ties the wait to this refresh.
        ASSERT_TRUE (hub.runUntil ([&] { return newsRequests() > before && ! hub.session.isRefreshingNews(); }));
        // The refresh posts its result to the queue, so the session only sees it once pending work
        // runs.
        hub.queue.runPending();
    }
};
} // namespace

TEST_F (NewsFeed, FetchedAtSignIn)
{
    // Exactly one request so far: the one sign-in made in SetUp.
    EXPECT_EQ (newsRequests(), 1);
    ASSERT_EQ (hub.session.getNews().size(), 3u);
    EXPECT_TRUE (hub.session.newsFetched());
    EXPECT_EQ (hub.session.getNews()[1].action, "open:tape-echo");
    EXPECT_EQ (hub.session.getNews()[2].ts, "3") << "a numeric ts is kept as its text";
    EXPECT_EQ (hub.session.getNewsUpdatedAt(), juce::Time::getCurrentTime().formatted ("%H:%M"));
}

TEST_F (NewsFeed, TheRefreshRunsInTheBackgroundOneAtATime)
{
    // Every reply is held back 3 s, longer than the 2 s bound below, so a refreshNews that blocked
    // on the reply would fail the timing check.
    service->setReplyDelay (3000);
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (hub.session.refreshNews());
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u) << "the caller waited for the 3 s reply";
    // While a refresh is in flight, refreshNews returns false and starts nothing; the count of 2
    // below confirms only one more request went out.
    EXPECT_FALSE (hub.session.refreshNews()) << "a second refresh while one runs";

    ASSERT_TRUE (hub.runUntil ([&] { return ! hub.session.isRefreshingNews(); }));
    hub.queue.runPending();
    EXPECT_EQ (newsRequests(), 2);
    EXPECT_EQ (hub.session.getNews().size(), 3u);
}

TEST_F (NewsFeed, EveryFailureEmptiesTheListAndStillTakesTheTime)
{
    // Each bad reply follows a good two-item one, so an empty list afterwards shows the failure
    // cleared the earlier items instead of keeping them.
    for (auto reply : { "", "not json", R"({"ok":false,"news":[{"title":"x"}]})", R"({"ok":true})" })
    {
        service->overrideReply ("/api/hub/news", R"({"ok":true,"news":[{"title":"a"},{"title":"b"}]})");
        refresh();
        ASSERT_EQ (hub.session.getNews().size(), 2u);

        service->overrideReply ("/api/hub/news", reply);
        refresh();
        EXPECT_TRUE (hub.session.getNews().empty()) << reply;
        EXPECT_FALSE (hub.session.newsFetched()) << reply;
        // A failure still records the time of the attempt.
        EXPECT_NE (hub.session.getNewsUpdatedAt(), "-") << reply;
    }
}

TEST_F (NewsFeed, NoServiceEmptiesTheList)
{
    // With the service stopped, the request cannot connect, and the list still ends up empty.
    service->stop();
    ASSERT_TRUE (hub.session.refreshNews());
    ASSERT_TRUE (hub.runUntil ([&] { return ! hub.session.isRefreshingNews(); }));
    hub.queue.runPending();
    EXPECT_TRUE (hub.session.getNews().empty());
}

TEST_F (NewsFeed, SigningOutKeepsTheList)
{
    hub.session.signOut();
    EXPECT_EQ (hub.session.getNews().size(), 3u);
}

TEST (NewsFeedShutdown, DestroyingTheSessionDuringARefreshEndsItPromptly)
{
    // Built by hand, without the fixture, so the session can be destroyed alone while the service
    // and the queue outlive it.
    LocalService service;
    DispatchQueue queue;
    auto session = std::make_unique<HubSession> (service.settings(), Platform::get(), queue.dispatcher());

    // A 15 s delay is far past the 8 s bound below, so a destructor that waited for the reply
    // would fail.
    service->setReplyDelay (15000);
    ASSERT_TRUE (session->refreshNews());
    // Waits until the request has reached the service, so the session is destroyed mid-request
    // rather than before anything was sent.
    ASSERT_TRUE (waitUntil ([&] { return service->requestCount ("/api/hub/news") > 0; }, 5000));

    // The reply is still seconds away: the session gives the request up instead of waiting.
    const auto start = juce::Time::getMillisecondCounter();
    session.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 8000u) << "closing waited for the 15 s reply";
    queue.runPending(); // what the refresh posted finds no session
}
