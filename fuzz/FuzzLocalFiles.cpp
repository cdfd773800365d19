// The hub's own files as someone else may have left them.

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! fuzzing::localFiles (data, size))
        std::abort();
    return 0;
}
