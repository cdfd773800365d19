#include "catalogue/InstallState.h"

#include "catalogue/Catalogue.h"
#include "catalogue/SoftwareTable.h"
#include "platform/Platform.h"
#include "service/Text.h"

#include <climits>
#include <cwctype>

#if JUCE_LINUX
#include <locale.h>
#endif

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

#if JUCE_LINUX
locale_t unicodeLocale()
{
    // Character classes independent of the process's locale.
    static locale_t loc = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    return loc;
}
#endif

bool isLetterOrDigit (juce::juce_wchar c)
{
#if JUCE_LINUX
    if (auto loc = unicodeLocale())
        return iswalnum_l ((wint_t) c, loc) != 0;
#endif
    return std::iswalnum ((wint_t) c) != 0;
}

juce::juce_wchar toLower (juce::juce_wchar c)
{
#if JUCE_LINUX
    if (auto loc = unicodeLocale())
        return (juce::juce_wchar) towlower_l ((wint_t) c, loc);
#endif
    return (juce::juce_wchar) std::towlower ((wint_t) c);
}

juce::File versionFile (const juce::String& id)
{
    return Platform::get().dataFolder().getChildFile (id + ".ver");
}
} // namespace

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = versionParts (a);
    const auto pb = versionParts (b);

    for (size_t i = 0; i < std::max (pa.size(), pb.size()); ++i)
    {
        const int x = i < pa.size() ? pa[i] : 0;
        const int y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

juce::String folderKey (const juce::String& text)
{
    juce::String key;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isLetterOrDigit (*p))
            key += toLower (*p);
    return key;
}

juce::String readVersionFile (const juce::String& id)
{
    if (! isUsableProductId (id) || id.isEmpty())
        return {};

    const auto file = versionFile (id);
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return textFromBytes (bytes.getData(), bytes.getSize()).trim();
}

bool writeVersionFile (const juce::String& id, const juce::String& version)
{
    if (! isUsableProductId (id) || id.isEmpty())
        return false;

    auto folder = Platform::get().dataFolder();
    folder.createDirectory();
    return versionFile (id).replaceWithText (version, false, false, nullptr);
}

void removeVersionFile (const juce::String& id)
{
    if (isUsableProductId (id) && id.isNotEmpty())
        versionFile (id).deleteFile();
}

juce::File findPluginBundleFolder (const Item& item)
{
    if (! isUsableProductId (item.id) || item.id.isEmpty())
        return {};

    const auto vst3 = Platform::get().vst3Folder();
    if (auto exact = vst3.getChildFile (item.id + ".vst3"); exact.isDirectory())
        return exact;

    const auto key = folderKey (item.id);
    if (key.isEmpty() || ! vst3.isDirectory())
        return {};

    for (const auto& entry : juce::RangedDirectoryIterator (vst3, false, "*", juce::File::findDirectories))
    {
        auto name = entry.getFile().getFileName();
        if (name.containsChar ('.'))
            name = name.upToLastOccurrenceOf (".", false, false);
        if (folderKey (name) == key)
            return entry.getFile();
    }
    return {};
}

bool findPluginBundle (const Item& item)
{
    return findPluginBundleFolder (item) != juce::File();
}

bool isInstalled (const Item& item, const InstallsLookup& installs)
{
    if (installs && installs (item.id).has_value())
        return true;
    if (readVersionFile (item.id).isNotEmpty())
        return true;
    if (item.isPlugin)
        return findPluginBundle (item);

    for (auto& folder : candidateFolders (item.id))
        if (juce::File (folder).exists())
            return true;
    return false;
}

juce::String installedVersion (const Item& item, const InstallsLookup& installs)
{
    auto version = readVersionFile (item.id);
    if (version.isNotEmpty())
        return version;

    if (installs)
        if (auto v = installs (item.id))
            return *v;

    return {};
}

ItemState itemState (const Item& item, const InstallsLookup& installs)
{
    if (! isInstalled (item, installs))
        return ItemState::notInstalled;

    const auto v = installedVersion (item, installs);
    if (v.isNotEmpty() && compareVersions (v, item.version) < 0)
        return ItemState::upgradeAvailable;

    return ItemState::installed;
}

juce::String stateText (ItemState state, const juce::String& offeredVersion)
{
    switch (state)
    {
    case ItemState::upgradeAvailable:
        return utf8 ("可升级到 v") + offeredVersion;
    case ItemState::installed:
        return utf8 ("已安装 v") + offeredVersion;
    case ItemState::notInstalled:
        break;
    }
    return utf8 ("未安装");
}
