#include "catalogue/Catalogue.h"

#include "service/ServiceClient.h"

juce::String memberText (const juce::var& object, const juce::Identifier& name)
{
    if (! object.isObject())
        return {};

    const auto value = object.getProperty (name, juce::var());
    if (value.isVoid() || value.isUndefined())
        return {};
    if (value.isBool())
        return (bool) value ? "true" : "false";
    if (value.isDouble())
    {
        // 2.0 reads back as "2", 1.5 as "1.5".
        const double d = value;
        if (d == std::floor (d) && std::abs (d) < 9.0e15)
            return juce::String ((juce::int64) d);
        return juce::String (d);
    }
    if (value.isObject() || value.isArray())
        return juce::JSON::toString (value, true);
    return value.toString();
}

bool isUsableProductId (const juce::String& id)
{
    return ! (id.containsChar ('/') || id.containsChar ('\\') || id == "." || id == "..");
}

namespace
{
std::vector<Item> readItems (const juce::var& array, bool isPlugin)
{
    std::vector<Item> items;
    if (! array.isArray())
        return items;

    for (auto& element : *array.getArray())
    {
        Item item;
        item.id = memberText (element, "id");
        item.name = memberText (element, "name");
        item.desc = memberText (element, "desc");
        item.version = memberText (element, "version");
        item.url = memberText (element, "url");
        item.isPlugin = isPlugin;

        if (! isUsableProductId (item.id))
            continue;
        if (! isPlugin && item.url.isEmpty())
            continue;

        items.push_back (item);
    }
    return items;
}
} // namespace

CatalogueReply parseCatalogueReply (const juce::String& replyText)
{
    CatalogueReply reply;
    const auto parsed = parseServiceReply (replyText);
    if (! parsed.isObject() || ! (bool) parsed.getProperty ("ok", false))
        return reply;

    reply.ok = true;
    reply.plugins = readItems (parsed.getProperty ("plugins", {}), true);
    reply.software = readItems (parsed.getProperty ("software", {}), false);

    const auto installs = parsed.getProperty ("installs", {});
    if (auto* object = installs.getDynamicObject(); object != nullptr && ! installs.isArray())
        for (auto& property : object->getProperties())
            reply.installs.emplace_back (property.name.toString(), memberText (installs, property.name));

    return reply;
}

std::vector<Item> buildDisplayList (const std::vector<Item>& software, const std::vector<Item>& plugins)
{
    std::vector<Item> rows;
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
