// Signing in and out through the real hub window against the local service. The
// shapes of a reply and the session's rules are the core's tests.

#include "app/HubWindow.h"
#include "service/HubLog.h"
#include "service/RememberedSignIn.h"
#include "service/Text.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// The status shown whenever a reply carries no error text of its own.
const juce::String networkError = utf8 ("网络错误，请稍后再试");

struct SignIn : public ::testing::Test
{
    // Each test gets its own local service and a window built from that service's settings.
    LocalService service;
    // Held in a unique_ptr so a test can replace the window or destroy it during an attempt.
    std::unique_ptr<HubWindow> hub = std::make_unique<HubWindow> (service.settings());

    // A real size lets the window lay out its children, so the tests can check which ones are
    // visible.
    void SetUp() override { hub->setSize (1180, 780); }

    /** Starts an attempt and waits for the worker to finish and its messages to land. */
    void attempt (const juce::String& account, const juce::String& password)
    {
        // false sets the text without sending change notifications.
        hub->accountEditor.setText (account, false);
        hub->passwordEditor.setText (password, false);
        hub->attemptSignIn();
        // Until the outcome is shown: the signed-in view, or a text other than "请稍候…".
        ASSERT_TRUE (pumpUntil (
            [&] {
                // Done when no attempt is running and either the signed-in list is visible or the
                // status has moved off the waiting text that attemptSignIn sets.
                return ! hub->isSigningIn() && (hub->isSignedIn() ? hub->listViewport.isVisible() : status() != utf8 ("请稍候…"));
            }));
    }

    juce::String status() const { return hub->statusLabel.getText(); }
    int logins() { return service->requestCount ("/api/hub/login"); }
};
} // namespace

TEST_F (SignIn, WrongPasswordShowsTheServicesErrorText)
{
    attempt (TestAccounts::account, "wrong");
    // The service's own error text is shown unchanged, and the sign-in form stays visible.
    EXPECT_EQ (status(), utf8 ("账号或密码错误"));
    EXPECT_FALSE (hub->isSignedIn());
    EXPECT_TRUE (hub->accountEditor.isVisible());
    EXPECT_EQ (logins(), 1);
    // A failed sign-in never goes on to ask for the catalogue.
    EXPECT_EQ (service->requestCount ("/api/hub/catalog"), 0);
}

TEST_F (SignIn, AFailedReplyShowsItsErrorText)
{
    service->overrideReply ("/api/hub/login", juce::CharPointer_UTF8 (R"({"ok":false,"error":"服务维护中"})"));
    attempt (TestAccounts::account, TestAccounts::password);
    EXPECT_EQ (status(), utf8 ("服务维护中"));
    EXPECT_FALSE (hub->isSignedIn());
    EXPECT_TRUE (hub->accountEditor.isVisible());
}

TEST_F (SignIn, AnOkWithoutATokenIsAFailedSignInNotABlankCard)
{
    // No token, an empty token, and ok given as the string "true" instead of a boolean each count
    // as a failed sign-in.
    for (auto reply : { R"({"ok":true})", R"({"ok":true,"token":""})", R"({"ok":"true","token":"t"})" })
    {
        service->overrideReply ("/api/hub/login", reply);
        attempt (TestAccounts::account, TestAccounts::password);
        EXPECT_EQ (status(), networkError) << reply;
        EXPECT_FALSE (hub->isSignedIn()) << reply;
        EXPECT_TRUE (hub->accountEditor.isVisible()) << reply;
        EXPECT_FALSE (hub->listViewport.isVisible()) << reply;
    }
    EXPECT_EQ (service->requestCount ("/api/hub/catalog"), 0);

    // Back on the default replies, the same window must sign in normally.
    service->clearOverrides();
    attempt (TestAccounts::account, TestAccounts::password);
    EXPECT_TRUE (hub->isSignedIn()) << "the window stays usable";
}

TEST_F (SignIn, NoServerShowsTheNetworkError)
{
    // The fixture's window is destroyed and replaced by one aimed at port 9, where nothing
    // listens.
    hub = std::make_unique<HubWindow> (HubSettings { "http://127.0.0.1:9/api/hub", "http://127.0.0.1:9" });
    attempt (TestAccounts::account, TestAccounts::password);
    EXPECT_EQ (status(), networkError);
}

TEST_F (SignIn, EmptyFieldsAskForBothAndSendNothing)
{
    // An empty or blank account, or an empty password, is caught before any request is sent. A
    // password of spaces is not empty, as the next test shows.
    for (auto [account, password] :
         { std::pair<const char*, const char*> { "", "x" }, { "   ", "x" }, { "alice", "" }, { "", "" } })
    {
        // The status is cleared first, so each case must set the prompt itself and cannot pass on
        // the text left by the previous case.
        hub->statusLabel.setText ({}, juce::dontSendNotification);
        attempt (account, password);
        EXPECT_EQ (status(), utf8 ("请输入账号和密码"));
    }
    EXPECT_EQ (logins(), 0);
}

