#pragma once

#include "catalogue/Item.h"

#include <functional>
#include <optional>

/** What the hub knows about a product on this computer. */
enum class ItemState
{
    notInstalled,
    upgradeAvailable,
    installed
};

/** Looks a product id up in the service's installs map (the caller takes the lock). */
using InstallsLookup = std::function<std::optional<juce::String> (const juce::String& id)>;

/** -1 when a is older than b, 0 when equal, 1 when newer; parts compared as atoi does. */
int compareVersions (const juce::String& a, const juce::String& b);

/** The letters and digits of a text (Unicode, Chinese included), lower-cased. */
juce::String folderKey (const juce::String& text);

/** The trimmed content of the product's installed-version file; empty without one. */
juce::String readVersionFile (const juce::String& id);

/** Replaces the product's installed-version file with the version text. */
bool writeVersionFile (const juce::String& id, const juce::String& version);

/** Deletes the product's installed-version file; a missing file is no error. */
void removeVersionFile (const juce::String& id);

/** Whether the plugin's bundle is in the VST3 folder. */
bool findPluginBundle (const Item& item);

/** The plugin's bundle folder: id + ".vst3", or else the first folder of the VST3
    folder whose name (without its ending) has the id's folder key; none otherwise. */
juce::File findPluginBundleFolder (const Item& item);

bool isInstalled (const Item& item, const InstallsLookup& installs);
juce::String installedVersion (const Item& item, const InstallsLookup& installs);
ItemState itemState (const Item& item, const InstallsLookup& installs);

/** The state as the detail panel and the command line word it: "未安装",
    "可升级到 v…" or "已安装 v…" with the catalogue's version. */
juce::String stateText (ItemState state, const juce::String& offeredVersion);
