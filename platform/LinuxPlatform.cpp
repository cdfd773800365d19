/*
 * Supplies the Linux side of the platform layer. Folders follow XDG environment variables that
 * hold absolute paths, and otherwise fall back to HOME. Programs and URLs are started through a
 * double fork, and a pipe reports whether exec failed. Shortcuts are written as Desktop Entry
 * files. Secrets are sealed with libsodium secretbox under a key derived from a per-user secret
 * file and the machine id. Interface fonts are looked up through fontconfig.
 */
#include "platform/LinuxPlatform.h"

#include "service/Text.h"

#include <fontconfig/fontconfig.h>
#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// An empty or relative value counts as unset. For example, XDG_CONFIG_HOME="cfg" gives the
// fallback.
juce::File fromEnvironment (const char* name, const juce::File& fallback)
{
    if (const char* value = std::getenv (name); value != nullptr && *value == '/')
        return juce::File (juce::CharPointer_UTF8 (value));

    return fallback;
}

/** Reads one "NAME=\"$HOME/...\"" line of user-dirs.dirs. */
juce::File userDirectory (const juce::String& key, const juce::File& fallback)
{
    // The file is read on every call. A missing file gives no lines, so the fallback is returned.
    const auto config = LinuxPlatform::configHome().getChildFile ("user-dirs.dirs");
    juce::StringArray lines;
    juce::MemoryBlock bytes;
    config.loadFileAsData (bytes);
    lines.addLines (textFromBytes (bytes.getData(), bytes.getSize()));

    for (auto line : lines)
    {
        line = line.trim();
        if (! line.startsWith (key + "="))
            continue;

        // For the line XDG_DESKTOP_DIR="$HOME/Desktop", the unquoted value loses "$HOME" and its
        // leading slash, giving the child "Desktop" of the home folder. The first usable matching
        // line wins. A value that is neither $HOME-based nor absolute is skipped, and the search
        // goes on.
        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        if (value.startsWith ("$HOME"))
            return LinuxPlatform::homeFolder().getChildFile (value.substring (5).trimCharactersAtStart ("/"));
        if (value.startsWith ("/"))
            return juce::File (value);
    }

    return fallback;
}

