#pragma once

#include "catalogue/InstallState.h"
#include "catalogue/Item.h"

#include <optional>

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
    The catalogue as last fetched: the plugin and software lists and the service's
    installs map, shared between the sign-in worker and the message thread under
    `catalogLock`. The lock is held only for a copy, an insert or a look-up, never
    across a request or a disk check.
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
        reply (a failed reply empties it). Logs the installs map and one line per
        plugin. Blocks for the request; any thread. */
    Fetched fetch (const juce::String& serviceUrl, const juce::String& platformName, const juce::String& token);

    std::vector<Item> getPlugins() const;
    std::vector<Item> getSoftware() const;

    /** The product of that id, plugins first; nothing when the catalogue has none. */
    std::optional<Item> findProduct (const juce::String& id) const;

    /** Looks ids up in the installs map, each look-up under the lock. */
    InstallsLookup installsLookup() const;

    /** The product's state from the installs map, its version file and the disk. */
    ItemState itemState (const Item& item) const;

    /** Records an installation (the installs map entry of the product). */
    void setInstalled (const juce::String& id, const juce::String& version);
    /** Forgets an installation. */
    void removeInstalled (const juce::String& id);

private:
    mutable juce::CriticalSection catalogLock;
    std::vector<Item> plugins, software;
    InstallsMap installs; // 101 slots, the framework's default

    JUCE_DECLARE_NON_COPYABLE (Catalogue)
};
