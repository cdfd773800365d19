#pragma once

#include "app/DispatchQueue.h"
#include "app/HubSession.h"
#include "platform/LinuxPlatform.h"
#include "service/HubSettings.h"
#include "service/demo/DemoService.h"

#include <functional>
#include <memory>

/** A private HOME with its XDG folders, set in the environment while it exists. */
class TestHome
{
public:
    TestHome();
    ~TestHome();

    juce::File root, home, dataHome, configHome, cacheHome;

    /** Where the hub keeps its log, remembered sign-in and version files. */
    juce::File dataFolder() const { return dataHome.getChildFile ("TavikHub"); }
    juce::File vst3Folder() const { return home.getChildFile (".vst3"); }

private:
    std::vector<std::pair<juce::String, juce::String>> saved;
};

/** A StringArray of the texts, in order. */
juce::StringArray strings (std::initializer_list<juce::String> list);

/** Polls the condition until it holds (no message loop); false when the time ran out. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 15000);

/** The Linux platform, except that pages and files are recorded instead of opened. */
class RecordingPlatform : public LinuxPlatform
{
public:
    RecordingPlatform() { Platform::setInstance (this); }
    ~RecordingPlatform() override { Platform::setInstance (nullptr); }

    bool openWebPage (const juce::String& url) override
    {
        openedPages.add (url);
        return true;
    }

    bool startFile (const juce::File& file) override
    {
        startedFiles.add (file);
        return true;
    }

    juce::StringArray openedPages;
    juce::Array<juce::File> startedFiles;
};

/** Test accounts of the local service. */
struct TestAccounts
{
    static constexpr const char* account = "alice";
    static constexpr const char* password = "secret";
    static constexpr const char* quotedAccount = "bob";
    static constexpr const char* quotedPassword = "pa\"ss\\word";
};

/** The local vendor service on 127.0.0.1, serving a data folder made by the test. */
class LocalService
{
public:
    struct Data
    {
        juce::String catalog;  ///< catalog.json; empty: three programs and two plugins
        juce::String news;     ///< news.json; empty: one item of each type
        juce::String installs; ///< installs.json; empty: none
        int extraPlugins = 0;  ///< generated plugins after the catalogue's own
    };

    LocalService();
    explicit LocalService (Data data, juce::File certificate = {}, juce::File privateKey = {});
    ~LocalService();

    DemoService& operator*() { return *service; }
    DemoService* operator->() { return service.get(); }

    HubSettings settings() const;
    const juce::File& dataFolder() const { return folder; }

    static juce::String defaultCatalog();
    static juce::String defaultNews();

private:
    juce::TemporaryFile folderName;
    juce::File folder;
    std::unique_ptr<DemoService> service;
};

/** A session of the hub on a plain queue, as the command line runs it. */
struct QueuedSession
{
    explicit QueuedSession (HubSettings settings);
    ~QueuedSession();

    /** Starts a sign-in and runs the queue until it succeeded or failed; the failure
        text, empty on success. */
    juce::String signIn (const juce::String& account = TestAccounts::account,
                         const juce::String& password = TestAccounts::password);

    /** Runs the queue until the condition holds; false when the time ran out. */
    bool runUntil (const std::function<bool()>& condition, int timeoutMs = 15000);

    DispatchQueue queue; // first: it outlives the session's threads
    HubSession session;

private:
    struct Outcome;
    std::unique_ptr<Outcome> outcome;
};
