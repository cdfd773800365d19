/*
 * Decides whether a catalogue product is installed on this computer, and which version, from three
 * sources: a per-product version file in the data folder, the service's installs map reached
 * through an InstallsLookup, and the disk itself. On disk a plugin is found by a bundle folder in
 * the VST3 folder, and any other product by the software table's candidate folders. VersionFiles
 * and PluginBundles each list their folder once, so a whole catalogue can go through
 * findInstallation without reading the disk again for each product. The single-product overloads
 * build one-off listings instead. stateOf compares the result with the catalogue's offer, and
 * stateText words it.
 */
#include "catalogue/InstallState.h"

#include "catalogue/Catalogue.h"
#include "catalogue/SoftwareTable.h"
#include "platform/Platform.h"
#include "service/Text.h"
#include "service/Version.h"

#include <cwctype>
#include <string>

#if JUCE_LINUX
#include <locale.h>
#endif

namespace
{
#if JUCE_LINUX
// Made on the first call and kept for the life of the process. When newlocale fails it returns a
// null locale, and the two helpers below then fall back to the process-locale functions.
locale_t unicodeLocale()
{
    // Character classes independent of the process's locale.
    static locale_t loc = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    return loc;
}
#endif

bool isLetterOrDigit (juce::juce_wchar c)
{
#if JUCE_LINUX
    // Without the C.UTF-8 locale, the class check depends on whatever LC_CTYPE the process has
    // set.
    if (auto loc = unicodeLocale())
        return iswalnum_l ((wint_t) c, loc) != 0;
#endif
    return std::iswalnum ((wint_t) c) != 0;
}

juce::juce_wchar toLower (juce::juce_wchar c)
{
#if JUCE_LINUX
    if (auto loc = unicodeLocale())
        return (juce::juce_wchar) towlower_l ((wint_t) c, loc);
#endif
    return (juce::juce_wchar) std::towlower ((wint_t) c);
}

// The file is named after the id, so the id "tape-echo" gives tape-echo.ver in the data folder.
// Each caller checks the id with isUsableProductId before building this path.
juce::File versionFile (const juce::String& id)
{
    return childFile (Platform::get().dataFolder(), id + ".ver");
}
} // namespace

// Keeps only letters and digits, lower-cased, so names that differ in spacing, punctuation or case
// still match. For example, "Tape Echo" and "tape-echo" both give "tapeecho". The result is empty
// when the text has no letters or digits.
juce::String folderKey (const juce::String& text)
{
    std::u32string key;
    key.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isLetterOrDigit (*p))
            key.push_back ((char32_t) toLower (*p));
    // The u32string's terminating null ends the UTF-32 pointer that the String is built from.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (key.c_str())));
}

juce::String readVersionFile (const juce::String& id)
{
    // Ids that isUsableProductId refuses, and empty ids, never have a path built from them.
    if (! isUsableProductId (id) || id.isEmpty())
        return {};

    const auto file = versionFile (id);
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Trimmed so that a trailing newline or spaces in the file do not become part of the version.
    return textFromBytes (bytes.getData(), bytes.getSize()).trim();
}

bool writeVersionFile (const juce::String& id, const juce::String& version)
{
    if (! isUsableProductId (id) || id.isEmpty())
        return false;

    auto folder = Platform::get().dataFolder();
    // The data folder may not exist yet before the first write. replaceWithText then replaces the
    // whole file, with no Unicode header bytes.
    folder.createDirectory();
    return versionFile (id).replaceWithText (version, false, false, nullptr);
}

void removeVersionFile (const juce::String& id)
{
    if (isUsableProductId (id) && id.isNotEmpty())
        versionFile (id).deleteFile();
}

