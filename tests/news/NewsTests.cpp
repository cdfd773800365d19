// The news in the window: fetched at sign-in and on the timer, the news page's
// drawing and the actions of its cards. The shapes of a reply are the core's tests.

#include "app/HubWindow.h"
#include "app/Palette.h"
#include "news/NewsItem.h"
#include "news/NewsPage.h"
#include "service/Text.h"
#include "support/SignedInHub.h"

#include <gtest/gtest.h>

namespace
{
struct News : public SignedInHub
{
    void SetUp() override
    {
        SignedInHub::SetUp();
        hub.stopTimer(); // the test runs the ticks itself
    }

    /** Ticks until the counter wraps; returns how many ticks that took. */
    int ticksToNextRefresh()
    {
        for (int i = 1; i <= 9000; ++i)
        {
            hub.timerCallback();
            if (hub.getNewsTickCounter() == 0)
                return i;
        }
        return -1;
    }

    /** Waits for the timed refresh to reach the service and its list the page. */
    bool refreshArrives (int expectedRequests)
    {
        return pumpUntil ([&] { return newsRequests() >= expectedRequests && fetched() >= expectedRequests; }, 15000);
    }

    int newsRequests() { return service->requestCount ("/api/hub/news"); }
    /** News results the window has taken, one per request that ended. */
    int fetched() { return hub.getSession().getNewsFetchCount(); }

    /** Runs the timer's ticks, then lets a refresh they started land. */
    void tick (int times)
    {
        const int before = newsRequests();
        const bool refreshes = hub.getNewsTickCounter() + times >= 9000 && hub.isSignedIn();
        for (int i = 0; i < times; ++i)
            hub.timerCallback();
        if (refreshes)
            EXPECT_TRUE (refreshArrives (before + 1));
    }
};
} // namespace

TEST_F (News, FetchedAtSignInAndSizedToItsItems)
{
    EXPECT_EQ (newsRequests(), 1);
    ASSERT_EQ (hub.newsPage.items.size(), 3u);
    EXPECT_EQ (hub.newsPage.items[0].type, "promo");
    EXPECT_EQ (hub.newsPage.items[1].action, "open:tape-echo");
    EXPECT_EQ (hub.newsPage.items[2].ts, "3") << "a numeric ts is kept as its text";
    EXPECT_EQ (hub.newsPage.getHeight(), 3 * 86 + 26);
    EXPECT_EQ (hub.newsPage.getWidth(), 426) << "the viewport's visible width";
    EXPECT_EQ (hub.newsPage.updatedAt, juce::Time::getCurrentTime().formatted ("%H:%M"));
}

TEST_F (News, RefreshedEvery9000thTickWhileSignedIn)
{
    // Some ticks ran while signing in: align with the counter first.
    ASSERT_GT (ticksToNextRefresh(), 0);
    ASSERT_TRUE (refreshArrives (2));
    EXPECT_EQ (ticksToNextRefresh(), 9000);
    ASSERT_TRUE (refreshArrives (3));
    EXPECT_EQ (hub.newsPage.items.size(), 3u);

    // Signed out, the counter stands still; signing in again does not reset it.
    for (int i = 0; i < 4000; ++i)
        hub.timerCallback();
    hub.signOut();
    for (int i = 0; i < 9000; ++i)
        hub.timerCallback();
    EXPECT_EQ (hub.getNewsTickCounter(), 4000);
    pumpFor (200);
    EXPECT_EQ (newsRequests(), 3);

    ASSERT_TRUE (signIn (hub));
    hub.stopTimer();
    EXPECT_EQ (newsRequests(), 4);
    EXPECT_EQ (ticksToNextRefresh(), 5000) << "the count goes on from where it stood";
    EXPECT_TRUE (refreshArrives (5));
}

TEST_F (News, TimedRefreshLeavesTheWindowResponsive)
{
    // The reply takes 6 s: a timer that waited for it would take at least that long.
    service->setReplyDelay (6000);
    const auto start = juce::Time::getMillisecondCounter();
    ticksToNextRefresh();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4000u) << "the timer waited for the service";
    EXPECT_TRUE (refreshArrives (2));
}

