#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Writes ZIP archives byte by byte, so a test can make any archive: Unix modes,
    symbolic links, duplicate or hostile names, sizes that lie. Entries are stored
    (not compressed) unless asked otherwise. */
struct ZipWriter
{
    struct Entry
    {
        std::string name;
        std::string data;
        unsigned mode = 0100644;     ///< Unix mode with its file type (0120777 for a link)
        long long declaredSize = -1; ///< the uncompressed size to write down; -1: the data's
        bool deflate = false;
    };

    std::vector<Entry> entries;
    std::string comment; ///< the archive's comment, after everything else

    ZipWriter& file (const std::string& name, const std::string& data, unsigned mode = 0100644)
    {
        entries.push_back ({ name, data, mode });
        return *this;
    }
    ZipWriter& folder (const std::string& name) { return file (name.back() == '/' ? name : name + "/", {}, 040755); }
    ZipWriter& link (const std::string& name, const std::string& target) { return file (name, target, 0120777); }

    /** Writes the archive; false when the file could not be written. */
    bool writeTo (const juce::File& archive) const;
};
