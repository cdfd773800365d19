#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>

/** The bytes as the hub reads outside text: UTF-8, whatever they hold. */
inline juce::String textOf (const uint8_t* data, size_t size)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}

/** A private HOME with its XDG folders for the whole run, so the hub's files land there. */
inline const juce::File& fuzzHome()
{
    static const juce::File home = []
    {
        char pattern[] = "/tmp/tavikhub-fuzz-XXXXXX";
        const juce::File root (juce::String (::mkdtemp (pattern)));
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        for (auto [name, sub] :
             { std::pair { "XDG_DATA_HOME", ".local/share" }, { "XDG_CONFIG_HOME", ".config" }, { "XDG_CACHE_HOME", ".cache" } })
        {
            root.getChildFile (sub).createDirectory();
            ::setenv (name, root.getChildFile (sub).getFullPathName().toRawUTF8(), 1);
        }
        return root;
    }();
    return home;
}
