#pragma once

#include "news/NewsItem.h"

/** Fetches the vendor's news feed (GET "/news", no token). Blocks for the request;
    any thread. Nothing when the request or the reply failed. */
std::optional<std::vector<NewsItem>> fetchNews (const juce::String& serviceUrl);

/** What a click on a news card asks for. */
struct NewsAction
{
    enum Kind
    {
        none,            ///< nothing to do
        openPluginsPage, ///< "promo": the vendor's plugins page in the browser
        selectProduct    ///< "open:ID" (any "KIND:ID"): that product in the list
    };

    Kind kind = none;
    juce::String productId; ///< for selectProduct; may be empty ("open:")
};

/** Reads a card's action text. "promo" opens the plugins page; a text with a colon
    selects the product named between the first and the second colon. */
NewsAction parseNewsAction (const juce::String& action);
