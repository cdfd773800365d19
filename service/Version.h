#pragma once

#include <juce_core/juce_core.h>

/** -1 when version a is older than b, 0 when equal, 1 when newer: dotted parts
    compared one by one as numbers, each read the way atoi reads it. */
int compareVersions (const juce::String& a, const juce::String& b);