TEST_F (News, ClosingTheWindowDuringATimedRefreshEndsItPromptly)
{
    const int before = newsRequests();
    auto other = std::make_unique<HubWindow> (service.settings());
    other->setSize (1180, 780);
    ASSERT_TRUE (signIn (*other));
    other->stopTimer();

    service->setReplyDelay (15000);
    for (int i = 0; i < 9000; ++i)
        other->timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return newsRequests() >= before + 2; }, 3000)) << "the refresh never went out";

    // The reply is still seconds away: closing gives the request up instead of waiting.
    const auto start = juce::Time::getMillisecondCounter();
    other.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 8000u) << "closing waited for the 15 s reply";
    pumpFor (200); // whatever the refresh posted finds no window
    EXPECT_EQ (hub.newsPage.items.size(), 3u);
}

TEST_F (News, AFailedRefreshEmptiesThePageAndStillTakesTheTime)
{
    hub.newsPage.updatedAt = "-";
    service->overrideReply ("/api/hub/news", "not json");
    tick (9000);
    EXPECT_TRUE (hub.newsPage.items.empty());
    EXPECT_EQ (hub.newsPage.getHeight(), 26);
    EXPECT_NE (hub.newsPage.updatedAt, "-");
}

TEST_F (News, SigningOutKeepsTheList)
{
    hub.signOut();
    EXPECT_EQ (hub.newsPage.items.size(), 3u);
}

TEST_F (News, NoServiceEmptiesThePage)
{
    service->stop();
    hub.newsPage.updatedAt = "-";
    for (int i = 0; i < 9000; ++i)
        hub.timerCallback();
    EXPECT_TRUE (pumpUntil ([&] { return hub.newsPage.updatedAt != "-"; }, 5000));
    EXPECT_TRUE (hub.newsPage.items.empty());
}

TEST_F (News, CardActions)
{
    hub.newsButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return hub.newsPop.isVisible(); }, 2000));

    // "promo" opens the plugins page and keeps the pop-up open.
    hub.openNewsAction ("promo");
    EXPECT_EQ (platform.openedPages, juce::StringArray (service->siteUrl() + "/plugins"));
    EXPECT_TRUE (hub.newsPop.isVisible());

    // The comparison is case-sensitive, and a word without ":" does nothing.
    for (auto action : { "Promo", "update", "" })
    {
        hub.openNewsAction (action);
        EXPECT_TRUE (hub.newsPop.isVisible()) << action;
    }
    EXPECT_EQ (platform.openedPages.size(), 1);

    // word:id selects the product and closes the pop-up.
    hub.openNewsAction ("open:tape-echo:extra");
    EXPECT_FALSE (hub.newsPop.isVisible());
    EXPECT_EQ (hub.detailPanel.item.id, "tape-echo");
    EXPECT_EQ (hub.itemsPage->selectedIndex, 6);

    // An empty or unknown id, or a header's empty id, closes without selecting.
    for (auto action : { "open:", "open:nothing", ":" })
    {
        hub.newsPop.setVisible (true);
        hub.openNewsAction (action);
        EXPECT_FALSE (hub.newsPop.isVisible()) << action;
        EXPECT_EQ (hub.itemsPage->selectedIndex, 6) << action;
    }
}

TEST_F (News, ClickingABandFollowsItsAction)
{
    hub.newsPop.setVisible (true);
    auto& page = hub.newsPage;

    clickAt (page, { 200, 3 }); // the first card's top gap
    EXPECT_EQ (platform.openedPages.size(), 1);

    clickAt (page, { 200, 86 + 40 });
    EXPECT_EQ (hub.detailPanel.item.id, "tape-echo");
    EXPECT_FALSE (hub.newsPop.isVisible());

    hub.newsPop.setVisible (true);
    clickAt (page, { 200, 3 * 86 + 10 }); // the footer
    EXPECT_TRUE (hub.newsPop.isVisible());
    EXPECT_EQ (platform.openedPages.size(), 1);
}