TEST_F (SignIn, AccountIsTrimmedAndPasswordSentAsTyped)
{
    // The account loses its surrounding spaces, while the two-space password is sent exactly as
    // typed.
    attempt ("  alice ", "  ");
    juce::var body;
    ASSERT_TRUE (juce::JSON::parse (service->lastRequest ("/api/hub/login").body, body).wasOk());
    EXPECT_EQ (body["account"].toString(), "alice");
    EXPECT_EQ (body["password"].toString(), "  ");
    EXPECT_EQ (service->lastRequest ("/api/hub/login").body, R"({"account":"alice","password":"  "})");
}

TEST_F (SignIn, SuccessShowsTheSignedInViewWithCatalogueAndNews)
{
    hub->accountEditor.setText (TestAccounts::account, false);
    hub->passwordEditor.setText (TestAccounts::password, false);
    hub->attemptSignIn();
    // The waiting text is set at once, before any reply has arrived.
    EXPECT_EQ (status(), utf8 ("请稍候…"));
    ASSERT_TRUE (pumpUntil ([&] { return hub->listViewport.isVisible(); }));

    EXPECT_TRUE (hub->isSignedIn());
    EXPECT_EQ (hub->accountButton.getButtonText(), utf8 ("账号：alice"));
    EXPECT_FALSE (hub->accountEditor.isVisible());
    EXPECT_EQ (logins(), 1);
    EXPECT_EQ (service->requestCount ("/api/hub/catalog"), 1);
    EXPECT_EQ (service->requestCount ("/api/hub/news"), 1);

    // The catalogue was asked for with the new token and this platform.
    const auto catalog = service->lastRequest ("/api/hub/catalog");
    // The catalogue request carries the token that the sign-in returned.
    EXPECT_EQ (juce::String (catalog.headers.at ("x-hub-token")), hub->getToken());
    EXPECT_EQ (catalog.query, "platform=linux");
    // The news request carries no token.
    EXPECT_EQ (service->lastRequest ("/api/hub/news").headers.count ("x-hub-token"), 0u);

    // The lists were filled before the view switched, and the first product is selected.
    EXPECT_EQ (hub->itemsPage->rows.size(), 7u);
    EXPECT_EQ (hub->itemsPage->selectedIndex, 1);
    EXPECT_EQ (hub->newsPage.items.size(), 3u);

    // The token never reaches the log.
    EXPECT_FALSE (hubLogFile().loadFileAsString().contains (hub->getToken()));
}

TEST_F (SignIn, PasswordWithQuoteAndBackslashSignsIn)
{
    attempt (TestAccounts::quotedAccount, TestAccounts::quotedPassword);
    EXPECT_TRUE (hub->isSignedIn()) << status();
}

TEST_F (SignIn, DoubleClickSendsOneRequest)
{
    // A 300 ms reply delay keeps the first attempt running while the second click and the direct
    // call arrive. Only one login may reach the service.
    service->setReplyDelay (300);
    hub->accountEditor.setText (TestAccounts::account, false);
    hub->passwordEditor.setText (TestAccounts::password, false);
    hub->signInButton.triggerClick();
    hub->signInButton.triggerClick();
    pumpFor (30);
    hub->attemptSignIn();
    ASSERT_TRUE (pumpUntil ([&] { return hub->listViewport.isVisible(); }));
    EXPECT_EQ (logins(), 1);
}

TEST_F (SignIn, ReturnKeyMovesToThePasswordAndThenSignsIn)
{
    // A window on screen is needed for keyboard focus. The content is not owned by it, so the
    // fixture's unique_ptr keeps ownership.
    juce::DocumentWindow window ("test", juce::Colours::white, 0);
    window.setContentNonOwned (hub.get(), true);
    window.setVisible (true);

    hub->accountEditor.setText (TestAccounts::account, false);
    hub->passwordEditor.setText (TestAccounts::password, false);
    hub->accountEditor.grabKeyboardFocus();
    // Without a display the editor never takes focus, so the test is skipped rather than failed.
    if (! hub->accountEditor.hasKeyboardFocus (true))
        GTEST_SKIP() << "no keyboard focus without a display";

    // Return in the account field moves focus to the password field and sends no request.
    hub->accountEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return hub->passwordEditor.hasKeyboardFocus (true); }, 2000));
    EXPECT_EQ (logins(), 0);

    hub->passwordEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return hub->listViewport.isVisible(); }));
    EXPECT_EQ (logins(), 1);
    // The content is detached before the window is destroyed, since the window does not own it.
    window.clearContentComponent();
}

