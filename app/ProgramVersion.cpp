#include "app/HubApplication.h"

// Each program target compiles this file with its own version.
juce::String programVersion()
{
    return TAVIKHUB_PROGRAM_VERSION;
}
