// The hub window's two views: their layout, painting and switching.

#include "app/HubApplication.h"
#include "app/HubWindow.h"
#include "app/Palette.h"
#include "service/Text.h"
#include "support/SignedInHub.h"

#include <gtest/gtest.h>

using R = juce::Rectangle<int>;

TEST (AppHubWindow, StartsInTheSignInViewAt920By660)
{
    // A new window sits at the origin at 920 by 660 and shows the sign-in view.
    HubWindow hub;
    EXPECT_EQ (hub.getBounds(), R (0, 0, 920, 660));
    EXPECT_FALSE (hub.isSignedIn());

    // The sign-in view's controls are visible, and every control that belongs only to the
    // signed-in view is hidden.
    for (juce::Component* c :
         { (juce::Component*) &hub.brandLabel, (juce::Component*) &hub.accountEditor, (juce::Component*) &hub.passwordEditor,
           (juce::Component*) &hub.signInButton, (juce::Component*) &hub.registerLink, (juce::Component*) &hub.footerLabel })
        EXPECT_TRUE (c->isVisible());
    for (juce::Component* c :
         { (juce::Component*) &hub.headerTitle, (juce::Component*) &hub.accountButton, (juce::Component*) &hub.signOutButton,
           (juce::Component*) &hub.newsButton, (juce::Component*) &hub.updateButton, (juce::Component*) &hub.listViewport,
           (juce::Component*) &hub.detailPanel, (juce::Component*) &hub.newsPop, (juce::Component*) &hub.taskPop,
           (juce::Component*) &hub.downloadBadge })
        EXPECT_FALSE (c->isVisible());

    EXPECT_EQ (hub.signInButton.getButtonText(), utf8 ("登  录"));
    EXPECT_EQ (hub.titleLabel.getText(), utf8 ("软件管理器"));
    // The password field masks typed characters with code point 0x2022.
    EXPECT_EQ (hub.passwordEditor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_FALSE (hub.rememberToggle.getToggleState());
}

TEST (AppHubWindow, SignInViewLayoutAt1180By780)
{
    HubWindow hub;
    hub.setSize (1180, 780);

    // At 1180 wide the 380-wide card sits at x = (1180 − 380) / 2 = 400 and each 312-wide field at
    // (1180 − 312) / 2 = 434; brand and title split the width into halves of 590, and the footer
    // ends 16 pixels above the bottom (724 + 40 = 764).
    const std::vector<std::pair<juce::Component*, R>> expected = {
        { &hub.brandLabel, { 0, 0, 590, 60 } },         { &hub.titleLabel, { 590, 0, 590, 60 } },
        { &hub.subtitleLabel, { 0, 150, 1180, 30 } },   { &hub.accountLabel, { 434, 214, 312, 20 } },
        { &hub.accountEditor, { 434, 242, 312, 46 } },  { &hub.passwordLabel, { 434, 302, 312, 20 } },
        { &hub.passwordEditor, { 434, 330, 312, 46 } }, { &hub.rememberToggle, { 434, 388, 170, 22 } },
        { &hub.signInButton, { 434, 432, 312, 48 } },   { &hub.statusLabel, { 400, 488, 380, 18 } },
        { &hub.registerLink, { 444, 518, 130, 22 } },   { &hub.forgotLink, { 630, 518, 106, 22 } },
        { &hub.footerLabel, { 0, 724, 1180, 40 } },
    };
    for (auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();

    // An odd width puts the card on a half pixel; the fields' x is truncated.
    hub.setSize (1181, 780);
    // Worked through: (1181 − 380) / 2 gives 400.5 for the card, and the field at 434.5 ends up at
    // 434.
    EXPECT_EQ (hub.accountEditor.getX(), 434);
    EXPECT_EQ (hub.statusLabel.getX(), 400);
}

TEST (AppHubWindow, SignInCardIsPaintedWhiteWithAnOutline)
{
    HubWindow hub;
    hub.setSize (1180, 780);
    // The rendered image is also saved as an artifact so it can be inspected when a check fails.
    const auto image = render (hub);
    saveArtifact (image, "sign-in-view");

    // The card (400, 180, 380, 364): white inside, outlined, on the warm background.
    EXPECT_TRUE (closeTo (image.getPixelAt (410, 200), Palette::white, 1));
    EXPECT_TRUE (closeTo (image.getPixelAt (770, 530), Palette::white, 1));
    EXPECT_FALSE (closeTo (image.getPixelAt (400, 360), Palette::white, 1)) << "no outline on the card's left edge";
    // (380, 700) is left of and below the card, so it shows the plain window background.
    EXPECT_TRUE (closeTo (image.getPixelAt (380, 700), Palette::windowBackground, 2));
    // At y = 180 the header tint has not faded yet, so the corner pixel is expected near the
    // background mixed 5% toward the accent, with a tolerance of 6.
    EXPECT_TRUE (closeTo (image.getPixelAt (400, 180), Palette::windowBackground.interpolatedWith (Palette::accent, 0.05f), 6))
        << "the rounded corner should leave the background showing";

    // The header tint: orange at the top, fading into the background by y = 360.
    const auto top = image.getPixelAt (20, 2);
    // An orange tint lowers blue, so the top row's blue must sit more than 4 below the
    // background's blue.
    EXPECT_LT (top.getBlue(), Palette::windowBackground.getBlue() - 4);
    // y = 380 is past the point where the tint fades out, so the plain background shows.
    EXPECT_TRUE (closeTo (image.getPixelAt (20, 380), Palette::windowBackground, 1));
}

using SignedInWindow = SignedInHub;

TEST_F (SignedInWindow, LayoutAt1180By780)
{
    // The header is 64 high and the body starts at 78; the list sits at the 24-pixel margin, and
    // the detail panel starts at 24 + 560 + 18 = 602 with width 1180 − 48 − 560 − 18 = 554. The
    // sign-out button, the news pop-up and the task pop-up all end at 1156, 24 from the right
    // edge.
    const std::vector<std::pair<juce::Component*, R>> expected = {
        { &hub.headerTitle, { 24, 0, 280, 64 } },    { &hub.signOutButton, { 1072, 12, 84, 40 } },
        { &hub.accountButton, { 872, 0, 200, 64 } }, { &hub.newsButton, { 802, 0, 70, 64 } },
        { &hub.listViewport, { 24, 78, 560, 660 } }, { &hub.detailPanel, { 602, 78, 554, 660 } },
        { &hub.newsPop, { 706, 68, 450, 420 } },     { &hub.taskPop, { 806, 68, 350, 200 } },
    };
    for (auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getBounds().toString();

    EXPECT_FALSE (hub.downloadBadge.isVisible()) << "no downloads, no badge";
    // The items page is 10 narrower than the 560-wide viewport and as tall as its own content.
    EXPECT_EQ (hub.itemsPage->getBounds(), R (0, 0, 550, hub.itemsPage->contentHeight()));
}

TEST_F (SignedInWindow, ListWidthFollowsTheWindowWithinItsLimits)
{
    struct Case
    {
        int width, listWidth, detailX, detailWidth;
    };
    // From the table: the list stops at 560 for wide windows, 1000 gives 495 and 800 gives 391,
    // and from 778 down to 447 it holds at 380. Below that it takes all the width left after the
    // 48 pixels of margins (427 − 48 = 379, 300 − 48 = 252), leaving the detail panel 0 wide.
    for (auto c : { Case { 1920, 560, 602, 1920 - 48 - 560 - 18 }, Case { 1000, 495, 537, 1000 - 48 - 495 - 18 },
                    Case { 800, 391, 433, 800 - 48 - 391 - 18 }, Case { 778, 380, 422, 778 - 48 - 380 - 18 },
                    Case { 447, 380, 422, 1 }, Case { 427, 379, 421, 0 }, Case { 300, 252, 294, 0 } })
    {
        hub.setSize (c.width, 780);
        EXPECT_EQ (hub.listViewport.getBounds(), R (24, 78, c.listWidth, 660)) << "width " << c.width;
        EXPECT_EQ (hub.detailPanel.getWidth(), c.detailWidth) << "width " << c.width;
        // A zero-width detail panel has no meaningful x, so x is checked only when the panel has
        // some width.
        if (c.detailWidth > 0)
            EXPECT_EQ (hub.detailPanel.getX(), c.detailX) << "width " << c.width;
    }

    // A window lower than the header leaves nothing for the body.
    hub.setSize (1180, 50);
    // At 50 high the header title is cut to the window height, and the list gets a height of zero.
    EXPECT_EQ (hub.headerTitle.getBounds(), R (24, 0, 280, 50));
    EXPECT_EQ (hub.listViewport.getHeight(), 0);
}

TEST_F (SignedInWindow, PaintsTheHeaderLineNotTheCard)
{
    const auto image = render (hub);
    saveArtifact (image, "signed-in-view");
    // The divider runs across the whole width at y = 64, the header's bottom, and is not drawn two
    // rows lower.
    EXPECT_TRUE (closeTo (image.getPixelAt (10, 64), Palette::divider, 2));
    EXPECT_TRUE (closeTo (image.getPixelAt (1170, 64), Palette::divider, 2));
    EXPECT_FALSE (closeTo (image.getPixelAt (10, 66), Palette::divider, 2));
    // Where the sign-in card would be, the list and the panel are now.
    EXPECT_EQ (hub.accountButton.getButtonText(), utf8 ("账号：") + TestAccounts::account);
    EXPECT_FALSE (hub.accountEditor.isVisible());
}

TEST_F (SignedInWindow, NewsButtonTogglesThePopUpAndViewSwitchesHideIt)
{
    // pumpUntil runs the message loop for at most 2000 ms, so the click's effect on the pop-up is
    // given time to appear.
    hub.newsButton.triggerClick();
    pumpUntil ([&] { return hub.newsPop.isVisible(); }, 2000);
    EXPECT_TRUE (hub.newsPop.isVisible());

    hub.newsButton.triggerClick();
    pumpUntil ([&] { return ! hub.newsPop.isVisible(); }, 2000);
    EXPECT_FALSE (hub.newsPop.isVisible());

    hub.newsButton.triggerClick();
    pumpUntil ([&] { return hub.newsPop.isVisible(); }, 2000);
    // Switching views closes both pop-ups, and switching back to the signed-in view does not
    // reopen the news pop-up.
    hub.showSignInView (true);
    EXPECT_FALSE (hub.newsPop.isVisible());
    EXPECT_FALSE (hub.taskPop.isVisible());
    hub.showSignInView (false);
    EXPECT_FALSE (hub.newsPop.isVisible());
}

TEST_F (SignedInWindow, HeaderButtonsOpenTheAccountPage)
{
    hub.accountButton.triggerClick();
    // The recording platform stores each page it is asked to open instead of opening it, so the
    // test can read the URL back.
    pumpUntil ([&] { return platform.openedPages.size() > 0; }, 2000);
    ASSERT_EQ (platform.openedPages.size(), 1);
    EXPECT_EQ (platform.openedPages[0], service->siteUrl() + "/account");
}

TEST (AppHubWindow, SignInLinksOpenTheRegisterPageWithoutAShell)
{
    RecordingPlatform platform;
    // The second URL is the site base, and both links open pages under it.
    HubWindow hub ({ "http://127.0.0.1:9/api/hub", "https://www.tavik.example" });
    hub.registerLink.triggerClick();
    hub.forgotLink.triggerClick();
    pumpUntil ([&] { return platform.openedPages.size() >= 2; }, 2000);
    // The forgot-password link opens the same register page as the register link.
    EXPECT_EQ (platform.openedPages,
               juce::StringArray ({ "https://www.tavik.example/register", "https://www.tavik.example/register" }));
}

TEST (AppHubWindow, TimerDoesNothingWhileSignedOut)
{
    HubWindow hub ({ "http://127.0.0.1:9/api/hub", "http://127.0.0.1:9" });
    // Stopping the timer leaves only the 20000 manual callbacks, and while signed out none of them
    // advances the news tick counter.
    hub.stopTimer();
    for (int i = 0; i < 20000; ++i)
        hub.timerCallback();
    EXPECT_EQ (hub.getNewsTickCounter(), 0);
    // Pumping for 100 ms gives any posted refresh a chance to run; "-" in updatedAt shows none
    // did.
    pumpFor (100);
    EXPECT_EQ (hub.newsPage.updatedAt, "-") << "no refresh ran";
}

//==============================================================================
TEST (AppMainWindow, OpensCentredAt1180By780WithTheTitle)
{
    HubApplication app;
    // Initialised with an empty command line.
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_NE (app.getHubWindow(), nullptr);

    EXPECT_EQ (window->getName(), utf8 ("Tavik 软件管理器"));
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (app.getHubWindow()->getParentComponent(), window);
    EXPECT_EQ (app.getHubWindow()->getWidth(), 1180);
    EXPECT_EQ (app.getHubWindow()->getHeight(), 780);
    EXPECT_EQ (window->getBackgroundColour(), Palette::windowBackground);

    // Without a primary display the centring check is skipped; otherwise the window's centre must
    // be within 2 pixels of the user area's centre.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        EXPECT_NEAR (window->getBounds().getCentreX(), display->userArea.getCentreX(), 2);

    // Maximised and restored, the content is laid out at 1180 x 780 again.
    window->setBounds (0, 0, 1920, 1080);
    EXPECT_EQ (app.getHubWindow()->getWidth(), 1920);
    // Back at 1180 by 780, the account field returns to its fixed position at x = 434.
    window->centreWithSize (1180, 780);
    EXPECT_EQ (app.getHubWindow()->getBounds(), R (0, 0, 1180, 780));
    EXPECT_EQ (app.getHubWindow()->accountEditor.getBounds(), R (434, 242, 312, 46));

    // Shutdown releases both windows, so both getters return null afterwards.
    app.shutdown();
    EXPECT_EQ (app.getMainWindow(), nullptr);
    EXPECT_EQ (app.getHubWindow(), nullptr);
}
