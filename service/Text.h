#pragma once

#include <juce_core/juce_core.h>

/** A String from a UTF-8 literal; the program's texts are Chinese. */
inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** Text from outside bytes (a reply, a file, an archive entry's name) as UTF-8. The
    framework takes UTF-8 on trust, and malformed sequences make its string operations
    read and write past their buffers; every malformed sequence, surrogate or NUL
    becomes U+FFFD here. A UTF-16 text with a byte-order mark is read as UTF-16. */
juce::String textFromBytes (const void* data, size_t size);

/** Whether the bytes are well-formed UTF-8 without NUL. */
bool isWellFormedUtf8 (const void* data, size_t size);
