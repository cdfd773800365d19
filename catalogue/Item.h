#pragma once

#include <juce_core/juce_core.h>

/** One product of the catalogue, or a section-header row of the product list. */
struct Item
{
    juce::String id;   ///< always usable as one file-name component
    juce::String name; ///< in a header row: the section title
    juce::String desc;
    juce::String version; ///< newest version the service offers
    juce::String url;     ///< package address; empty: no package for this platform
    juce::String sha256;  ///< the package's SHA-256 in hex when the catalogue gives it
    bool isPlugin = true;
    bool isHeader = false;

    static Item header (const juce::String& title)
    {
        Item h;
        h.name = title;
        h.isHeader = true;
        return h;
    }
};

/** Installed product id -> installed version, as the service reports it. */
using InstallsMap = juce::HashMap<juce::String, juce::String>;
