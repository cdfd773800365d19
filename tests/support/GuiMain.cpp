// The tests of the window and its views.

#include "app/HubTypeface.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

void installXErrorHandler();

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Nothing a test does may touch the real user's files: HOME and the XDG folders
    // point into a private folder for the whole process.
    TestHome home;
    Platform::get().prepareProcess();
    installXErrorHandler();

    juce::ScopedJuceInitialiser_GUI gui;
    HubDefaultLookAndFeel lookAndFeel;

    return RUN_ALL_TESTS();
}
