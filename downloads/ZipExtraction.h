#pragma once

#include <juce_core/juce_core.h>

/**
    Unpacks a ZIP archive into a folder, entry by entry, refusing what could write
    outside it or fill the disk: entries with ".." or an absolute path, symbolic links
    that point outside the folder, duplicate names, and archives that expand to more
    than the free space. Files keep their Unix permission bits (without set-id and
    sticky bits), so a program's executable can run.

    The result's error message is the reason in the user's words, to follow
    "解压失败：". The folder may hold part of the archive after a failure; the caller
    removes it.
*/
juce::Result extractZip (const juce::File& archive, const juce::File& folder);
