/*
 * Declares the Windows platform: the data and VST3 folders are fixed machine-wide paths, the
 * running program comes from the framework, and the remaining members are implemented in
 * WindowsPlatform.cpp.
 */
#pragma once

#include "platform/Platform.h"

/**
    The Windows hub runs with administrator rights (its manifest asks for them) and
    installs for all users.
*/
class WindowsPlatform : public Platform
{
public:
    juce::File dataFolder() const override { return juce::File ("C:/ProgramData/TavikHub"); }
    juce::File tempFolder() const override;
    juce::File vst3Folder() const override { return juce::File ("C:/Program Files/Common Files/VST3"); }
    juce::File programFilesFolder() const override;
    juce::File startMenuFolder() const override;
    juce::File desktopFolder() const override;
    juce::File runningProgramFile() const override { return juce::File::getSpecialLocation (juce::File::currentExecutableFile); }
    juce::String platformName() const override { return "win"; }

    bool openWebPage (const juce::String& url) override;
    bool startFile (const juce::File& file) override;
    /* Does nothing here, so the file's permissions stay as they are. */
    void makePrivate (const juce::File&) override {}

    bool isUninstaller (const juce::File& file) const override
    {
        /* The match ignores case, so "Unins000.EXE" counts; a folder never does, because
           existsAsFile is required. */
        return file.existsAsFile() && file.getFileName().matchesWildcard ("unins*.exe", true);
    }
    /* The display name is used unchanged, so "Tavik Hub" gives "Tavik Hub.lnk". */
    juce::String shortcutFileName (const juce::String& displayName) const override { return displayName + ".lnk"; }
    bool createShortcut (const juce::File& link, const juce::File& target, const juce::File& workingFolder,
                         const juce::String& displayName) override;

    juce::String protectSecret (const juce::String& plain) override;
    std::optional<juce::String> unprotectSecret (const juce::String& base64) override;

    /** DirectWrite falls back to the system's CJK fonts by itself. */
    std::vector<FontFace> interfaceFontFaces (bool) const override { return {}; }
};
