#include "downloads/ZipExtraction.h"

#include "platform/Platform.h"
#include "service/Text.h"

#include <cstring>
#include <set>

#if JUCE_LINUX || JUCE_MAC
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
/** The entry's path as clean components, or nothing when it is unsafe. */
std::optional<juce::StringArray> safeComponents (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/') || name.startsWithChar ('\\') || name.containsChar ('\\') ||
        (name.length() > 1 && name[1] == ':'))
        return std::nullopt;

    juce::StringArray parts;
    parts.addTokens (name, "/", {});
    parts.removeEmptyStrings();
    parts.removeString (".");
    if (parts.isEmpty() || parts.contains (".."))
        return std::nullopt;
    return parts;
}

/** Whether a link at `linkParts` with this target stays inside the folder. */
bool linkStaysInside (const juce::StringArray& linkParts, const juce::String& target)
{
    if (target.isEmpty() || target.startsWithChar ('/') || target.containsChar ('\\') || target.containsChar ('\0'))
        return false;

    juce::StringArray resolved (linkParts);
    resolved.remove (resolved.size() - 1); // from the folder that holds the link

    juce::StringArray steps;
    steps.addTokens (target, "/", {});
    for (auto& step : steps)
    {
        if (step.isEmpty() || step == ".")
            continue;
        if (step == "..")
        {
            if (resolved.isEmpty())
                return false;
            resolved.remove (resolved.size() - 1);
        }
        else
        {
            resolved.add (step);
        }
    }
    return true;
}

juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
}

void applyMode (const juce::File& file, juce::uint32 externalAttributes, bool isFolder)
{
#if JUCE_LINUX || JUCE_MAC
    // Unix mode bits live in the upper half; archives made elsewhere carry none.
    auto mode = (mode_t) ((externalAttributes >> 16) & 0777);
    if (mode == 0)
        mode = isFolder ? 0755 : 0644;
    mode |= isFolder ? 0700 : 0600; // the owner can always read, write and enter
    ::chmod (file.getFullPathName().toRawUTF8(), mode);
#else
    juce::ignoreUnused (file, externalAttributes, isFolder);
#endif
}
} // namespace

juce::Result extractZip (const juce::File& archive, const juce::File& folder)
{
    auto stream = std::make_unique<juce::FileInputStream> (archive);
    if (! stream->openedOk())
        return juce::Result::fail (utf8 ("无法读取安装包"));

    juce::ZipFile zip (stream.release(), true);
    const int count = zip.getNumEntries();

    // Something that is not a ZIP archive has no entries and no end record (which may
    // be followed by a comment of up to 64 KiB).
    if (count == 0)
    {
        juce::FileInputStream in (archive);
        const auto size = in.getTotalLength();
        const auto tailSize = (int) juce::jmin (size, (juce::int64) 22 + 65535);
        juce::HeapBlock<char> tail ((size_t) tailSize);
        bool found = false;
        if (tailSize >= 22 && in.setPosition (size - tailSize) && in.read (tail.get(), tailSize) == tailSize)
            for (int i = tailSize - 22; i >= 0 && ! found; --i)
                found = std::memcmp (tail.get() + i, "PK\x05\x06", 4) == 0;
        if (! found)
            return juce::Result::fail (utf8 ("不是有效的 ZIP 文件"));
    }

    // Check everything before anything is written.
    std::set<juce::String> names;
    juce::int64 total = 0;
    std::vector<juce::StringArray> paths ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);

        // The framework took the name's bytes on trust: a malformed name is refused
        // before any string operation touches it.
        const auto* rawName = entry->filename.toRawUTF8();
        if (! isWellFormedUtf8 (rawName, std::strlen (rawName)))
            return juce::Result::fail (utf8 ("条目路径不安全（名称不是有效的 UTF-8）"));

        const auto parts = safeComponents (entry->filename);
        if (! parts)
            return juce::Result::fail (utf8 ("条目路径不安全（") + entry->filename + utf8 ("）"));

        const auto key = parts->joinIntoString ("/");
        if (! names.insert (key).second)
            return juce::Result::fail (utf8 ("条目重复（") + key + utf8 ("）"));

        paths[(size_t) i] = *parts;
        total += juce::jmax ((juce::int64) 0, entry->uncompressedSize);
    }

    folder.createDirectory();
    const auto free = folder.getBytesFreeOnVolume();
    if (free > 0 && total > free)
        return juce::Result::fail (utf8 ("解压后需要 ") + megabytes (total) + utf8 ("，磁盘只剩 ") + megabytes (free));

    std::vector<std::pair<juce::File, juce::uint32>> folders;
    juce::HeapBlock<char> buffer (65536);

    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto& parts = paths[(size_t) i];
        const auto target = childFile (folder, parts.joinIntoString ("/"));

        if (entry->filename.endsWithChar ('/'))
        {
            if (! target.createDirectory())
                return juce::Result::fail (utf8 ("无法创建文件夹（") + parts.joinIntoString ("/") + utf8 ("）"));
            folders.emplace_back (target, entry->externalFileAttributes);
            continue;
        }

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        if (in == nullptr)
            return juce::Result::fail (utf8 ("条目无法读取（") + entry->filename + utf8 ("）"));

        target.getParentDirectory().createDirectory();

        if (entry->isSymbolicLink)
        {
            juce::MemoryBlock targetBytes;
            in->readIntoMemoryBlock (targetBytes, 4096);
            if (! isWellFormedUtf8 (targetBytes.getData(), targetBytes.getSize()))
                return juce::Result::fail (utf8 ("链接指向安装包之外（") + entry->filename + utf8 ("）"));
            const auto linkTarget = textFromBytes (targetBytes.getData(), targetBytes.getSize());
            if (! linkStaysInside (parts, linkTarget))
                return juce::Result::fail (utf8 ("链接指向安装包之外（") + entry->filename + " -> " + linkTarget + utf8 ("）"));
            if (! juce::File::createSymbolicLink (target, linkTarget, false))
                return juce::Result::fail (utf8 ("无法创建链接（") + entry->filename + utf8 ("）"));
            continue;
        }

        // A file never replaces or writes through something already there.
        if (target.exists() || target.isSymbolicLink())
            return juce::Result::fail (utf8 ("条目重复（") + entry->filename + utf8 ("）"));

        {
            // Unbuffered: each 64 KiB piece goes straight to the file, and a failed write
            // shows in the status. No flush: the framework's flush also syncs the disk.
            juce::FileOutputStream out (target, 0);
            if (! out.openedOk())
                return juce::Result::fail (utf8 ("写入失败（") + entry->filename + utf8 ("）"));

            juce::int64 written = 0;
            for (;;)
            {
                const int n = in->read (buffer.get(), 65536);
                if (n <= 0)
                    break;
                written += n;
                if (written > entry->uncompressedSize || ! out.write (buffer.get(), (size_t) n))
                    return juce::Result::fail (utf8 ("写入失败（") + entry->filename + utf8 ("）"));
            }
            if (out.getStatus().failed() || written != entry->uncompressedSize)
                return juce::Result::fail (utf8 ("条目已损坏（") + entry->filename + utf8 ("）"));
        }
        applyMode (target, entry->externalFileAttributes, false);
    }

    for (auto& [f, attributes] : folders)
        applyMode (f, attributes, true);

    return juce::Result::ok();
}
