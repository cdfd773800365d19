#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** One entry of the vendor's news feed. */
struct NewsItem
{
    juce::String id, type, title, body, action, ts;
};

/** The feed from a "/news" reply; empty for anything but an object with "ok" true
    and a "news" array. */
std::vector<NewsItem> parseNewsReply (const juce::String& replyText);

/** The same, but nothing when the reply was not a feed at all (no reply, not JSON,
    "ok" not true, "news" not an array), so a caller can tell a failure from an empty
    feed. */
std::optional<std::vector<NewsItem>> readNewsReply (const juce::String& replyText);
