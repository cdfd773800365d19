// The Linux platform layer: folders from the environment, protected secrets and
// starting programs without a shell.

#include "platform/LinuxPlatform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String envPath (const char* name)
{
    // Reads the variable's bytes as UTF-8, so paths with non-ASCII names compare correctly against
    // the platform's folders.
    return juce::String (juce::CharPointer_UTF8 (std::getenv (name)));
}

// Returns only the permission bits of a file: a directory with mode 040700 gives 0700.
unsigned modeOf (const juce::File& f)
{
    // Value-initialised, so if stat fails st_mode stays zero and the result is 0.
    struct stat info
    {
    };
    ::stat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 0777;
}
} // namespace

TEST (PlatformLinux, FoldersFollowHomeAndTheXdgVariables)
{
    LinuxPlatform p;
    const juce::File home (envPath ("HOME"));
    // The data and start-menu folders are built from XDG_DATA_HOME, while plugins and programs go
    // under HOME.
    EXPECT_EQ (p.dataFolder(), juce::File (envPath ("XDG_DATA_HOME")).getChildFile ("TavikHub"));
    EXPECT_EQ (p.vst3Folder(), home.getChildFile (".vst3"));
    EXPECT_EQ (p.programFilesFolder(), home.getChildFile (".local/opt"));
    EXPECT_EQ (p.startMenuFolder(), juce::File (envPath ("XDG_DATA_HOME")).getChildFile ("applications"));
    EXPECT_EQ (p.platformName(), "linux");

    // tempFolder creates its folder, so after the call it must exist with mode 0700, private to
    // the user.
    const auto temp = p.tempFolder();
    EXPECT_EQ (temp, juce::File (envPath ("XDG_CACHE_HOME")).getChildFile ("TavikHub/tmp"));
    EXPECT_TRUE (temp.isDirectory());
    EXPECT_EQ (modeOf (temp), 0700u);
}

TEST (PlatformLinux, DesktopFolderComesFromUserDirsAndIsEmptyWhenMissing)
{
    LinuxPlatform p;
    const juce::File home (envPath ("HOME"));
    // With no Desktop folder and no user-dirs entry, the result is an empty File rather than a
    // path that does not exist.
    EXPECT_EQ (p.desktopFolder(), juce::File()) << "no desktop folder exists yet";

    home.getChildFile ("Desktop").createDirectory();
    EXPECT_EQ (p.desktopFolder(), home.getChildFile ("Desktop"));

    home.getChildFile (juce::CharPointer_UTF8 ("桌面")).createDirectory();
    // An XDG_DESKTOP_DIR line in user-dirs.dirs under XDG_CONFIG_HOME takes precedence over
    // Desktop. $HOME must be expanded and the non-ASCII name kept.
    juce::File (envPath ("XDG_CONFIG_HOME"))
        .getChildFile ("user-dirs.dirs")
        .replaceWithText (juce::CharPointer_UTF8 ("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n"));
    EXPECT_EQ (p.desktopFolder(), home.getChildFile (juce::CharPointer_UTF8 ("桌面")));
}

TEST (PlatformLinux, SecretsRoundTripOnlyWithThisUsersKey)
{
    LinuxPlatform p;
    // The cases are a secret with a quote and a backslash, non-ASCII text, and the empty string;
    // all three must round-trip.
    for (juce::String secret :
         { juce::String ("pa\"ss\\word"), juce::String (juce::CharPointer_UTF8 ("密码 123")), juce::String() })
    {
        const auto sealed = p.protectSecret (secret);
        ASSERT_TRUE (sealed.isNotEmpty());
        // The sealed text must not hold the secret in clear. The empty secret is excluded, since
        // every string contains it.
        EXPECT_FALSE (sealed.contains (secret) && secret.isNotEmpty());
        const auto opened = p.unprotectSecret (sealed);
        ASSERT_TRUE (opened.has_value());
        EXPECT_EQ (*opened, secret);
    }

    const auto keyFile = juce::File (envPath ("XDG_CONFIG_HOME")).getChildFile ("TavikHub/secret.key");
    // Sealing leaves a 32-byte key under XDG_CONFIG_HOME that only its owner can read and write
    // (0600).
    EXPECT_EQ (keyFile.getSize(), 32);
    EXPECT_EQ (modeOf (keyFile), 0600u);

    // Clear text, tampering and another user's key are all refused.
    const auto sealed = p.protectSecret ("hello");
    // Plain text and Base64 that was never sealed are both refused.
    EXPECT_FALSE (p.unprotectSecret ("hello").has_value());
    EXPECT_FALSE (p.unprotectSecret ("aGVsbG8=").has_value());
    juce::MemoryOutputStream bytes;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, sealed));
    juce::MemoryBlock block (bytes.getData(), bytes.getDataSize());
    // Flips the lowest bit of the last decoded byte; re-encoded, the altered data must fail to
    // open.
    static_cast<char*> (block.getData())[block.getSize() - 1] ^= 1;
    EXPECT_FALSE (p.unprotectSecret (juce::Base64::toBase64 (block.getData(), block.getSize())).has_value());

    keyFile.deleteFile(); // another user, or the key was lost
    // Without the key file, the earlier sealed value fails to open instead of yielding wrong text.
    EXPECT_FALSE (p.unprotectSecret (sealed).has_value());
}

