#pragma once

#include <juce_core/juce_core.h>

/** One large-software product the hub knows how to find and install. */
struct SoftwareEntry
{
    juce::String id;
    juce::StringArray candidateFolders; ///< absolute; installed when any exists
    juce::String installFolderName;     ///< under the program-files folder; empty: not installable by copying
    juce::String programFileName;       ///< the shortcuts' target inside the install folder
    juce::String shortcutName;
};

/** The built-in table, with folders of the current platform. */
std::vector<SoftwareEntry> softwareTable();

/** The candidate install folders of a product, in table order; empty without a row. */
juce::StringArray candidateFolders (const juce::String& productId);
