// Unpacking a package: nothing may be written outside the staging folder.

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! fuzzing::zipExtraction (data, size))
        std::abort();
    return 0;
}
