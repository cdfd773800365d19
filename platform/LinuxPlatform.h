#pragma once

#include "platform/Platform.h"

/**
    The Linux hub installs per user and never needs root. Every place is looked up
    afresh from HOME and the XDG variables, so a test can move all of them by setting
    those variables.
*/
class LinuxPlatform : public Platform
{
public:
    juce::File dataFolder() const override;
    juce::File tempFolder() const override;
    juce::File vst3Folder() const override;
    juce::File programFilesFolder() const override;
    juce::File startMenuFolder() const override;
    juce::File desktopFolder() const override;
    juce::File runningProgramFile() const override;
    juce::String platformName() const override { return "linux"; }

    bool openWebPage (const juce::String& url) override;
    bool startFile (const juce::File& file) override;
    void makePrivate (const juce::File& file) override;
    void makeExecutable (const juce::File& file) override;
    bool isUninstaller (const juce::File& file) const override;

    juce::String shortcutFileName (const juce::String& displayName) const override;
    bool createShortcut (const juce::File& link, const juce::File& target, const juce::File& workingFolder,
                         const juce::String& displayName) override;

    /** The text of a Desktop Entry that starts the target in the working folder,
        with Exec quoted as Desktop Entry files require. */
    static juce::String desktopEntry (const juce::File& target, const juce::File& workingFolder, const juce::String& displayName);

    juce::String protectSecret (const juce::String& plain) override;
    std::optional<juce::String> unprotectSecret (const juce::String& base64) override;

    std::vector<FontFace> interfaceFontFaces (bool bold) const override;

    /** A peer closing a socket must give an error, not end the process. */
    void prepareProcess() override;

    /** Starts a program from an argument list, detached, without a shell.
        True when the program was executed. */
    static bool spawnDetached (const juce::StringArray& arguments);

    static juce::File homeFolder();
    static juce::File configHome();
    static juce::File dataHome();
    static juce::File cacheHome();
};