PluginBundles PluginBundles::list()
{
    PluginBundles bundles;
    const auto vst3 = Platform::get().vst3Folder();
    if (! vst3.isDirectory())
        return bundles;

    // Only the direct subfolders of the VST3 folder are read, not their contents.
    for (const auto& entry : juce::RangedDirectoryIterator (vst3, false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        auto name = folder.getFileName();
        // byName holds every folder under its full name. emplace never replaces an entry, so the
        // first folder listed under a name is the one kept.
        bundles.byName.emplace (name, folder);

        // Only the last ending is dropped, so "Tape Echo.vst3" gives "Tape Echo" and the key
        // "tapeecho". A name with no letters or digits gets no key entry.
        if (name.containsChar ('.'))
            name = name.upToLastOccurrenceOf (".", false, false);
        if (auto key = folderKey (name); key.isNotEmpty())
            bundles.byKey.emplace (key, folder); // keeps the first of each key
    }
    return bundles;
}

juce::File PluginBundles::folderFor (const Item& item) const
{
    if (! isUsableProductId (item.id) || item.id.isEmpty())
        return {};

    // An exact "<id>.vst3" folder wins over any key match.
    if (auto exact = byName.find (item.id + ".vst3"); exact != byName.end())
        return exact->second;

    const auto key = folderKey (item.id);
    // An id with no letters or digits gives an empty key. Empty keys are never stored, and the
    // isNotEmpty check also refuses them, so such an id finds nothing.
    if (auto found = byKey.find (key); key.isNotEmpty() && found != byKey.end())
        return found->second;
    return {};
}

VersionFiles VersionFiles::read()
{
    VersionFiles files;
    const auto folder = Platform::get().dataFolder();
    if (! folder.isDirectory())
        return files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.ver", juce::File::findFiles))
    {
        // The file name without ".ver" is taken as the id. readVersionFile then drops ids that
        // isUsableProductId refuses, and files whose trimmed content is empty.
        const auto id = entry.getFile().getFileNameWithoutExtension();
        if (auto version = readVersionFile (id); version.isNotEmpty())
            files.versions.emplace (id, version);
    }
    return files;
}

VersionFiles VersionFiles::only (const juce::String& id, const juce::String& version)
{
    VersionFiles files;
    files.versions.emplace (id, version);
    return files;
}

juce::String VersionFiles::of (const juce::String& id) const
{
    if (auto found = versions.find (id); found != versions.end())
        return found->second;
    return {};
}

// Lists the whole VST3 folder for a single lookup. To check many items, call list once and then
// folderFor for each item.
juce::File findPluginBundleFolder (const Item& item)
{
    return PluginBundles::list().folderFor (item);
}

bool findPluginBundle (const Item& item)
{
    return findPluginBundleFolder (item) != juce::File();
}

Installation findInstallation (const Item& item, const InstallsLookup& installs, const VersionFiles& versionFiles,
                               const PluginBundles& bundles)
{
    // Without a lookup function, the installs map counts as reporting nothing.
    const auto reported = installs ? installs (item.id) : std::nullopt;
    const auto fileVersion = versionFiles.of (item.id);

    Installation installation;
    // The version file wins over the installs map: a file saying "1.2" and a map saying "1.1" give
    // version "1.2".
    installation.version = fileVersion.isNotEmpty() ? fileVersion : reported.value_or (juce::String());

    // A report from either source means installed, even when the map's version is empty. Only when
    // both sources are silent is the disk searched: a plugin by its bundle folder, any other
    // product by whether any candidate folder exists.
    if (reported.has_value() || fileVersion.isNotEmpty())
        installation.installed = true;
    else if (item.isPlugin)
        installation.installed = bundles.folderFor (item) != juce::File();
    else
        for (auto& folder : candidateFolders (item.id))
            if (juce::File (folder).exists())
                installation.installed = true;

    return installation;
}

ItemState stateOf (const Installation& installation, const juce::String& offeredVersion)
{
    if (! installation.installed)
        return ItemState::notInstalled;

    // A product installed with an unknown version stays installed and is never marked upgradeable.
    // Otherwise a negative result from compareVersions selects upgradeAvailable.
    if (installation.version.isNotEmpty() && compareVersions (installation.version, offeredVersion) < 0)
        return ItemState::upgradeAvailable;

    return ItemState::installed;
}

Installation findInstallation (const Item& item, const InstallsLookup& installs)
{
    // Only this product's version file is read, and the VST3 folder is listed only for a plugin. A
    // non-plugin gets an empty PluginBundles, which findInstallation never consults for it.
    VersionFiles versionFiles;
    if (auto version = readVersionFile (item.id); version.isNotEmpty())
        versionFiles = VersionFiles::only (item.id, version);
    return findInstallation (item, installs, versionFiles, item.isPlugin ? PluginBundles::list() : PluginBundles());
}

bool isInstalled (const Item& item, const InstallsLookup& installs)
{
    return findInstallation (item, installs).installed;
}

juce::String installedVersion (const Item& item, const InstallsLookup& installs)
{
    return findInstallation (item, installs).version;
}

ItemState itemState (const Item& item, const InstallsLookup& installs)
{
    return stateOf (findInstallation (item, installs), item.version);
}

juce::String stateText (ItemState state, const juce::String& offeredVersion)
{
    switch (state)
    {
    case ItemState::upgradeAvailable:
        // Both installed texts show the catalogue's offered version, not the installed one.
        return utf8 ("可升级到 v") + offeredVersion;
    case ItemState::installed:
        return utf8 ("已安装 v") + offeredVersion;
    case ItemState::notInstalled:
        break;
    }
    // notInstalled, and any value outside the enum, fall through to this text.
    return utf8 ("未安装");
}
