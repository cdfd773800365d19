#pragma once

// The checks of the fuzz targets, shared with the regression tests that replay what
// the fuzzers found. Each returns false when an invariant broke; a crash is a crash.

#include "catalogue/Catalogue.h"
#include "catalogue/InstallState.h"
#include "downloads/ZipExtraction.h"
#include "news/NewsFeed.h"
#include "platform/Platform.h"
#include "service/RememberedSignIn.h"
#include "service/SignIn.h"
#include "service/Text.h"
#include "update/UpdateCheck.h"

#include <cstdint>
#include <cstdlib>

namespace fuzzing
{
/** The update manifest: a version always, and a staged file name that stays in the
    staging folder whenever the check would go on to use it. */
inline bool isSoundManifest (const juce::String& text)
{
    const auto manifest = hubupdate::parseManifest (text, "linux");
    if (! manifest)
        return true;
    if (manifest->version.isEmpty())
        return false;
    if (manifest->version.containsAnyOf ("/\\") || manifest->version == "." || manifest->version == "..")
        return true;
    const juce::File folder ("/staging");
    return hubupdate::stagedPackageFile (folder, manifest->version, manifest->packageUrl).getParentDirectory() == folder;
}

/** A private HOME with its XDG folders for the whole run, so the hub's files land there. */
inline const juce::File& home()
{
    static const juce::File folder = []
    {
        char pattern[] = "/tmp/tavikhub-fuzz-XXXXXX";
        const juce::File root (juce::String (::mkdtemp (pattern)));
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        for (auto [name, sub] :
             { std::pair { "XDG_DATA_HOME", ".local/share" }, { "XDG_CONFIG_HOME", ".config" }, { "XDG_CACHE_HOME", ".cache" } })
        {
            root.getChildFile (sub).createDirectory();
            ::setenv (name, root.getChildFile (sub).getFullPathName().toRawUTF8(), 1);
        }
        return root;
    }();
    return folder;
}

/** The service's replies (sign-in, catalogue, news), the news cards' actions and the
    update manifest; the
    first byte picks the parser. */
inline bool replies (const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;

    const auto text = textFromBytes (data + 1, size - 1);
    switch (data[0] % 3)
    {
    case 0:
    {
        // Signed in means a token and no error text; failed means an error text.
        const auto reply = parseSignInReply (text);
        return reply.ok ? (reply.token.isNotEmpty() && reply.error.isEmpty()) : reply.error.isNotEmpty();
    }
    case 1:
    {
        const auto reply = parseCatalogueReply (text);
        for (auto* list : { &reply.plugins, &reply.software })
            for (auto& item : *list)
                if (! isUsableProductId (item.id))
                    return false; // every id must be usable as one file-name component
        const auto rows = buildDisplayList (reply.software, reply.plugins);
        return rows.size() ==
               reply.software.size() + reply.plugins.size() + (reply.software.empty() ? 0 : 1) + (reply.plugins.empty() ? 0 : 1);
    }
    default:
    {
        if (const auto news = readNewsReply (text))
            for (auto& item : *news)
                parseNewsAction (item.action);
        parseNewsAction (text);
        return isSoundManifest (text);
    }
    }
}

/** The hub's own files as someone else may have left them: the installed-version file
    (and the version comparison it feeds) and the remembered sign-in. */
inline bool localFiles (const uint8_t* data, size_t size)
{
    home();
    if (size == 0)
        return true;

    const auto folder = Platform::get().dataFolder();
    folder.createDirectory();

    if (data[0] % 2 == 0)
    {
        folder.getChildFile ("fuzz.ver").replaceWithData (data + 1, size - 1);
        const auto version = readVersionFile ("fuzz");
        folderKey (version);
        // The comparison must be antisymmetric and reflexive.
        return compareVersions (version, "1.2.3") == -compareVersions ("1.2.3", version) &&
               compareVersions (version, version) == 0;
    }

    RememberedSignIn::file().replaceWithData (data + 1, size - 1);
    if (auto remembered = RememberedSignIn::load())
        return remembered->account.isNotEmpty() && remembered->account == remembered->account.trim();
    return true;
}

/** Unpacking a package: whatever the archive holds, nothing is written outside the
    staging folder. */
inline bool zipExtraction (const uint8_t* data, size_t size)
{
    const auto& root = home();
    static const auto before = root.findChildFiles (juce::File::findFilesAndDirectories, false).size() + 2;
    const auto archive = root.getChildFile ("package.zip");
    const auto staging = root.getChildFile ("stage/inside");
    const auto stage = staging.getParentDirectory();

    stage.deleteRecursively();
    staging.createDirectory();
    archive.replaceWithData (data, size);

    extractZip (archive, staging);

    // Only the staging folder in its parent, and nothing new at home but the package
    // and the stage.
    const auto children = stage.findChildFiles (juce::File::findFilesAndDirectories, false);
    return children.size() == 1 && children[0] == staging &&
           root.findChildFiles (juce::File::findFilesAndDirectories, false).size() <= before;
}
} // namespace fuzzing
