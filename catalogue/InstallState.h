#pragma once

#include "catalogue/Item.h"
#include "service/Version.h"

#include <functional>
#include <optional>
#include <unordered_map>

/** What the hub knows about a product on this computer. */
enum class ItemState
{
    notInstalled,
    upgradeAvailable,
    installed
};

/** Looks a product id up in the service's installs map (the caller takes the lock). */
using InstallsLookup = std::function<std::optional<juce::String> (const juce::String& id)>;

/** The letters and digits of a text (Unicode, Chinese included), lower-cased. */
juce::String folderKey (const juce::String& text);

/** The trimmed content of the product's installed-version file; empty without one. */
juce::String readVersionFile (const juce::String& id);

/** Replaces the product's installed-version file with the version text. */
bool writeVersionFile (const juce::String& id, const juce::String& version);

/** Deletes the product's installed-version file; a missing file is no error. */
void removeVersionFile (const juce::String& id);

/** The folders of the VST3 folder, listed once, to find many plugins' bundles. */
class PluginBundles
{
public:
    /** Lists the VST3 folder (empty when it does not exist). */
    static PluginBundles list();

    /** The plugin's bundle folder: id + ".vst3", or else the first folder of the VST3
        folder (in listing order) whose name without its ending
        has the id's folder key; none otherwise. */
    juce::File folderFor (const Item& item) const;

private:
    std::unordered_map<juce::String, juce::File> byName; // every folder
    std::unordered_map<juce::String, juce::File> byKey;  // the first folder of each folder key
};

/** The installed-version files of the data folder, listed and read once. */
class VersionFiles
{
public:
    static VersionFiles read();
    /** One product's file, already read. */
    static VersionFiles only (const juce::String& id, const juce::String& version);

    /** The file's trimmed content; empty without one. */
    juce::String of (const juce::String& id) const;

private:
    std::unordered_map<juce::String, juce::String> versions;
};

/** The plugin's bundle folder (see PluginBundles::folderFor), looked up on disk now. */
juce::File findPluginBundleFolder (const Item& item);
/** Whether the plugin's bundle is in the VST3 folder. */
bool findPluginBundle (const Item& item);

/** Whether a product is installed, and which version when known. */
struct Installation
{
    bool installed = false;
    juce::String version; ///< the version file's, else the installs map's; may be empty

    bool operator== (const Installation& other) const { return installed == other.installed && version == other.version; }
};

/** What the disk and the installs map say of a product. The disk is read through
    the two listings, so a whole catalogue costs one listing of each folder. */
Installation findInstallation (const Item& item, const InstallsLookup& installs, const VersionFiles& versionFiles,
                               const PluginBundles& bundles);

/** The state of an installation against the version the catalogue offers. */
ItemState stateOf (const Installation& installation, const juce::String& offeredVersion);

/** The same, for one product, reading the disk now. */
Installation findInstallation (const Item& item, const InstallsLookup& installs);
bool isInstalled (const Item& item, const InstallsLookup& installs);
juce::String installedVersion (const Item& item, const InstallsLookup& installs);
ItemState itemState (const Item& item, const InstallsLookup& installs);

/** The state as the detail panel and the command line word it: "未安装",
    "可升级到 v…" or "已安装 v…" with the catalogue's version. */
juce::String stateText (ItemState state, const juce::String& offeredVersion);
