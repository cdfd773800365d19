// The news feed of the hub window: fetching it, handing it to the news page and
// following a card's action.

#include "app/HubWindow.h"
#include "service/ServiceClient.h"

void HubWindow::fetchNews (const juce::String& newsUrl, juce::Component::SafePointer<HubWindow> hub)
{
    auto items = parseNewsReply (serviceGet (newsUrl, {}));
    juce::MessageManager::callAsync (
        [hub, items = std::move (items)]() mutable
        {
            if (auto* window = hub.getComponent())
                window->applyNews (std::move (items));
        });
}

void HubWindow::refreshNewsInBackground()
{
    newsRefresher.start ([newsUrl = settings.serviceUrl + "/news", hub = juce::Component::SafePointer<HubWindow> (this)]
                         { fetchNews (newsUrl, hub); });
}

void HubWindow::applyNews (std::vector<NewsItem> items)
{
    newsPage.items = std::move (items);
    newsPage.updatedAt = juce::Time::getCurrentTime().formatted ("%H:%M");
    newsPage.setBounds (0, 0, juce::jmax (200, newsPop.getViewport().getMaximumVisibleWidth()), newsPage.contentHeight());
    newsPage.repaint();
}

void HubWindow::openNewsAction (const juce::String& action)
{
    if (action == "promo")
    {
        openSitePage ("/plugins");
        return;
    }

    // Split at every ":", keeping empty tokens: "open:" has an empty product id.
    const int firstColon = action.indexOfChar (':');
    if (firstColon < 0)
        return;

    const auto rest = action.substring (firstColon + 1);
    selectProduct (rest.upToFirstOccurrenceOf (":", false, false));
    newsPop.setVisible (false);
}