//==============================================================================
namespace
{
NewsItem newsItem (const char* type, const char* title = "标题", const char* body = "正文")
{
    return { "id", type, utf8 (title), utf8 (body), "", "" };
}

juce::Image renderPage (NewsPage& page, int width = 426)
{
    page.setSize (width, page.contentHeight());
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (Palette::white);
    page.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (NewsPageDrawing, BadgesAndTheNewTagPerType)
{
    NewsPage page;
    page.items = { newsItem ("promo"), newsItem ("update"), newsItem ("new"), newsItem (""), newsItem ("other") };
    const auto image = renderPage (page);
    saveArtifact (image, "news-page");

    // Badge area of band i: (12, t + 26, 46, 34); sample beside its glyph.
    struct Case
    {
        int band;
        juce::Colour badge;
        bool tag;
    };
    for (auto c : { Case { 0, Palette::newsPromo, false }, Case { 1, Palette::newsUpdate, false },
                    Case { 2, Palette::accent, true }, Case { 3, Palette::accent, false }, Case { 4, Palette::accent, false } })
    {
        const int t = c.band * 86;
        EXPECT_TRUE (closeTo (image.getPixelAt (16, t + 44), c.badge, 2)) << "band " << c.band;
        EXPECT_GT (countPixels (image, { 12, t + 26, 46, 34 }, Palette::white, 10), 20) << "glyph of band " << c.band;

        // The red tag sits at the right end of the title line: x from 70 + 14 + 328 - 58 + 2 = 356.
        const int tagPixels = countPixels (image, { 356, t + 18, 54, 18 }, Palette::tagRed, 4);
        if (c.tag)
            EXPECT_GT (tagPixels, 300) << "band " << c.band;
        else
            EXPECT_EQ (tagPixels, 0) << "band " << c.band;
    }

    // The link text in deep orange, the card outline in the border colour.
    EXPECT_GT (countPixels (image, { 346, 6, 80, 74 }, Palette::accentDeep, 40), 20);
    EXPECT_TRUE (closeTo (image.getPixelAt (213, 6), Palette::border, 30));
}

TEST (NewsPageDrawing, BadgeGlyphsDifferByType)
{
    NewsPage page;
    page.items = { newsItem ("promo"), newsItem ("update"), newsItem ("new") };
    const auto image = renderPage (page);

    auto glyph = [&] (int band)
    {
        juce::Array<bool> mask;
        for (int y = 0; y < 34; ++y)
            for (int x = 0; x < 46; ++x)
                mask.add (closeTo (image.getPixelAt (12 + x, band * 86 + 26 + y), Palette::white, 60));
        return mask;
    };
    EXPECT_NE (glyph (0), glyph (1));
    EXPECT_NE (glyph (1), glyph (2));
    EXPECT_NE (glyph (0), glyph (2));
}

TEST (NewsPageDrawing, EmptyPageShowsOnlyTheFooter)
{
    NewsPage page;
    EXPECT_EQ (page.updatedAt, "-");
    const auto image = renderPage (page, 300);
    EXPECT_EQ (image.getHeight(), 26);
    EXPECT_GT (countPixels (image, { 0, 6, 300, 20 }, Palette::textMuted, 40), 20);
    EXPECT_EQ (countPixels (image, image.getBounds(), Palette::border, 2), 0) << "no card";
}

TEST (NewsPageDrawing, PopUpFrameTitleAndViewport)
{
    NewsPage page;
    NewsPop pop (page);
    pop.setSize (450, 420);
    EXPECT_EQ (pop.getViewport().getBounds(), juce::Rectangle<int> (12, 40, 426, 334));

    page.items.assign (8, newsItem ("new"));
    page.setSize (426, page.contentHeight());
    EXPECT_TRUE (pop.getViewport().canScrollVertically()) << "a long list scrolls";

    juce::Image image (juce::Image::ARGB, 450, 420, true);
    {
        juce::Graphics g (image);
        pop.paintEntireComponent (g, true);
    }
    saveArtifact (image, "news-pop");
    EXPECT_TRUE (closeTo (image.getPixelAt (225, 0), Palette::border, 30));
    EXPECT_GT (countPixels (image, { 16, 4, 200, 26 }, Palette::textPrimary, 40), 30) << "the title";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corners";

    pop.setSize (10, 10);
    EXPECT_EQ (pop.getViewport().getBounds(), juce::Rectangle<int> (12, 40, 0, 0));
}
