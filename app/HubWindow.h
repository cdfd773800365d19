#pragma once

#include "app/HubLookAndFeels.h"
#include "app/HubSession.h"
#include "catalogue/DetailPanel.h"
#include "catalogue/ItemsPage.h"
#include "downloads/DownloadBadge.h"
#include "downloads/DownloadManager.h"
#include "downloads/TaskPop.h"
#include "news/NewsPage.h"
#include "service/HubSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The content of the main window. It owns the hub's session and every view, shows
    the session's state and steers it, and switches between the sign-in view (a
    centred card) and the signed-in view (a header over the product list and the
    detail panel). A 30 Hz timer repaints download progress and refreshes the news
    now and then.
*/
class HubWindow : public juce::Component, public juce::Timer, private juce::TextEditor::Listener, private HubSession::Listener
{
    // First: the views below are handed its download manager, and it outlives them.
    HubSession session;

public:
    using MainButtonLnf = ::MainButtonLnf;
    using NoFrameLnf = ::NoFrameLnf;
    using FieldLnf = ::FieldLnf;
    using DetailPanel = ::DetailPanel;
    using NewsPop = ::NewsPop;

    explicit HubWindow (HubSettings settings = HubSettings::fromEnvironment());
    ~HubWindow() override;

    //==============================================================================
    void showSignInView (bool signInView);
    void selectRow (int index);
    void selectProduct (const juce::String& productId);

    HubSession& getSession() noexcept { return session; }
    DownloadManager& getDownloads() noexcept { return session.getDownloads(); }

    /** Signed in: a session token is held. */
    bool isSignedIn() const { return session.isSignedIn(); }
    /** A sign-in attempt is under way on the worker. */
    bool isSigningIn() const { return session.isSigningIn(); }
    juce::String getToken() const { return session.getToken(); }
    const juce::String& getNotice() const noexcept { return session.getNotice(); }
    /** Timer ticks since the last timed news refresh. */
    int getNewsTickCounter() const noexcept { return newsTickCounter; }
    const HubSettings& getSettings() const noexcept { return session.getSettings(); }

    /** The product's state from the installs map, its version file and the disk. */
    ItemState itemState (const Item& item) const { return session.itemState (item); }
    /** The service's installs map, looked up under the catalogue lock. */
    InstallsLookup installsLookup() const { return session.getCatalogue().installsLookup(); }

    /** Starts a sign-in with the fields' texts (the button and the return key). */
    void attemptSignIn();
    void signOut();

    /** The detail panel's left click: installs or upgrades the product. */
    void primaryAction (const Item& item);

    /** The product context menu of the shown product: pause or resume and cancel of its
        pending download, or nothing. */
    juce::PopupMenu productMenu();
    /** Opens the product context menu at the detail panel's button. */
    void showProductMenu();

    /** Follows a news card's action: the plugins page, or a product of the list. */
    void openNewsAction (const juce::String& action);

    /** Opens a page of the vendor web site in the browser. */
    void openSitePage (const juce::String& path);

    //==============================================================================
    // Self-update
    /** Starts an update check now and again every four hours while the window exists. */
    void scheduleUpdateChecks();
    /** Shows the staged version on the update button and in the sign-in card's status. */
    void showUpdateBanner();
    /** The update button: applies the staged package; on success the new program has
        been started and onUpdateApplied runs, otherwise the status tells why not. */
    void applyStagedUpdate();

    static constexpr int updateCheckIntervalMs = 4 * 60 * 60 * 1000;

    /** The program file an update replaces and starts: this program's own. */
    juce::File programFile = Platform::get().runningProgramFile();
    /** Runs once the new program has been started; quits this one. */
    std::function<void()> onUpdateApplied = [] { juce::JUCEApplicationBase::quit(); };

    /** One tick of 33 ms (30 of them when the timer rests at 990 ms): repaints on
        download progress, refreshes the news every 9000 ticks. */
    void timerCallback() override;

    static constexpr int activeTickMs = 1000 / 30;
    static constexpr int restingTickMs = activeTickMs * 30;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // Sign-in view
    juce::Label brandLabel, titleLabel, subtitleLabel, statusLabel, footerLabel;
    juce::Label accountLabel, passwordLabel;
    juce::TextEditor accountEditor, passwordEditor;
    juce::ToggleButton rememberToggle;
    juce::TextButton signInButton;

    /** A link that opens its page through the platform layer, never a shell. */
    class SiteLink : public juce::HyperlinkButton
    {
    public:
        using juce::HyperlinkButton::HyperlinkButton;
        void clicked() override;
    };
    SiteLink registerLink, forgotLink;

    MainButtonLnf mainButtonLnf;
    FieldLnf fieldLnf;
    NoFrameLnf noFrameLnf;
    UpdateButtonLnf updateButtonLnf;

    // Signed-in view
    juce::Label headerTitle;
    juce::TextButton accountButton, signOutButton, newsButton, updateButton;
    NewsPage newsPage;
    std::unique_ptr<ItemsPage> itemsPage;
    juce::Viewport listViewport;
    NewsPop newsPop { newsPage };
    DetailPanel detailPanel;
    DownloadBadge downloadBadge;
    TaskPop taskPop { session.getDownloads() };

private:
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    // What the session tells.
    void signInFailed (const juce::String& message) override;
    void catalogueChanged (const std::vector<Item>& displayList) override;
    void newsChanged (const std::vector<NewsItem>& news) override;
    void signedIn() override;
    void signedOut() override;
    void noticeChanged (const juce::String& notice) override;
    void downloadStarted (DownloadManager::Task::Ptr task) override;
    void downloadFinished (DownloadManager::Task::Ptr task, bool ok) override;
    void productRemoved (const Item& item) override;

    /** Shows the badge exactly while downloads are active, and runs the timer fast
        only then. */
    void updateDownloadActivity();

    void loadRememberedSignIn();

    /** Repaints the list, badge, task pop-up and window and refreshes the detail panel. */
    void refreshProductViews();
    /** Shows the detail panel's product with its state as it is now. */
    void refreshDetailPanel();
    std::array<juce::Component*, 13> signInViewChildren();
    std::array<juce::Component*, 7> signedInViewChildren();
    void toggle (juce::Component& popUp);

    /** Arms the next update check; dies with the window, so nothing outlives it. */
    struct OneShotTimer : public juce::Timer
    {
        std::function<void()> onExpiry;
        void timerCallback() override
        {
            stopTimer();
            if (onExpiry)
                onExpiry();
        }
    } nextUpdateCheck;

    int lastActiveCount = -1;
    double lastProgress = -999.0;
    int newsTickCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubWindow)
};
