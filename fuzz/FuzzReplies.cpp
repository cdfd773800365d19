// The service's replies: sign-in, catalogue and news, and the news cards' actions.

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! fuzzing::replies (data, size))
        std::abort();
    return 0;
}
