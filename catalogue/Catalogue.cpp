/*
 * Turns the service's catalogue reply into plugin and software items and an installs map, builds
 * the product list's rows, and keeps the Catalogue state behind catalogLock. A fetch replaces the
 * installs map under the lock, logs it, works out every product's installation with the lock
 * released, then swaps lists and installations in together and bumps the generation.
 * refreshInstallations recomputes from copied lists and keeps its result only if no fetch landed
 * meanwhile. Views read the stored installations through installationOf, which goes to the disk
 * only for a product outside the catalogue.
 */
#include "catalogue/Catalogue.h"

#include "service/HubLog.h"
#include "service/ServiceClient.h"

// Rejects ids containing either path separator and the two directory names: "a/b" and ".." give
// false, while "..." gives true.
bool isUsableProductId (const juce::String& id)
{
    return ! (id.containsChar ('/') || id.containsChar ('\\') || id == "." || id == "..");
}

namespace
{
// A value that is not an array gives no items. Elements with an unusable id are dropped, and so is
// software without a url; a plugin is kept without one.
std::vector<Item> readItems (const juce::var& array, bool isPlugin)
{
    std::vector<Item> items;
    if (! array.isArray())
        return items;

    // Built once and reused on every call, so the identifiers are not created again for each
    // element.
    static const juce::Identifier id ("id"), name ("name"), desc ("desc"), version ("version"), url ("url"), sha256 ("sha256");

    // Sized for every element; dropped ones only leave spare capacity.
    items.reserve ((size_t) array.size());
    for (auto& element : *array.getArray())
    {
        Item item;
        item.id = memberText (element, id);
        item.name = memberText (element, name);
        item.desc = memberText (element, desc);
        item.version = memberText (element, version);
        item.url = memberText (element, url);
        // The hash is normalised to trimmed lower case, so " ABC " is stored as "abc".
        item.sha256 = memberText (element, sha256).trim().toLowerCase();
        item.isPlugin = isPlugin;

        if (! isUsableProductId (item.id))
            continue;
        if (! isPlugin && item.url.isEmpty())
            continue;

        items.push_back (std::move (item));
    }
    return items;
}
} // namespace

CatalogueReply parseCatalogueReply (const juce::String& replyText)
{
    CatalogueReply reply;
    // A reply that is not ok returns the default: ok false and all lists empty.
    const auto parsed = parseServiceReply (replyText);
    if (! isOkReply (parsed))
        return reply;

    reply.ok = true;
    reply.plugins = readItems (parsed.getProperty ("plugins", {}), true);
    reply.software = readItems (parsed.getProperty ("software", {}), false);

    const auto installs = parsed.getProperty ("installs", {});
    // Installs are read only from an object, not an array; each property becomes an id and version
    // pair in the object's property order.
    if (auto* object = installs.getDynamicObject(); object != nullptr && ! installs.isArray())
        for (auto& property : object->getProperties())
            reply.installs.emplace_back (property.name.toString(), memberText (installs, property.name));

    return reply;
}

std::vector<Item> buildDisplayList (const std::vector<Item>& software, const std::vector<Item>& plugins)
{
    std::vector<Item> rows;
    // The extra two are for the two section headers. For example, 3 software and 0 plugins give 4
    // rows: a header and 3 items, with no plugin header.
    rows.reserve (software.size() + plugins.size() + 2);

    if (! software.empty())
    {
        rows.push_back (Item::header (juce::String::fromUTF8 ("大件软件")));
        rows.insert (rows.end(), software.begin(), software.end());
    }
    if (! plugins.empty())
    {
        rows.push_back (Item::header (juce::String::fromUTF8 ("音频插件")));
        rows.insert (rows.end(), plugins.begin(), plugins.end());
    }
    return rows;
}

//==============================================================================
juce::String Catalogue::installationKey (const Item& item)
{
    // A plugin and a program may share an id; they are found in different places.
    return (item.isPlugin ? "plugin/" : "software/") + item.id;
}

// The version files and plugin bundles are read once and shared by every item. Keying by
// installationKey keeps a plugin and a program with the same id apart. Only the installs look-ups
// take the lock.
Catalogue::Installations Catalogue::findInstallations (const std::vector<Item>& plugins, const std::vector<Item>& software) const
{
    const auto versionFiles = VersionFiles::read();
    const auto bundles = PluginBundles::list();
    const auto installs = installsLookup();

    Installations found;
    found.reserve (plugins.size() + software.size());
    for (auto* list : { &plugins, &software })
        for (auto& item : *list)
            found[installationKey (item)] = findInstallation (item, installs, versionFiles, bundles);
    return found;
}

