/*
 * Looks for a newer hub version and stages its package. runCheck fetches the manifest from a
 * secure or loopback address, parses it with parseManifest, and downloads the named package into
 * the staging folder through downloadPackage. The process keeps one CheckThread in processThread.
 * That thread runs runCheck and, on success, hands the version to announceStagedUpdate, which
 * stores it in the mutex-guarded staged text and posts onReady to the message thread.
 * stagedVersion reads that text from any thread, and stopUpdateCheck destroys the thread, whose
 * destructor waits for it to finish.
 */
#include "update/UpdateCheck.h"

#include "platform/Platform.h"
#include "service/HttpClient.h"
#include "service/ServiceClient.h"
#include "service/Text.h"
#include "service/Version.h"

#include <mutex>

namespace hubupdate
{
namespace
{
// The manifest gets 8 s to connect and 8 s without data; the package gets 10 s to connect and 30 s
// without data.
constexpr int manifestTimeoutMs = 8000;
constexpr int packageTimeoutMs = 10000;
constexpr juce::int64 smallestPackage = 1000; // bytes; anything smaller is no package

// Written through announceStagedUpdate and read from any thread, so every access takes stagedLock.
std::mutex stagedLock;
juce::String staged;

std::unique_ptr<CheckThread>& processThread()
{
    // One slot for the whole process, created on first use; startUpdateCheck replaces its thread
    // and stopUpdateCheck empties it.
    static std::unique_ptr<CheckThread> thread;
    return thread;
}

/** Downloads the package into a partial file next to the target and gives it the
    target's name only when the transfer ended complete: a 2xx status, every announced
    byte, nothing failed to write, and at least the smallest package's size. */
bool downloadPackage (const juce::String& url, const juce::File& target)
{
    // For example, target "update-2.0.zip" downloads into "update-2.0.zip.part". A stale partial
    // file is deleted first so the stream starts from an empty file.
    const auto partial = target.getSiblingFile (target.getFileName() + ".part");
    partial.deleteFile();

    bool complete = false;
    {
        // The block scope closes the stream before the file is renamed; writes are buffered in 64
        // KiB.
        juce::FileOutputStream out (partial, 1 << 16);
        if (! out.openedOk())
            return false;

        http::Request request;
        request.url = url;
        request.connectTimeoutMs = packageTimeoutMs;
        request.stallTimeoutMs = 30000;
        request.redirects = http::RedirectPolicy::secureOrLoopback;
        request.receiveBufferSize = 1 << 19;

        juce::int64 received = 0;
        bool writeFailed = false;
        const auto response = http::perform (request,
                                             [&] (const char* data, size_t size, long long, int status)
                                             {
                                                 // A response outside 2xx is aborted at its first
                                                 // data rather than written to the file.
                                                 if (status < 200 || status > 299)
                                                     return false;
                                                 received += (juce::int64) size;
                                                 writeFailed = ! out.write (data, size);
                                                 // Returning false stops the transfer as soon as a
                                                 // write fails.
                                                 return ! writeFailed;
                                             });

        out.flush();
        // An unknown length (negative contentLength) is accepted, but a known one must match
        // exactly: 4096 of 5000 announced bytes is incomplete, and the partial file is deleted.
        complete = response.connected && ! response.stopped && response.status >= 200 && response.status <= 299 &&
                   ! writeFailed && out.getStatus().wasOk() &&
                   (response.contentLength < 0 || response.contentLength == received) && received >= smallestPackage;
    }

    if (complete && partial.moveFileTo (target))
        return true;

    partial.deleteFile();
    return false;
}
} // namespace

juce::File updateStagingFolder()
{
    return Platform::get().tempFolder().getChildFile ("tavikhub-update");
}

juce::String stagedVersion()
{
    const std::lock_guard<std::mutex> lock (stagedLock);
    return staged;
}

void clearStagedVersion()
{
    const std::lock_guard<std::mutex> lock (stagedLock);
    staged.clear();
}

std::optional<Manifest> parseManifest (const juce::String& text, const juce::String& packageMember)
{
    juce::var parsed;
    // The top level must be a JSON object; arrays are refused too.
    if (juce::JSON::parse (text, parsed).failed() || ! parsed.isObject() || parsed.isArray())
        return std::nullopt;

    // The package address is read from the member named by packageMember and may be empty; only an
    // empty version rejects the manifest.
    Manifest manifest { memberText (parsed, "version"), memberText (parsed, juce::Identifier (packageMember)) };
    if (manifest.version.isEmpty())
        return std::nullopt;
    return manifest;
}

juce::File stagedPackageFile (const juce::File& stagingFolder, const juce::String& version, const juce::String& packageUrl)
{
    const auto extension = packageUrl.endsWithIgnoreCase (".deb") ? ".deb" : ".zip";
    return stagingFolder.getChildFile ("update-" + version + extension);
}

juce::String runCheck (const CheckSettings& settings)
{
    // An address that is neither secure nor loopback is never requested.
    if (! http::isSecureOrLoopback (settings.manifestUrl))
        return {};

    http::Request request;
    request.url = settings.manifestUrl;
    request.connectTimeoutMs = manifestTimeoutMs;
    request.stallTimeoutMs = manifestTimeoutMs;
    request.redirects = http::RedirectPolicy::secureOrLoopback;
    // A body over 1 MiB is flagged tooLarge and refused below.
    request.maxBodyBytes = 1 << 20;
    const auto reply = http::perform (request);
    if (! reply.connected || reply.tooLarge || reply.status < 200 || reply.status > 299)
        return {};

    const auto manifest = parseManifest (textFromBytes (reply.body.data(), reply.body.size()), settings.packageMember);
    // A version equal to or older than the running one announces nothing.
    if (! manifest || compareVersions (manifest->version, settings.runningVersion) <= 0)
        return {};

    const auto& version = manifest->version;
    // A version already staged in this run is announced again without another download.
    if (version == stagedVersion())
        return version;

    // The version becomes part of one file name.
    if (! http::isSecureOrLoopback (manifest->packageUrl) || version.containsAnyOf ("/\\") || version == "." || version == "..")
        return {};

    settings.stagingFolder.createDirectory();
    const auto target = stagedPackageFile (settings.stagingFolder, version, manifest->packageUrl);
    // A file under the final name exists only after a complete download, so one larger than 1000
    // bytes is reused as staged.
    if (target.existsAsFile() && target.getSize() > smallestPackage)
        return version;

    if (downloadPackage (manifest->packageUrl, target))
        return version;

    // Removes any file of the final name that was too small to reuse, so the next check downloads
    // again.
    target.deleteFile();
    return {};
}

//==============================================================================
CheckThread::CheckThread (CheckSettings settingsToUse)
    : juce::Thread ("tavikhub-update"),
      settings (std::move (settingsToUse))
{
}

// stopThread with -1 asks the thread to exit and then waits without a time limit.
CheckThread::~CheckThread()
{
    // A request gives up within about a second once the thread is asked to exit.
    stopThread (-1);
}

// The exit test keeps a check that finishes after being asked to stop from recording or announcing
// its version.
void CheckThread::run()
{
    if (const auto version = runCheck (settings); version.isNotEmpty() && ! threadShouldExit())
        announceStagedUpdate (version, onReady);
}

// The version is stored before onReady is posted, so the callback can read it through
// stagedVersion; the lock is released before posting.
void announceStagedUpdate (const juce::String& version, std::function<void()> onReady)
{
    {
        const std::lock_guard<std::mutex> lock (stagedLock);
        staged = version;
    }

    // The message carries its own copy of the callable, so it does not depend on the
    // thread object still being there when it arrives.
    if (onReady)
        juce::MessageManager::callAsync (std::move (onReady));
}

void startUpdateCheck (const CheckSettings& settings, std::function<void()> onReady)
{
    auto& thread = processThread();
    // While a check runs, a further call is ignored.
    if (thread != nullptr && thread->isThreadRunning())
        return;

    // The replacement destroys any finished earlier thread, whose destructor returns at once.
    thread = std::make_unique<CheckThread> (settings);
    thread->onReady = std::move (onReady);
    // onReady is set before startThread, so run sees it.
    thread->startThread();
}

bool isUpdateCheckRunning()
{
    auto& thread = processThread();
    return thread != nullptr && thread->isThreadRunning();
}

void stopUpdateCheck()
{
    // Destroying the thread runs its destructor, which signals exit and blocks until run returns.
    processThread().reset();
}
} // namespace hubupdate
