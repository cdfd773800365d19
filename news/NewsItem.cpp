#include "news/NewsItem.h"

#include "catalogue/Catalogue.h"
#include "service/ServiceClient.h"

std::vector<NewsItem> parseNewsReply (const juce::String& replyText)
{
    std::vector<NewsItem> items;
    const auto reply = parseServiceReply (replyText);
    if (! reply.isObject() || ! (bool) reply.getProperty ("ok", false))
        return items;

    const auto news = reply.getProperty ("news", {});
    if (! news.isArray())
        return items;

    for (auto& element : *news.getArray())
        items.push_back ({ memberText (element, "id"), memberText (element, "type"), memberText (element, "title"),
                           memberText (element, "body"), memberText (element, "action"), memberText (element, "ts") });
    return items;
}