Catalogue::Fetched Catalogue::fetch (const juce::String& serviceUrl, const juce::String& platformName, const juce::String& token)
{
    // Blocks for the request; no lock is held meanwhile.
    auto reply = parseCatalogueReply (serviceGet (serviceUrl + "/catalog?platform=" + platformName, token));

    juce::String installsLine;
    {
        const juce::ScopedLock sl (catalogLock);
        // Cleared even when the reply failed, so a failed fetch leaves an empty installs map.
        installs.clear();

        for (auto& [id, version] : reply.installs)
            installs.set (id, version);

        // The log line is built under the lock but written after it is released.
        installsLine << "installs(" << installs.size() << "):";
        for (InstallsMap::Iterator i (installs); i.next();)
            installsLine << " " << i.getKey() << "=" << i.getValue();
    }

    if (reply.ok)
    {
        const auto versionFiles = VersionFiles::read();
        const auto bundles = PluginBundles::list();
        juce::StringArray lines { installsLine };
        lines.ensureStorageAllocated ((int) reply.plugins.size() + 1);
        for (auto& item : reply.plugins)
        {
            juce::String line;
            line.preallocateBytes (64);
            // dir is 1 when a bundle folder was found for the plugin; marker is what the version
            // file holds for its id.
            line << "row " << item.id << " v" << item.version << " dir=" << (bundles.folderFor (item) != juce::File() ? "1" : "0")
                 << " marker=" << versionFiles.of (item.id);
            lines.add (std::move (line));
        }
        // All lines go out in one call: the installs line, then one row line per plugin.
        appendLog (lines);
    }

    // Runs outside the lock because it reads the disk.
    auto found = findInstallations (reply.plugins, reply.software);
    auto displayList = buildDisplayList (reply.software, reply.plugins);

    {
        const juce::ScopedLock sl (catalogLock);
        // Lists and installations are replaced together under one lock, so a reader never sees new
        // lists with old installations.
        plugins = std::move (reply.plugins);
        software = std::move (reply.software);
        installations = std::move (found);
        // Lets a refreshInstallations that started before this fetch see that its result is stale.
        ++generation;
    }

    return { reply.ok, std::move (displayList) };
}

void Catalogue::refreshInstallations()
{
    std::vector<Item> currentPlugins, currentSoftware;
    int listsGeneration;
    {
        const juce::ScopedLock sl (catalogLock);
        currentPlugins = plugins;
        currentSoftware = software;
        // Recorded with the copies so the later check can tell whether these lists are still
        // current.
        listsGeneration = generation;
    }

    auto found = findInstallations (currentPlugins, currentSoftware);

    // A fetch that landed meanwhile brought newer lists and their installations.
    const juce::ScopedLock sl (catalogLock);
    // If a fetch moved the generation on, the result belongs to replaced lists and is discarded.
    if (generation == listsGeneration)
        installations = std::move (found);
}

std::vector<Item> Catalogue::getPlugins() const
{
    const juce::ScopedLock sl (catalogLock);
    return plugins;
}

std::vector<Item> Catalogue::getSoftware() const
{
    const juce::ScopedLock sl (catalogLock);
    return software;
}

// Plugins are searched before software, and the first match wins.
std::optional<Item> Catalogue::findProduct (const juce::String& id) const
{
    const juce::ScopedLock sl (catalogLock);
    for (auto* list : { &plugins, &software })
        for (auto& item : *list)
            if (item.id == id)
                return item;
    return std::nullopt;
}

InstallsLookup Catalogue::installsLookup() const
{
    // The function holds this pointer, so it is only valid while this Catalogue exists.
    return [this] (const juce::String& id) -> std::optional<juce::String>
    {
        const juce::ScopedLock sl (catalogLock);
        if (installs.contains (id))
            return installs[id];
        return std::nullopt;
    };
}

// A hit in the stored installations is returned under the lock; on a miss the lock is released
// before findInstallation reads the disk.
Installation Catalogue::installationOf (const Item& item) const
{
    {
        const juce::ScopedLock sl (catalogLock);
        if (auto known = installations.find (installationKey (item)); known != installations.end())
            return known->second;
    }
    return findInstallation (item, installsLookup());
}

ItemState Catalogue::itemState (const Item& item) const
{
    return stateOf (installationOf (item), item.version);
}

bool Catalogue::isInstalled (const Item& item) const
{
    return installationOf (item).installed;
}

void Catalogue::setInstalled (const juce::String& id, const juce::String& version)
{
    {
        const juce::ScopedLock sl (catalogLock);
        installs.set (id, version);
    }
    // The lock is released first because the refresh takes it itself and does its disk work
    // without it.
    refreshInstallations();
}

void Catalogue::removeInstalled (const juce::String& id)
{
    {
        const juce::ScopedLock sl (catalogLock);
        installs.remove (id);
    }
    refreshInstallations();
}
