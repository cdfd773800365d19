// Unpacking a package: whatever the archive holds, nothing may be written outside the
// staging folder.

#include "FuzzSupport.h"

#include "downloads/ZipExtraction.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& home = fuzzHome();
    static const auto before = home.findChildFiles (juce::File::findFilesAndDirectories, false).size() + 2;
    const auto archive = home.getChildFile ("package.zip");
    const auto staging = home.getChildFile ("stage/inside");
    const auto outside = home.getChildFile ("stage");

    staging.getParentDirectory().deleteRecursively();
    staging.createDirectory();
    archive.replaceWithData (data, size);

    extractZip (archive, staging);

    // Only the staging folder may be in its parent afterwards.
    const auto children = outside.findChildFiles (juce::File::findFilesAndDirectories, false);
    if (children.size() != 1 || children[0] != staging)
        std::abort();
    if (home.findChildFiles (juce::File::findFilesAndDirectories, false).size() > before)
        std::abort(); // the package and the stage folder, nothing else new at home
    return 0;
}
