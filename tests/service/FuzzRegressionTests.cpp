// What the fuzzers found, replayed through the same checks: each input once crashed or
// broke an invariant.

#include "fuzz/FuzzTargets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
void replay (const char* target, bool (*check) (const uint8_t*, size_t))
{
    const auto folder = juce::File (TAVIKHUB_SOURCE_DIR).getChildFile ("fuzz/regressions").getChildFile (target);
    const auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty()) << folder.getFullPathName();
    for (auto& input : inputs)
    {
        juce::MemoryBlock data;
        input.loadFileAsData (data);
        EXPECT_TRUE (check (static_cast<const uint8_t*> (data.getData()), data.getSize())) << input.getFileName();
    }
}
} // namespace

TEST (FuzzRegressions, Replies)
{
    replay ("replies", fuzzing::replies);
}

TEST (FuzzRegressions, ZipExtraction)
{
    replay ("zip-extraction", fuzzing::zipExtraction);
}
