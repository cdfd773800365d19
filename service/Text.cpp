/*
 * Turns outside bytes into JUCE strings that hold only well-formed text. A byte-order mark selects
 * UTF-16 in either byte order, or is skipped for UTF-8. Well-formed UTF-8 goes straight to the
 * framework. Anything else is decoded one sequence at a time into UTF-32, each bad byte becoming
 * U+FFFD, and then converted. decode is the one check shared by the validator and the repairing
 * path.
 */
#include "service/Text.h"

#include <string>

namespace
{
constexpr char32_t replacement = 0xfffd;

/** The code point of a well-formed sequence at p (n bytes left) and its length; a
    length of 0 when the sequence is malformed. */
std::pair<char32_t, size_t> decode (const unsigned char* p, size_t n)
{
    const auto b = p[0];
    // NUL is reported with length 0, like a malformed sequence; this is how isWellFormedUtf8
    // rejects it and textFromBytes replaces it.
    if (b < 0x80)
        return { b, b == 0 ? 0u : 1u };

    size_t length = 0;
    char32_t c = 0, lowest = 0;
    if ((b & 0xe0) == 0xc0)
        length = 2, c = b & 0x1f, lowest = 0x80;
    else if ((b & 0xf0) == 0xe0)
        length = 3, c = b & 0x0f, lowest = 0x800;
    else if ((b & 0xf8) == 0xf0)
        length = 4, c = b & 0x07, lowest = 0x10000;
    else
        return { 0, 0 };

    if (length > n)
        return { 0, 0 };
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return { 0, 0 };
        // Example: E4 B8 AD starts with 0x4, then gives 0x138, then 0x4E2D, with a length of 3.
        c = (c << 6) | (p[i] & 0x3f);
    }

    // Overlong forms, surrogates and values past Unicode are malformed too.
    if (c < lowest || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
        return { 0, 0 };
    return { c, length };
}
juce::String fromCodePoints (const std::u32string& text)
{
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.c_str())));
}

/** UTF-16 after its byte-order mark, read byte by byte (the data need not be aligned);
    a lone surrogate, NUL or a dangling last byte becomes U+FFFD. */
juce::String textFromUtf16 (const unsigned char* p, size_t size, bool bigEndian)
{
    auto unit = [&] (size_t i) -> char32_t
    { return bigEndian ? (char32_t) ((p[i] << 8) | p[i + 1]) : (char32_t) ((p[i + 1] << 8) | p[i]); };

    std::u32string text;
    size_t i = 0;
    for (; i + 1 < size; i += 2)
    {
        const auto u = unit (i);
        // A high surrogate pairs only with a low one that follows it in full: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xd800 && u <= 0xdbff && i + 3 < size)
        {
            const auto low = unit (i + 2);
            if (low >= 0xdc00 && low <= 0xdfff)
            {
                text.push_back (0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        text.push_back ((u == 0 || (u >= 0xd800 && u <= 0xdfff)) ? replacement : u);
    }
    // An odd size leaves one byte over, which becomes U+FFFD.
    if (i < size)
        text.push_back (replacement);
    return fromCodePoints (text);
}
} // namespace

bool isWellFormedUtf8 (const void* data, size_t size)
{
    auto* p = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const auto [c, length] = decode (p + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

juce::String textFromBytes (const void* data, size_t size)
{
    auto* p = static_cast<const unsigned char*> (data);
    // FF FE is little-endian and FE FF big-endian; the mark itself is dropped.
    if (size >= 2 && ((p[0] == 0xff && p[1] == 0xfe) || (p[0] == 0xfe && p[1] == 0xff)))
        return textFromUtf16 (p + 2, size - 2, p[0] == 0xfe);

    if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
    {
        p += 3;
        size -= 3;
    }

    // The common case skips the copy through UTF-32.
    if (isWellFormedUtf8 (p, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (p), (int) size);

    std::u32string text;
    text.reserve (size);
    for (size_t i = 0; i < size;)
    {
        const auto [c, length] = decode (p + i, size - i);
        text.push_back (length == 0 ? replacement : c);
        // After a malformed sequence only one byte is skipped, so the next byte starts afresh: C3
        // 41 gives U+FFFD then "A".
        i += length == 0 ? 1 : length;
    }
    return fromCodePoints (text);
}
