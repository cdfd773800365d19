#pragma once

#include "app/HubSettings.h"
#include "platform/LinuxPlatform.h"
#include "service/demo/DemoService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class HubWindow;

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

/** Runs the message loop until the condition holds; false when the time ran out. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 15000);

/** Runs the message loop for a while. */
void pumpFor (int milliseconds);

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

/** Fills the sign-in fields, starts the attempt and waits for its outcome. */
bool signIn (HubWindow& hub, const juce::String& account = TestAccounts::account,
             const juce::String& password = TestAccounts::password);

/** The component drawn into an image at its own size. */
juce::Image render (juce::Component& component);

/** Keeps a picture for a person to look at (build/test-artifacts/NAME.png). */
void saveArtifact (const juce::Image& image, const juce::String& name);

/** Whether two colours are the same within a tolerance per channel. */
bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 3);

/** How many pixels of an area are close to a colour. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3);

/** How many pixels of an area differ from a background colour. */
int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 40);

/** A mouse click (press and release at one place) on a component, with a button. */
void clickAt (juce::Component& component, juce::Point<int> position, bool rightButton = false);

/** Press at one place, release at another. */
void dragFromTo (juce::Component& component, juce::Point<int> from, juce::Point<int> to);
