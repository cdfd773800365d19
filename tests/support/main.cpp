// The tests of the core: no display, no message loop.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Nothing a test does may touch the real user's files: HOME and the XDG folders
    // point into a private folder for the whole process.
    TestHome home;
    Platform::get().prepareProcess();

    return RUN_ALL_TESTS();
}
