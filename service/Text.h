#pragma once

#include <juce_core/juce_core.h>

/** A String from a UTF-8 literal; the program's texts are Chinese. */
inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
