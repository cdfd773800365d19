/*
 * Both functions turn a "/news" reply into news items, and parseNewsReply reuses readNewsReply but
 * loses the difference between a failed reply and an empty feed.
 */
#include "news/NewsItem.h"

#include "service/ServiceClient.h"

std::vector<NewsItem> parseNewsReply (const juce::String& replyText)
{
    return readNewsReply (replyText).value_or (std::vector<NewsItem>());
}

std::optional<std::vector<NewsItem>> readNewsReply (const juce::String& replyText)
{
    // Replies that cannot be parsed, or are not marked ok, are refused here.
    const auto reply = parseServiceReply (replyText);
    if (! isOkReply (reply))
        return std::nullopt;

    const auto news = reply.getProperty ("news", {});
    if (! news.isArray())
        return std::nullopt;

    std::vector<NewsItem> items;
    // Each array element fills the fields in the struct's order: id, type, title, body, action,
    // ts.
    for (auto& element : *news.getArray())
        items.push_back ({ memberText (element, "id"), memberText (element, "type"), memberText (element, "title"),
                           memberText (element, "body"), memberText (element, "action"), memberText (element, "ts") });
    return items;
}
