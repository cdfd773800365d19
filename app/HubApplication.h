#pragma once

#include "app/HubTypeface.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HubWindow;

/** The program's version, compiled in by its target. */
juce::String programVersion();

/** The top-level window; it shows the hub window without owning it. */
class HubMainWindow : public juce::DocumentWindow
{
public:
    explicit HubMainWindow (const juce::String& title);

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubMainWindow)
};

/** Starts the program, opens its one window and tears both down again on quit. */
class HubApplication : public juce::JUCEApplication
{
public:
    HubApplication();
    ~HubApplication() override;

    const juce::String getApplicationName() override { return "TavikPluginHub"; }
    const juce::String getApplicationVersion() override { return programVersion(); }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    HubMainWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    HubWindow* getHubWindow() const noexcept { return hubWindow; }

private:
    std::unique_ptr<HubDefaultLookAndFeel> lookAndFeel; // needs to come before any window
    std::unique_ptr<HubMainWindow> mainWindow;
    HubWindow* hubWindow = nullptr;
};
