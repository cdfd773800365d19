#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>

/**
    The hub keeps itself up to date: a check reads the vendor's update manifest and,
    when it names a newer version, downloads that version's package into the staging
    folder. The window shows the staged version and applies it on request
    (UpdateApply.h).
*/
namespace hubupdate
{
/** What a check needs to know: where the manifest is, which member of it names the
    package of this platform, which version is running, and where packages go. */
struct CheckSettings
{
    juce::String manifestUrl;    ///< the vendor web site + "/update/tavikhub.json"
    juce::String packageMember;  ///< "linux" ("win" on Windows)
    juce::String runningVersion; ///< the program's own version
    juce::File stagingFolder;    ///< see updateStagingFolder()
};

/** "tavikhub-update" in the hub's private temporary folder. */
juce::File updateStagingFolder();

/** The version whose package a check of this run found complete in the staging
    folder; empty until then. Any thread. */
juce::String stagedVersion();
/** Forgets the staged version (a new run starts without one; tests). */
void clearStagedVersion();

/** The manifest's two values; nothing when the text is not a JSON object with a
    non-empty "version". The package address may be empty. */
struct Manifest
{
    juce::String version, packageUrl;
};
std::optional<Manifest> parseManifest (const juce::String& text, const juce::String& packageMember);

/** The staged package's file of a version: "update-" + version + ".zip", or ".deb"
    when the package address ends in ".deb" (in any case). */
juce::File stagedPackageFile (const juce::File& stagingFolder, const juce::String& version, const juce::String& packageUrl);

/** One whole check, blocking: reads the manifest, and when it names a newer version
    makes sure that version's package lies complete in the staging folder. Returns the
    version to announce, or empty when there is nothing to announce. Every failure is
    silent. A package is downloaded into a partial file and takes its name only once
    the transfer has ended complete, so a file of that name is always a whole one. */
juce::String runCheck (const CheckSettings& settings);

/** The check's thread, "tavikhub-update". When a package is staged it records the
    version and calls onReady on the message thread. */
class CheckThread : public juce::Thread
{
public:
    explicit CheckThread (CheckSettings settings);
    ~CheckThread() override;

    std::function<void()> onReady;

    void run() override;

private:
    const CheckSettings settings;

    JUCE_DECLARE_NON_COPYABLE (CheckThread)
};

/** Starts a check on the process's one check thread, unless a check is still
    running (then the callable is dropped). Message thread. */
void startUpdateCheck (const CheckSettings& settings, std::function<void()> onReady);

/** Whether the process's check thread is running. */
bool isUpdateCheckRunning();

/** Ends a check in progress (its download is given up and leaves no file) and
    releases the process's check thread. Message thread; at the latest on quit. */
void stopUpdateCheck();

/** Records the version and posts onReady (if set) to the message thread. */
void announceStagedUpdate (const juce::String& version, std::function<void()> onReady);
} // namespace hubupdate