// Derives the secretbox key from the stored secret. The array can only be used when ok comes back
// true. With createIfMissing false, a missing or unusable secret file means failure rather than a
// new secret.
std::array<unsigned char, crypto_secretbox_KEYBYTES> userSecretKey (bool createIfMissing, bool& ok)
{
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key {};
    ok = false;

    auto folder = LinuxPlatform::configHome().getChildFile ("TavikHub");
    auto keyFile = folder.getChildFile ("secret.key");

    std::array<unsigned char, 32> secret {};
    bool haveSecret = false;

    if (keyFile.existsAsFile())
    {
        juce::MemoryBlock data;
        // A file of any size other than 32 bytes is treated as absent. When creation is allowed, a
        // new secret is written and moved over it.
        if (keyFile.loadFileAsData (data) && data.getSize() == secret.size())
        {
            std::memcpy (secret.data(), data.getData(), secret.size());
            haveSecret = true;
        }
    }

    if (! haveSecret)
    {
        // Decryption passes false here, so reading a secret never creates a key it could not have
        // sealed with.
        if (! createIfMissing)
            return key;

        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        randombytes_buf (secret.data(), secret.size());

        // Written beside the final name and moved into place, so a half-written key
        // never exists; O_EXCL refuses a planted file or link.
        auto tmp = folder.getChildFile ("secret.key.tmp" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        // The random suffix keeps concurrent writers apart. O_NOFOLLOW and O_EXCL make the open
        // fail instead of following or reusing whatever is already at that name.
        const int fd = ::open (tmp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return key;
        const bool written = ::write (fd, secret.data(), secret.size()) == (ssize_t) secret.size();
        ::close (fd);
        // A short write or a failed move leaves no temporary file behind, and the caller sees ok
        // false.
        if (! written || ! tmp.moveFileTo (keyFile))
        {
            tmp.deleteFile();
            return key;
        }
    }

    // Bind the key to this machine as well as to this user.
    const auto machineId = juce::File ("/etc/machine-id").loadFileAsString().trim();
    // The key is a generic hash (BLAKE2b) of the 32-byte secret followed by the machine id text,
    // sized to the secretbox key. The same secret file on a machine with a different id gives a
    // different key, so its sealed secrets will not open there.
    crypto_generichash_state state;
    crypto_generichash_init (&state, nullptr, 0, key.size());
    crypto_generichash_update (&state, secret.data(), secret.size());
    crypto_generichash_update (&state, reinterpret_cast<const unsigned char*> (machineId.toRawUTF8()),
                               machineId.getNumBytesAsUTF8());
    crypto_generichash_final (&state, key.data(), key.size());
    // The raw secret is wiped as soon as the key is derived.
    sodium_memzero (secret.data(), secret.size());
    ok = true;
    return key;
}

std::optional<Platform::FontFace> matchFont (const char* pattern)
{
    // The pattern is parsed, completed with the configuration's and the default substitutions, and
    // then resolved to the best installed match. Both patterns are destroyed on every path.
    FcPattern* pat = FcNameParse (reinterpret_cast<const FcChar8*> (pattern));
    if (pat == nullptr)
        return std::nullopt;

    FcConfigSubstitute (nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute (pat);

    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch (nullptr, pat, &result);
    FcPatternDestroy (pat);

    if (match == nullptr)
        return std::nullopt;

    std::optional<Platform::FontFace> face;
    FcChar8* file = nullptr;
    // A match without a file name gives nothing. The index and the embolden flag keep their
    // defaults when the match lacks them.
    if (FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
    {
        Platform::FontFace f;
        f.file = juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (file)));
        int index = 0;
        if (FcPatternGetInteger (match, FC_INDEX, 0, &index) == FcResultMatch)
            f.index = index;
        FcBool embolden = FcFalse;
        if (FcPatternGetBool (match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
            f.embolden = embolden == FcTrue;
        face = f;
    }

    FcPatternDestroy (match);
    return face;
}
} // namespace

juce::File LinuxPlatform::homeFolder()
{
    // When HOME is unset or not absolute, the framework's "~" is used.
    return fromEnvironment ("HOME", juce::File ("~"));
}

juce::File LinuxPlatform::configHome()
{
    return fromEnvironment ("XDG_CONFIG_HOME", homeFolder().getChildFile (".config"));
}

juce::File LinuxPlatform::dataHome()
{
    return fromEnvironment ("XDG_DATA_HOME", homeFolder().getChildFile (".local/share"));
}

juce::File LinuxPlatform::cacheHome()
{
    return fromEnvironment ("XDG_CACHE_HOME", homeFolder().getChildFile (".cache"));
}

juce::File LinuxPlatform::dataFolder() const
{
    return dataHome().getChildFile ("TavikHub");
}

juce::File LinuxPlatform::tempFolder() const
{
    // A private folder of the user's, never the shared /tmp: the hub's scratch names
    // are predictable, and a planted link there could redirect a delete or an unpack.
    auto folder = cacheHome().getChildFile ("TavikHub").getChildFile ("tmp");
    // The chmod runs on every call, so a folder that already existed with wider permissions is
    // narrowed to owner-only.
    if (! folder.isDirectory())
        folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return folder;
}

juce::File LinuxPlatform::vst3Folder() const
{
    return homeFolder().getChildFile (".vst3");
}

juce::File LinuxPlatform::programFilesFolder() const
{
    return homeFolder().getChildFile (".local/opt");
}

juce::File LinuxPlatform::startMenuFolder() const
{
    return dataHome().getChildFile ("applications");
}

juce::File LinuxPlatform::desktopFolder() const
{
    auto desktop = userDirectory ("XDG_DESKTOP_DIR", homeFolder().getChildFile ("Desktop"));
    // An empty File tells callers there is no desktop to place shortcuts on.
    return desktop.isDirectory() ? desktop : juce::File();
}

juce::File LinuxPlatform::runningProgramFile() const
{
    char path[4096];
    // readlink does not add a terminating zero, so only n bytes are used. One byte is held back
    // from the buffer. On failure the framework's idea of the executable is used.
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (n <= 0)
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return juce::File (juce::String::fromUTF8 (path, (int) n));
}

// Returns true only when the intermediate child exited cleanly and exec in the grandchild
// succeeded. An empty argument list is refused.
bool LinuxPlatform::spawnDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;

    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> storage;
    // storage owns the strings and argv points into them, so storage is fully built before argv is
    // filled and is not touched again.
    for (auto& a : arguments)
        storage.emplace_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    int pipeFds[2];
    // O_CLOEXEC on both ends makes a successful exec close the grandchild's write end. The parent
    // then reads end-of-file instead of an error code.
    if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        return false;
    }

    if (child == 0)
    {
        // Intermediate child: start a new session and fork the real program, so it is
        // adopted by init and never left as a zombie of ours.
        ::close (pipeFds[0]);
        ::setsid();
        // The intermediate child exits right away with 0, or with 1 when this fork failed. The
        // parent's waitpid therefore returns at once and reaps it.
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            // The program gets standard input, output and error and nothing else of
            // ours: every other descriptor closes when it starts.
            if (::syscall (SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
                for (int fd = 3; fd < 65536; ++fd)
                    ::fcntl (fd, F_SETFD, FD_CLOEXEC);

            // devNull itself carries O_CLOEXEC, so only the dup2 copies on 0, 1 and 2 survive
            // exec.
            const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
            if (devNull >= 0)
            {
                ::dup2 (devNull, 0);
                ::dup2 (devNull, 1);
                ::dup2 (devNull, 2);
            }
            ::execvp (argv[0], argv.data());
            // errno is saved before write can change it. Exit status 127 follows the shell's
            // convention for a command that could not be run.
            const int err = errno;
            [[maybe_unused]] auto n = ::write (pipeFds[1], &err, sizeof (err));
            ::_exit (127);
        }
        ::_exit (grandchild < 0 ? 1 : 0);
    }

    ::close (pipeFds[1]);
    // Reaps the intermediate child. Its exit status shows whether the second fork succeeded.
    int status = 0;
    ::waitpid (child, &status, 0);

    // The pipe closes on a successful exec; bytes in it carry exec's error.
    int execError = 0;
    ssize_t n;
    // The read blocks until the grandchild either execs (end-of-file, n == 0) or writes its errno
    // (n > 0). Reads interrupted by a signal are retried.
    do
        n = ::read (pipeFds[0], &execError, sizeof (execError));
    while (n < 0 && errno == EINTR);
    ::close (pipeFds[0]);

    // Any error bytes in the pipe, or a failed intermediate child, make the spawn count as failed
    // even though the pipe was drained.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 && n == 0;
}

bool LinuxPlatform::openWebPage (const juce::String& url)
{
    return spawnDetached ({ "xdg-open", url });
}

bool LinuxPlatform::startFile (const juce::File& file)
{
    if (! file.exists())
        return false;

    // A regular file the user may execute is run directly. Anything else, including folders, goes
    // to xdg-open.
    if (file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0)
        return spawnDetached ({ file.getFullPathName() });

    return spawnDetached ({ "xdg-open", file.getFullPathName() });
}

void LinuxPlatform::makeExecutable (const juce::File& file)
{
    struct stat info
    {
    };
    // Keeps every existing mode bit and adds only owner execute. When stat fails, the file is left
    // unchanged.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        ::chmod (file.getFullPathName().toRawUTF8(), (info.st_mode & 07777) | S_IXUSR);
}

bool LinuxPlatform::isUninstaller (const juce::File& file) const
{
    // Only executable files whose names start with "unins" count, so a plain file with that name
    // does not.
    return file.existsAsFile() && file.getFileName().startsWith ("unins") &&
           ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

juce::String LinuxPlatform::shortcutFileName (const juce::String& displayName) const
{
    return displayName + ".desktop";
}

namespace
{
/** A value of a Desktop Entry key: backslash, newline, tab and return escaped. */
juce::String entryValue (const juce::String& text)
{
    // The backslash is escaped first, so the backslashes added for newline, tab and return are not
    // doubled again. For example, a real newline becomes the two characters \n.
    return text.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\t", "\\t").replace ("\r", "\\r");
}

/** One argument of Exec: always in double quotes, with ", `, $ and \ escaped inside
    them; a % is doubled, as field codes would read it otherwise. */
juce::String execArgument (const juce::String& argument)
{
    // For the path /opt/a b/$x this gives "/opt/a b/\$x" in double quotes. A path containing 50%
    // becomes 50%%.
    juce::String quoted ("\"");
    for (auto p = argument.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted << '\\';
        if (c == '%')
            quoted << '%';
        quoted << juce::String::charToString (c);
    }
    return quoted + "\"";
}
} // namespace

// Because of this order, the backslash from Exec quoting is escaped again. A $ becomes \$ from
// execArgument and then \\$ in the file, which a reader unescapes back to \$ before parsing the
// quotes.
juce::String LinuxPlatform::desktopEntry (const juce::File& target, const juce::File& workingFolder,
                                          const juce::String& displayName)
{
    // The quoting of Exec comes first, then the general escaping of the value.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           entryValue (displayName) + "\nExec=" + entryValue (execArgument (target.getFullPathName())) +
           "\nPath=" + entryValue (workingFolder.getFullPathName()) + "\nTerminal=false\n";
}

bool LinuxPlatform::createShortcut (const juce::File& link, const juce::File& target, const juce::File& workingFolder,
                                    const juce::String& displayName)
{
    link.getParentDirectory().createDirectory();
    // The entry is written as 8-bit text with "\n" line endings. The chmod result is not checked,
    // so success only means the text was written.
    if (! link.replaceWithText (desktopEntry (target, workingFolder, displayName), false, false, "\n"))
        return false;
    ::chmod (link.getFullPathName().toRawUTF8(), 0755);
    return true;
}

// Owner read and write only. Failure is ignored.
void LinuxPlatform::makePrivate (const juce::File& file)
{
    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
}

// The result is base64 of nonce | MAC | ciphertext, or empty on any failure. For "abc" that is 24
// + 16 + 3 = 43 bytes, which base64 turns into 60 characters.
juce::String LinuxPlatform::protectSecret (const juce::String& plain)
{
    if (sodium_init() < 0)
        return {};

    bool ok = false;
    auto key = userSecretKey (true, ok);
    if (! ok)
        return {};

    const auto* message = reinterpret_cast<const unsigned char*> (plain.toRawUTF8());
    const auto length = plain.getNumBytesAsUTF8();

    juce::MemoryBlock box (crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + length);
    auto* out = static_cast<unsigned char*> (box.getData());
    // A fresh random nonce fills the first bytes. secretbox_easy writes the MAC and then the
    // ciphertext right after it, and reads the nonce from the same buffer.
    randombytes_buf (out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy (out + crypto_secretbox_NONCEBYTES, message, length, out, key.data());
    // The derived key is wiped right after use.
    sodium_memzero (key.data(), key.size());

    return juce::Base64::toBase64 (box.getData(), box.getSize());
}

std::optional<juce::String> LinuxPlatform::unprotectSecret (const juce::String& base64)
{
    if (sodium_init() < 0)
        return std::nullopt;

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, base64.trim()))
        return std::nullopt;

    const auto size = decoded.getDataSize();
    // Input shorter than the nonce plus the MAC is refused before the size arithmetic below could
    // wrap around.
    if (size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;

    bool ok = false;
    auto key = userSecretKey (false, ok);
    if (! ok)
        return std::nullopt;

    const auto* in = static_cast<const unsigned char*> (decoded.getData());
    std::vector<unsigned char> plain (size - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES + 1, 0);
    // Opening fails with a nonzero result when the MAC does not verify. That happens with text
    // sealed under another key, such as on another machine or after the secret file was replaced,
    // and with altered text.
    const int result = crypto_secretbox_open_easy (plain.data(), in + crypto_secretbox_NONCEBYTES,
                                                   size - crypto_secretbox_NONCEBYTES, in, key.data());
    sodium_memzero (key.data(), key.size());

    if (result != 0)
        return std::nullopt;

    // The recovered text is decoded as UTF-8 without the buffer's final byte, and the buffer is
    // then wiped.
    auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (plain.data()), (int) plain.size() - 1);
    sodium_memzero (plain.data(), plain.size());
    return text;
}

std::vector<Platform::FontFace> LinuxPlatform::interfaceFontFaces (bool bold) const
{
    std::vector<FontFace> faces;
    const juce::String suffix = bold ? ":weight=bold" : "";

    // Two queries are made: the general sans-serif face, then one matched for simplified Chinese.
    // With bold, ":weight=bold" is appended to both. A face with the same file and index as the
    // first is dropped, so the list holds one or two faces, or none.
    for (auto pattern : { juce::String ("sans-serif") + suffix, juce::String ("sans-serif:lang=zh-cn") + suffix })
        if (auto face = matchFont (pattern.toRawUTF8()))
        {
            const bool seen = std::any_of (faces.begin(), faces.end(),
                                           [&] (const FontFace& f) { return f.file == face->file && f.index == face->index; });
            if (! seen)
                faces.push_back (*face);
        }

    return faces;
}

void LinuxPlatform::prepareProcess()
{
    // With SIGPIPE ignored, writing to a closed pipe or socket returns an error instead of ending
    // the process.
    std::signal (SIGPIPE, SIG_IGN);
}

std::unique_ptr<Platform> createNativePlatform()
{
    // The Linux build returns this implementation as its native platform.
    return std::make_unique<LinuxPlatform>();
}
