#include "news/NewsFeed.h"

#include "service/ServiceClient.h"

std::optional<std::vector<NewsItem>> fetchNews (const juce::String& serviceUrl)
{
    return readNewsReply (serviceGet (serviceUrl + "/news", {}));
}

NewsAction parseNewsAction (const juce::String& action)
{
    if (action == "promo")
        return { NewsAction::openPluginsPage, {} };

    // Split at every ":", keeping empty tokens: "open:" has an empty product id.
    const int firstColon = action.indexOfChar (':');
    if (firstColon < 0)
        return {};

    return { NewsAction::selectProduct, action.substring (firstColon + 1).upToFirstOccurrenceOf (":", false, false) };
}
