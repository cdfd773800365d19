/*
 * Starts the program and tears it down. `initialise` prepares the process and installs the hub
 * look-and-feel before any window exists, then builds the top-level window around a `HubWindow`
 * that it shows but does not own. `shutdown` undoes this in reverse order: the window goes first,
 * then the hub window, then the look-and-feel.
 */
#include "app/HubApplication.h"

#include "app/HubWindow.h"
#include "app/Palette.h"
#include "platform/Platform.h"
#include "service/Text.h"

#include <BinaryData.h>

HubMainWindow::HubMainWindow (const juce::String& title)
    : juce::DocumentWindow (title, Palette::windowBackground, juce::DocumentWindow::allButtons, true)
{
}

void HubMainWindow::closeButtonPressed()
{
    // Closing the window only asks the application to quit, so `shutdown` does all the teardown.
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

HubApplication::HubApplication() = default;

HubApplication::~HubApplication()
{
    mainWindow.reset();
}

void HubApplication::initialise (const juce::String&)
{
    Platform::get().prepareProcess();
    lookAndFeel = std::make_unique<HubDefaultLookAndFeel>();

    mainWindow = std::make_unique<HubMainWindow> (utf8 ("Tavik 软件管理器"));
    auto settings = HubSettings::fromEnvironment();
    settings.version = getApplicationVersion();
    // Kept as a raw pointer because the main window holds it without owning it; `shutdown` deletes
    // it once that window has let go.
    hubWindow = new HubWindow (std::move (settings));
    mainWindow->setContentNonOwned (hubWindow, true);
    mainWindow->setUsingNativeTitleBar (true);
    mainWindow->setIcon (juce::ImageCache::getFromMemory (BinaryData::icon_png, BinaryData::icon_pngSize));
    mainWindow->centreWithSize (1180, 780);
    mainWindow->setVisible (true);
}

void HubApplication::shutdown()
{
    mainWindow.reset(); // releases its content without deleting it
    delete hubWindow;
    hubWindow = nullptr;
    lookAndFeel.reset();
}
