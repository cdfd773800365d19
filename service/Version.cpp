/*
 * Compares dotted versions part by part as integers, each read the way atoi reads it: leading
 * whitespace and one sign are allowed, digits run up to the first non-digit, and the result is
 * clamped to int. Missing parts count as 0, so "1.2" equals "1.2.0" and "1.10" is newer than
 * "1.9". A part such as "rc1" reads as 0.
 */
#include "service/Version.h"

#include <climits>
#include <vector>

namespace
{
/** A number the way the C library's atoi reads it, clamped to 32 bits. */
int atoiPart (const juce::String& part)
{
    auto p = part.getCharPointer();
    while (! p.isEmpty() && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    long long value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (*p - '0');
        // Capping at INT_MAX + 1 lets "-2147483648" come out exact, while any larger magnitude
        // clamps to the int limits.
        if (value > (long long) INT_MAX + 1)
            value = (long long) INT_MAX + 1; // keep it from overflowing; clamped below
        ++p;
    }

    if (negative)
        value = -value;
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
}

std::vector<int> versionParts (const juce::String& version)
{
    std::vector<int> parts;
    if (version.isEmpty())
        return parts;

    juce::StringArray tokens;
    tokens.addTokens (version, ".", {});
    for (auto& t : tokens)
        parts.push_back (atoiPart (t));
    return parts;
}
} // namespace

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = versionParts (a);
    const auto pb = versionParts (b);

    for (size_t i = 0; i < std::max (pa.size(), pb.size()); ++i)
    {
        // Example: "2.1" against "2.1.3" compares 2=2, 1=1, then 0<3, giving -1.
        const int x = i < pa.size() ? pa[i] : 0;
        const int y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
