#pragma once

#include "catalogue/Item.h"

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

/** A JSON member as text: missing or null give "", numbers their decimal text. */
juce::String memberText (const juce::var& object, const juce::Identifier& name);
