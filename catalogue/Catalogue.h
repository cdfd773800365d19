#pragma once

#include "catalogue/InstallState.h"
#include "catalogue/Item.h"

#include <optional>
#include <unordered_map>
#include <vector>

/** A catalogue reply, taken apart. */
struct CatalogueReply
{
    bool ok = false; ///< the reply was an object with "ok": true
    std::vector<Item> plugins;
    std::vector<Item> software;
    std::vector<std::pair<juce::String, juce::String>> installs; ///< in reply order
};

/** Reads the service's catalogue reply; anything but an object with "ok" true gives
    an empty, not-ok result. */
CatalogueReply parseCatalogueReply (const juce::String& replyText);

/** The product list's rows: software under "大件软件", then plugins under "音频插件";
    an empty section has no header. */
std::vector<Item> buildDisplayList (const std::vector<Item>& software, const std::vector<Item>& plugins);

/** False for ids that could not serve as one file-name component. */
bool isUsableProductId (const juce::String& id);

/**
    The catalogue as last fetched: the plugin and software lists, the service's
    installs map and what is installed of each product, shared between the sign-in
    worker and the message thread under `catalogLock`. The lock is held only for a
    copy, an insert or a look-up, never across a request or a disk check.

    What is installed is worked out for the whole catalogue at once (each folder is
    listed once) when the catalogue arrives and whenever an installation changes;
    the views read the result instead of the disk.
*/
class Catalogue
{
public:
    Catalogue() = default;

    /** What a fetch brought: whether the service answered with a catalogue, and the
        product list's rows. */
    struct Fetched
    {
        bool ok = false;
        std::vector<Item> displayList;
    };

    /** Fetches the catalogue with the session token and replaces the state with the
        reply (a failed reply empties it), including what is installed. Logs the
        installs map and one line per plugin. Blocks for the request; any thread. */
    Fetched fetch (const juce::String& serviceUrl, const juce::String& platformName, const juce::String& token);

    std::vector<Item> getPlugins() const;
    std::vector<Item> getSoftware() const;

    /** The product of that id, plugins first; nothing when the catalogue has none. */
    std::optional<Item> findProduct (const juce::String& id) const;

    /** Looks ids up in the installs map, each look-up under the lock. */
    InstallsLookup installsLookup() const;

    /** The product's state as last worked out; a product that is not in the
        catalogue is looked up on the disk now. */
    ItemState itemState (const Item& item) const;
    /** Whether the product counts as installed, the same way. */
    bool isInstalled (const Item& item) const;

    /** Works out again what is installed of every product, from the installs map and
        the disk (after something outside the hub may have changed it). Any thread. */
    void refreshInstallations();

    /** Records an installation (the installs map entry of the product) and works out
        what is installed again. */
    void setInstalled (const juce::String& id, const juce::String& version);
    /** Forgets an installation and works out what is installed again. */
    void removeInstalled (const juce::String& id);

private:
    using Installations = std::unordered_map<juce::String, Installation>;

    /** What is installed of each product of two lists, with one listing of each folder. */
    Installations findInstallations (const std::vector<Item>& pluginList, const std::vector<Item>& softwareList) const;
    Installation installationOf (const Item& item) const;
    static juce::String installationKey (const Item& item);

    mutable juce::CriticalSection catalogLock;
    std::vector<Item> plugins, software;
    InstallsMap installs;        // 101 slots, the framework's default
    Installations installations; // by installationKey
    int generation = 0;          // counts the fetches

    JUCE_DECLARE_NON_COPYABLE (Catalogue)
};
