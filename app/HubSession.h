#pragma once

#include "catalogue/Catalogue.h"
#include "downloads/DownloadManager.h"
#include "downloads/PackageInstaller.h"
#include "news/NewsItem.h"
#include "news/NewsRefresher.h"
#include "platform/Platform.h"
#include "service/HubSettings.h"
#include "service/RememberedSignIn.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/**
    The hub without a face: the signed-in user, the catalogue, the news and the
    notice line, and the work that fills them. The window and the command-line hub
    each own one and show it.

    The sign-in runs on the session's worker thread "hubworker", which signs in,
    fetches the catalogue and the news, and hands every result to the dispatcher
    that the front end supplies (the message thread in the window, a plain queue on
    the command line). Listeners are told on that thread, in the order the results
    were posted; a result that arrives after the session is gone is dropped. The
    session must be used and destroyed on the dispatcher's thread.
*/
class HubSession : private juce::Thread
{
public:
    /** Runs a function later on the front end's one thread. */
    using Dispatcher = std::function<void (std::function<void()>)>;

    /** Told on the dispatcher's thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void signInFailed (const juce::String& message) {}
        /** A fetch replaced the catalogue; the display list has the section rows. */
        virtual void catalogueChanged (const std::vector<Item>& displayList) {}
        virtual void newsChanged (const std::vector<NewsItem>& news) {}
        /** The attempt succeeded; the catalogue and news results came first. */
        virtual void signedIn() {}
        virtual void signedOut() {}
        virtual void noticeChanged (const juce::String& notice) {}
        /** A download was added. */
        virtual void downloadStarted (DownloadManager::Task::Ptr task) {}
        /** A download ended (ok: installed or the installer started) and the
            installation state, the notice and the installs map are up to date. */
        virtual void downloadFinished (DownloadManager::Task::Ptr task, bool ok) {}
        /** A product was uninstalled; the notice says how. */
        virtual void productRemoved (const Item& item) {}
    };

    HubSession (HubSettings settings, Platform& platform, Dispatcher dispatcher);
    ~HubSession() override;

    const HubSettings& getSettings() const noexcept { return settings; }
    Platform& getPlatform() const noexcept { return platform; }

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

    //==============================================================================
    enum class SignInStart
    {
        started,      ///< the worker is on its way
        busy,         ///< an attempt is still running; nothing was sent
        missingFields ///< the account (trimmed) or the password was empty
    };

    /** Starts a sign-in attempt with the account (trimmed here) and the password. */
    SignInStart signIn (const juce::String& account, const juce::String& password);

    /** Asked when a sign-in succeeds: true keeps the account and password in
        "login.save", false deletes that file. Without it the file is left alone. */
    void setRememberSignIn (std::function<bool()> shouldRemember) { remember = std::move (shouldRemember); }

    /** Forgets the token; sends nothing, keeps the catalogue and the remembered sign-in. */
    void signOut();

    bool isSigningIn() const { return isThreadRunning(); }
    /** Signed in: a session token is held. */
    bool isSignedIn() const { return getToken().isNotEmpty(); }
    juce::String getToken() const;
    /** The account of the last attempt. */
    const juce::String& getAccount() const noexcept { return account; }

    /** The sign-in remembered from an earlier run, if any. */
    static std::optional<RememberedSignIn> rememberedSignIn() { return RememberedSignIn::load(); }

    //==============================================================================
    Catalogue& getCatalogue() noexcept { return catalogue; }
    const Catalogue& getCatalogue() const noexcept { return catalogue; }
    /** The rows of the last fetch: software under its header, then plugins. */
    const std::vector<Item>& getDisplayList() const noexcept { return displayList; }
    /** Whether the last fetch brought a catalogue (a failed one leaves it empty). */
    bool catalogueFetched() const noexcept { return catalogueOk; }
    ItemState itemState (const Item& item) const { return catalogue.itemState (item); }

    //==============================================================================
    DownloadManager& getDownloads() noexcept { return downloads; }

    /** What the primary action of a product did. */
    enum class Action
    {
        downloadStarted, ///< a task was added; the notice says so
        noPackage,       ///< the catalogue has no package for this platform; the notice says so
        none             ///< installed and current: nothing to do
    };

    /** Installs or upgrades the product: adds a download unless it is installed and
        current or has no package address. The added task goes to `started` if given. */
    Action primaryAction (const Item& item, DownloadManager::Task::Ptr* started = nullptr);

    /** Removes an installed product (its bundle, or its program through its
        uninstallers), its version file and its installs entry; the notice tells how. */
    void uninstall (const Item& item);

    /** Whether the product counts as installed on this computer. */
    bool isInstalled (const Item& item) const { return catalogue.isInstalled (item); }

    /** The first task of the product that is queued or downloading, if any. */
    DownloadManager::Task::Ptr pendingTaskOf (const juce::String& productId);
    /** The progress of the product's task while it downloads; -1 otherwise. */
    double downloadProgressOf (const juce::String& productId);

    //==============================================================================
    const std::vector<NewsItem>& getNews() const noexcept { return news; }
    /** How many news results (fetched or failed) the session has taken. */
    int getNewsFetchCount() const noexcept { return newsFetchCount; }
    /** Whether the last news fetch brought a feed (a failed one leaves it empty). */
    bool newsFetched() const noexcept { return newsOk; }
    /** "%H:%M" of the last news fetch; "-" before the first. */
    const juce::String& getNewsUpdatedAt() const noexcept { return newsUpdatedAt; }
    /** Fetches the news again on a thread of its own; false while one is under way. */
    bool refreshNews();
    bool isRefreshingNews() const { return newsRefresher.isBusy(); }

    //==============================================================================
    /** The one-line message of the signed-in view. */
    const juce::String& getNotice() const noexcept { return notice; }
    void setNotice (const juce::String& text);

    /** Opens a page of the vendor web site (a path such as "/account") in the browser. */
    bool openSitePage (const juce::String& path);

private:
    void run() override;

    /** Runs f on the dispatcher's thread if the session still exists then. */
    void post (std::function<void()> f);

    void setToken (const juce::String& token);
    void applyNews (std::optional<std::vector<NewsItem>> items);
    void completeSignIn();
    void finishDownload (DownloadManager::Task::Ptr task, bool ok);
    void sendInstallationReport (const DownloadManager::Task& task);

    const HubSettings settings;
    Platform& platform;
    const Dispatcher dispatcher;
    const std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    /** Tells every listener, each at most once, also when one is removed meanwhile. */
    template <typename Call> void tell (Call&& call)
    {
        for (auto* l : juce::Array<Listener*> (listeners))
            if (listeners.contains (l))
                call (*l);
    }

    juce::Array<Listener*> listeners;

    juce::String account, password;
    std::function<bool()> remember;
    mutable juce::CriticalSection tokenLock;
    juce::String hubToken;

    Catalogue catalogue;
    std::vector<Item> displayList;
    bool catalogueOk = false;

    std::vector<NewsItem> news;
    bool newsOk = false;
    int newsFetchCount = 0;
    juce::String newsUpdatedAt { "-" };
    NewsRefresher newsRefresher;

    juce::String notice;

    // Installation reports go out here, one after the other, so the completion of a
    // download never waits for the service.
    juce::ThreadPool reports { 1 };
    PackageInstaller installer { platform };
    DownloadManager downloads; // after everything its finish messages and install steps touch

    JUCE_DECLARE_NON_COPYABLE (HubSession)
};