TEST (PlatformLinux, ProgramsStartFromAnArgumentListWithoutAShell)
{
    const juce::File home (envPath ("HOME"));
    const auto marker = home.getChildFile ("ran.txt");
    const auto pwned = home.getChildFile ("PWNED");

    // A script whose name would run a command if it went through a shell.
    auto script = home.getChildFile ("a$(touch PWNED)b\";x.sh");
    // The name holds command substitution, a quote and a semicolon. The marker file shows the
    // script ran, and no PWNED file anywhere shows the name reached the system as one argument.
    script.replaceWithText ("#!/bin/sh\necho ran > \"" + marker.getFullPathName() + "\"\n", false, false, "\n");
    script.setExecutePermission (true);

    LinuxPlatform p;
    ASSERT_TRUE (p.startFile (script));
    EXPECT_TRUE (waitUntil ([&] { return marker.existsAsFile(); }, 5000));
    EXPECT_FALSE (pwned.exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("PWNED").exists());
    // Also checks for a file named after the substitution text itself, which a partial split of
    // the name could create.
    EXPECT_FALSE (home.getChildFile ("$(touch PWNED)").exists());

    // spawnDetached reports failure for a program that does not exist, and startFile does the same
    // for a missing file.
    EXPECT_FALSE (LinuxPlatform::spawnDetached ({ home.getChildFile ("no-such-program").getFullPathName() }));
    EXPECT_FALSE (p.startFile (home.getChildFile ("missing.exe")));
}

TEST (PlatformLinux, StartedProgramsGetOnlyTheStandardDescriptors)
{
    const juce::File home (envPath ("HOME"));

    // The descriptors a started shell holds: listed once as things are, and again while
    // the hub holds a file and a socket without close-on-exec. Only what the shell
    // opens itself may show up, the same both times.
    int run = 0;
    // Each call runs a shell that lists its own /proc/$$/fd into a numbered file. Writing to .tmp
    // and then renaming makes the listing appear whole, so the wait never reads a half-written
    // file.
    auto listStarted = [&]
    {
        const auto listing = home.getChildFile ("fds" + juce::String (++run) + ".txt");
        EXPECT_TRUE (LinuxPlatform::spawnDetached (
            { "/bin/sh", "-c", "ls /proc/$$/fd > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", listing.getFullPathName() }));
        EXPECT_TRUE (waitUntil ([&] { return listing.existsAsFile(); }, 5000));
        juce::StringArray fds;
        // One descriptor number per line; empties are dropped and the rest sorted, so two listings
        // compare as plain strings.
        fds.addTokens (listing.loadFileAsString(), "\n", {});
        fds.removeEmptyStrings();
        fds.sort (true);
        return fds.joinIntoString (" ");
    };

    const auto baseline = listStarted();
    // Opened without O_CLOEXEC, and the socket below without SOCK_CLOEXEC, so a child inherits
    // both unless the spawner closes them.
    const int file = ::open (home.getChildFile ("open.txt").getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY, 0600);
    const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
    // Descriptors 0 to 2 are already taken, so anything new is 3 or above, which is the range the
    // child must not receive.
    ASSERT_GE (file, 3);
    ASSERT_GE (socket, 3);

    const auto whileHolding = listStarted();
    // An equal listing shows that holding extra descriptors changed nothing the child sees.
    EXPECT_EQ (whileHolding, baseline) << "ours: " << file << ", " << socket;
    juce::StringArray listed;
    listed.addTokens (whileHolding, " ", {});
    EXPECT_FALSE (listed.contains (juce::String (file)) || listed.contains (juce::String (socket))) << whileHolding;
    // The child must still have standard input, output and error.
    for (auto standard : { "0", "1", "2" })
        EXPECT_TRUE (listed.contains (standard)) << whileHolding;

    ::close (file);
    ::close (socket);
}
