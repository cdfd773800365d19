#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/**
    Everything the hub needs from the operating system, behind one small interface:
    special folders, fonts, opening pages and files, and the per-user protection of
    the remembered password.

    The process has one current platform (`Platform::get()`); tests may install a
    subclass that records what would have been started.
*/
class Platform
{
public:
    virtual ~Platform() = default;

    /** The folder of the hub's log, remembered sign-in and installed-version files. */
    virtual juce::File dataFolder() const = 0;
    /** The hub's private scratch folder for downloads and staging (created on demand). */
    virtual juce::File tempFolder() const = 0;
    /** Where VST3 bundles are installed. */
    virtual juce::File vst3Folder() const = 0;
    /** Where program packages are copied. */
    virtual juce::File programFilesFolder() const = 0;
    virtual juce::File startMenuFolder() const = 0;
    /** The desktop folder, or an empty File when there is none. */
    virtual juce::File desktopFolder() const = 0;

    /** The running program's own file, as the system reports it. */
    virtual juce::File runningProgramFile() const = 0;

    /** The platform value sent to the service and looked up in the update manifest. */
    virtual juce::String platformName() const = 0;

    /** Opens a web page in the user's browser. No shell is involved. */
    virtual bool openWebPage (const juce::String& url) = 0;

    /** Starts a file: executables are spawned directly, other files handed to the
        desktop's opener. Returns true when the process was started. */
    virtual bool startFile (const juce::File& file) = 0;

    /** The file name of a shortcut with this display name (".lnk" on Windows, a
        Desktop Entry ".desktop" file on Linux). */
    virtual juce::String shortcutFileName (const juce::String& displayName) const = 0;

    /** Writes one shortcut file that starts the target in the working folder,
        replacing an existing one. */
    virtual bool createShortcut (const juce::File& link, const juce::File& target, const juce::File& workingFolder,
                                 const juce::String& displayName) = 0;

    /** Whether a file of a program folder is one of its uninstallers ("unins*.exe" on
        Windows; executable files named "unins*" on Linux). */
    virtual bool isUninstaller (const juce::File& file) const = 0;

    /** Lets the owner run a downloaded file (an installer) as a program. */
    virtual void makeExecutable (const juce::File& file) { juce::ignoreUnused (file); }

    /** Restricts a file to its owner (used for files holding secrets). */
    virtual void makePrivate (const juce::File& file) = 0;

    /** Protects a secret for the current user on this machine; the result is Base64.
        Empty on failure. */
    virtual juce::String protectSecret (const juce::String& plain) = 0;

    /** Reverses protectSecret; nothing when the text was not protected by this user
        on this machine. */
    virtual std::optional<juce::String> unprotectSecret (const juce::String& base64) = 0;

    /** One face of a font file (collections hold several). */
    struct FontFace
    {
        juce::String file;
        int index = 0;
        bool embolden = false;
    };

    /** The faces that together cover Latin and Simplified Chinese text, primary face
        first. Empty when the framework's own fonts already do. */
    virtual std::vector<FontFace> interfaceFontFaces (bool bold) const = 0;

    /** Process-wide settings the hub needs before it starts any work. */
    virtual void prepareProcess() {}

    static Platform& get();

    /** Replaces the current platform (tests); pass nullptr to restore the default. */
    static void setInstance (Platform* replacement);
};

/** The file of that name (or relative path of plain names) inside a folder. Unlike
    the framework's getChildFile, a name that begins with "~" stays a name: the
    framework would read it as a user's home folder ("~root") or as a path relative
    to the working folder. Use it for every name that comes from outside. */
inline juce::File childFile (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName().trimCharactersAtEnd ("/\\") + juce::File::getSeparatorString() + name);
}

/** Creates the implementation for the system the program was built for. */
std::unique_ptr<Platform> createNativePlatform();
