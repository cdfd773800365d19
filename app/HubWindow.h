#pragma once

#include "app/HubLookAndFeels.h"
#include "app/HubSettings.h"
#include "catalogue/DetailPanel.h"
#include "catalogue/InstallState.h"
#include "catalogue/Item.h"
#include "catalogue/ItemsPage.h"
#include "downloads/DownloadBadge.h"
#include "downloads/DownloadManager.h"
#include "downloads/TaskPop.h"
#include "news/NewsPage.h"
#include "news/NewsRefresher.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The content of the main window. It owns every view and all shared state, and
    switches between the sign-in view (a centred card) and the signed-in view (a
    header over the product list and the detail panel).

    It is also the sign-in worker thread "hubworker" and a 30 Hz timer.
*/
class HubWindow : public juce::Component, private juce::Thread, public juce::Timer, private juce::TextEditor::Listener
{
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

    /** Signed in: a session token is held. */
    bool isSignedIn() const;
    /** A sign-in attempt is under way on the worker. */
    bool isSigningIn() const { return isThreadRunning(); }
    juce::String getToken() const;
    const juce::String& getNotice() const noexcept { return notice; }
    /** Timer ticks since the last timed news refresh. */
    int getNewsTickCounter() const noexcept { return newsTickCounter; }
    const HubSettings& getSettings() const noexcept { return settings; }

    /** The product's state from the installs map, its version file and the disk. */
    ItemState itemState (const Item& item) const;
    /** The service's installs map, looked up under the catalogue lock. */
    InstallsLookup installsLookup() const;

    /** Starts a sign-in with the fields' texts (the button and the return key). */
    void attemptSignIn();
    void signOut();

    /** Follows a news card's action: the plugins page, or a product of the list. */
    void openNewsAction (const juce::String& action);

    /** Opens a page of the vendor web site in the browser. */
    void openSitePage (const juce::String& path);

    /** The 30 Hz tick: repaints on download progress, refreshes the news now and then. */
    void timerCallback() override;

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
    DownloadBadge downloadBadge { this };
    TaskPop taskPop { this };
    DownloadManager downloads;

private:
    NewsRefresher newsRefresher;

    void run() override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    void loadRememberedSignIn();
    void onSignInFailed (const juce::String& message);
    void onSignedIn();
    void setToken (const juce::String& token);

    void fetchCatalog();
    void applyCatalog (std::vector<Item> displayList);
    /** Fetches the news feed on the calling thread and posts it to the window. */
    static void fetchNews (const juce::String& newsUrl, juce::Component::SafePointer<HubWindow> hub);
    /** The timed refresh: the same fetch on the refresher's thread. */
    void refreshNewsInBackground();
    void applyNews (std::vector<NewsItem> items);

    /** Runs f on the message thread if this window still exists then. */
    void post (std::function<void (HubWindow&)> f);

    /** Repaints the list, badge, task pop-up and window and refreshes the detail panel. */
    void refreshProductViews();
    std::array<juce::Component*, 13> signInViewChildren();
    std::array<juce::Component*, 7> signedInViewChildren();
    void toggle (juce::Component& popUp);

    const HubSettings settings;

    int lastActiveCount = -1;
    double lastProgress = -999.0;
    int newsTickCounter = 0;
    juce::String notice;

    mutable juce::CriticalSection catalogLock;
    std::vector<Item> plugins, software;
    InstallsMap installs; // 101 slots, the framework's default

    mutable juce::CriticalSection tokenLock;
    juce::String hubToken;
    juce::String account, password;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubWindow)
};
