/*
 * Starts the program with HubApplication as its JUCE application class.
 */
#include "app/HubApplication.h"

START_JUCE_APPLICATION (HubApplication)
