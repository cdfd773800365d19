/*
 * Builds the table of large programs the hub can find and install, with folder paths for the
 * current platform, and answers which folders count as an installation of a product. The table is
 * rebuilt on every call, so candidateFolders asks the platform for its program folder each time.
 */
#include "catalogue/SoftwareTable.h"

#include "platform/Platform.h"
#include "service/Text.h"

std::vector<SoftwareEntry> softwareTable()
{
#if JUCE_WINDOWS
    // Windows uses fixed drive paths and an ".exe" ending; on other platforms the program name has
    // no ending.
    const juce::String programFiles ("C:/Program Files");
    const juce::String programFilesX86 ("C:/Program Files (x86)");
    const juce::String exe (".exe");
#else
    // Per-user copies live in ~/.local/opt; a system-wide copy installed by other means
    // lives in /opt.
    const auto programFiles = Platform::get().programFilesFolder().getFullPathName();
    const juce::String programFilesX86 ("/opt");
    const juce::String exe;
#endif

    // tavik-drumkit has only candidate folders. Its empty install folder name means it can be
    // found on disk but not installed by copying.
    return {
        { "tavik-studio",
          { programFiles + "/Tavik Studio", programFiles + "/TAVIK STUDIO" },
          "Tavik Studio",
          "TavikStudio" + exe,
          "Tavik Studio" },
        { "tavik-orchestra",
          { programFiles + "/Tavik Orchestra", programFiles + "/Tavik Orchestra Library", programFilesX86 + "/Tavik Orchestra" },
          "Tavik Orchestra",
          "TavikOrchestra" + exe,
          utf8 ("Tavik 交响乐团") },
        { "tavik-drumkit", { programFiles + "/Tavik DrumKit", programFiles + "/Tavik DrumKit 3.0" }, {}, {}, {} },
    };
}

juce::StringArray candidateFolders (const juce::String& productId)
{
    // The first row whose id matches exactly wins.
    for (auto& entry : softwareTable())
        if (entry.id == productId)
            return entry.candidateFolders;

    return {};
}
