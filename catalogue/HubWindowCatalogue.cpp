// The catalogue state of the hub window: fetching it after sign-in and handing the
// display list to the product list.

#include "app/HubWindow.h"
#include "catalogue/Catalogue.h"
#include "platform/Platform.h"
#include "service/HubLog.h"
#include "service/ServiceClient.h"

InstallsLookup HubWindow::installsLookup() const
{
    // Each look-up takes catalogLock for itself, so the function can be called without holding it;
    // it holds this and must not outlive the window.
    return [this] (const juce::String& id) -> std::optional<juce::String>
    {
        const juce::ScopedLock sl (catalogLock);
        if (installs.contains (id))
            return installs[id];
        return std::nullopt;
    };
}

ItemState HubWindow::itemState (const Item& item) const
{
    // Worked out anew on each call from the installs map, with nothing stored.
    return ::itemState (item, installsLookup());
}

void HubWindow::fetchCatalog()
{
    const auto url = settings.serviceUrl + "/catalog?platform=" + Platform::get().platformName();
    // Blocks for the request on the calling thread.
    const auto reply = parseCatalogueReply (serviceGet (url, getToken()));

    juce::String installsLine;
    {
        const juce::ScopedLock sl (catalogLock);
        // Cleared even for a failed reply, which leaves the installs map empty.
        installs.clear();

        for (auto& [id, version] : reply.installs)
            installs.set (id, version);

        installsLine << "installs(" << installs.size() << "):";
        for (InstallsMap::Iterator i (installs); i.next();)
            installsLine << " " << i.getKey() << "=" << i.getValue();
    }

    if (reply.ok)
    {
        appendLog (installsLine);
        // Each plugin's log line is written separately and checks the disk for its bundle and
        // version file.
        for (auto& item : reply.plugins)
            appendLog ("row " + item.id + " v" + item.version + " dir=" + (findPluginBundle (item) ? "1" : "0") +
                       " marker=" + readVersionFile (item.id));
    }

    {
        const juce::ScopedLock sl (catalogLock);
        plugins = reply.plugins;
        software = reply.software;
    }

    // The rows are built here, and only applying them is handed to post.
    post ([displayList = buildDisplayList (reply.software, reply.plugins)] (HubWindow& hub) mutable
          { hub.applyCatalog (std::move (displayList)); });
}

void HubWindow::applyCatalog (std::vector<Item> displayList)
{
    auto& page = *itemsPage;

    juce::String selectedId;
    // Records the selected row's id before the rows are replaced, since the index will point
    // elsewhere in the new list.
    if (page.selectedIndex >= 0 && page.selectedIndex < (int) page.rows.size())
        selectedId = page.rows[(size_t) page.selectedIndex].id;

    page.rows = std::move (displayList);

    // Inside a viewport the page takes the viewport's usable width; its height always follows the
    // new rows.
    if (auto* viewport = page.findParentComponentOfClass<juce::Viewport>())
        page.setBounds (0, 0, viewport->getMaximumVisibleWidth(), page.contentHeight());
    else
        page.setSize (page.getWidth(), page.contentHeight());
    page.repaint();

    // Selects again by id, so the same product stays selected wherever it now sits.
    if (selectedId.isNotEmpty())
        selectProduct (selectedId);
}