TEST_F (SignIn, SignOutKeepsFieldsAndSignInAgainShowsTheNewAccount)
{
    attempt (TestAccounts::account, TestAccounts::password);
    ASSERT_TRUE (hub->isSignedIn());

    hub->signOutButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return hub->accountEditor.isVisible(); }, 2000));
    EXPECT_FALSE (hub->isSignedIn());
    EXPECT_EQ (status(), utf8 ("已退出登录"));
    EXPECT_EQ (hub->accountEditor.getText(), TestAccounts::account);
    EXPECT_FALSE (hub->listViewport.isVisible());
    // Signing out hides the list but keeps the catalogue rows.
    EXPECT_EQ (hub->itemsPage->rows.size(), 7u) << "signing out keeps the catalogue";

    attempt (TestAccounts::quotedAccount, TestAccounts::quotedPassword);
    // The account button shows the account of the new sign-in, not the previous one.
    EXPECT_EQ (hub->accountButton.getButtonText(), utf8 ("账号：bob"));
}

TEST_F (SignIn, QuittingDuringAnAttemptWaitsAtMostThreeSeconds)
{
    // The 5 s reply delay outlasts the 3 s limit. The window is destroyed only once the service
    // has seen the request, so the attempt is surely in flight.
    service->setReplyDelay (5000);
    hub->accountEditor.setText (TestAccounts::account, false);
    hub->passwordEditor.setText (TestAccounts::password, false);
    hub->attemptSignIn();
    pumpUntil ([&] { return service->requestCount ("/api/hub/login") > 0; }, 3000);

    const auto start = juce::Time::getMillisecondCounter();
    hub.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
    pumpFor (50); // the worker's late message finds no window and does nothing
}

//==============================================================================
TEST_F (SignIn, RememberedSignInIsWrittenProtectedAndFillsTheNextWindow)
{
    // The toggle is set without notification, before the attempt that should save the sign-in.
    hub->rememberToggle.setToggleState (true, juce::dontSendNotification);
    attempt (TestAccounts::quotedAccount, TestAccounts::quotedPassword);
    ASSERT_TRUE (hub->isSignedIn());

    const auto file = RememberedSignIn::file();
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith (juce::String (TestAccounts::quotedAccount) + "\r\n"));
    EXPECT_FALSE (text.endsWith ("\n"));
    EXPECT_FALSE (text.contains ("pa\"ss")) << "the password is stored in the clear";

    struct stat info
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // Only the owner may read and write the file, with mode 0600.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // A new window reads the remembered file when it is built, filling both fields and the toggle
    // without signing in. The login count stays at 1.
    HubWindow next (service.settings());
    EXPECT_EQ (next.accountEditor.getText(), TestAccounts::quotedAccount);
    EXPECT_EQ (next.passwordEditor.getText(), TestAccounts::quotedPassword);
    EXPECT_TRUE (next.rememberToggle.getToggleState());
    EXPECT_FALSE (next.isSignedIn()) << "the hub never signs in by itself";
    EXPECT_EQ (logins(), 1);
}

TEST_F (SignIn, ToggleOffForgetsOnSuccessButAFailureLeavesTheFile)
{
    // The fixture's toggle is off. A failed attempt leaves this file untouched, and a successful
    // one deletes it.
    ASSERT_TRUE ((RememberedSignIn { "old", "pw" }).save());
    const auto before = RememberedSignIn::file().loadFileAsString();

    attempt (TestAccounts::account, "wrong");
    EXPECT_EQ (RememberedSignIn::file().loadFileAsString(), before);

    attempt (TestAccounts::account, TestAccounts::password);
    ASSERT_TRUE (hub->isSignedIn());
    EXPECT_FALSE (RememberedSignIn::file().exists());
}

TEST (WindowRememberedSignIn, ClearTextFormIsReadAndRewrittenProtected)
{
    auto file = RememberedSignIn::file();
    file.getParentDirectory().createDirectory();
    // The account is surrounded by spaces and the password is in the clear.
    file.replaceWithText (utf8 ("  张三 \r\nclear\"text"));

    HubWindow hub;
    // The window trims the account when it fills the field.
    EXPECT_EQ (hub.accountEditor.getText(), utf8 ("张三"));
    EXPECT_EQ (hub.passwordEditor.getText(), "clear\"text");
    EXPECT_TRUE (hub.rememberToggle.getToggleState());

    // Building the window rewrote the file: the account in the clear, the password sealed.
    const auto rewritten = file.loadFileAsString();
    EXPECT_TRUE (rewritten.startsWith (utf8 ("张三\r\n")));
    EXPECT_FALSE (rewritten.contains ("clear")) << rewritten;
    auto again = RememberedSignIn::load();
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->password, "clear\"text");
}

TEST (WindowRememberedSignIn, AnIncompleteFileFillsNothing)
{
    auto file = RememberedSignIn::file();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("only-one-line");
    // A file with a single line fills neither field and leaves the toggle off.
    HubWindow hub;
    EXPECT_EQ (hub.accountEditor.getText(), "");
    EXPECT_EQ (hub.passwordEditor.getText(), "");
    EXPECT_FALSE (hub.rememberToggle.getToggleState());
}
