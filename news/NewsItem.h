#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One entry of the vendor's news feed. */
struct NewsItem
{
    juce::String id, type, title, body, action, ts;
};

/** The feed from a "/news" reply; empty for anything but an object with "ok" true
    and a "news" array. */
std::vector<NewsItem> parseNewsReply (const juce::String& replyText);
