// Applying a staged update to a real program folder: a small real program stands in
// for the hub, so the backup, the copy, the restore and the restart can be watched.

#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "update/UpdateApply.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace hubupdate;

namespace
{
// Reads the whole file as raw bytes, so a missing file gives an empty string.
std::string fileBytes (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// lstat does not follow a symbolic link, and the mask keeps only the permission bits, so 0100755
// reads as 0755. If lstat fails, the zeroed info gives 0.
unsigned modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

// Each test gets a program folder under the home folder holding an old program, an old library and
// a file no package contains, plus the staging folder the packages go into.
struct UpdateApply : public ::testing::Test
{
    LinuxPlatform platform; // starts programs for real
    const juce::File staging = updateStagingFolder();
    const juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("opt/TavikHub");
    const juce::File program = folder.getChildFile ("TavikPluginHub");
    const juce::File marker = folder.getChildFile ("marker");
    // A shell script that writes "old" into the marker, so a restart of the old program instead of
    // the new one shows up as wrong marker content.
    const std::string oldProgram = "#!/bin/sh\necho old > \"$(dirname \"$0\")/marker\"\n";
    const std::string newProgram = fileBytes (juce::File (TAVIKHUB_UPDATE_STANDIN));

    void SetUp() override
    {
        ASSERT_GT (newProgram.size(), 1000u);
        folder.createDirectory();
        program.replaceWithData (oldProgram.data(), oldProgram.size());
        ::chmod (program.getFullPathName().toRawUTF8(), 0755);
        folder.getChildFile ("lib").createDirectory();
        folder.getChildFile ("lib/libhub.so").replaceWithText ("old library");
        folder.getChildFile ("lib/keep.txt").replaceWithText ("not in the package");
        staging.createDirectory();
    }

    /** A package with the new program, a library folder and a file of data. */
    ZipWriter goodPackage() const
    {
        ZipWriter zip;
        // Each file gets a distinct mode so the test can check it is kept: 0755 for the program,
        // 0600 for the key and the default 0644 for README.
        zip.file ("TavikPluginHub", newProgram, 0100755)
            .folder ("lib")
            .file ("lib/libhub.so", "new library", 0100644)
            .file ("lib/private.key", "secret", 0100600)
            .file ("README", "new readme");
        return zip;
    }

    void stage (const ZipWriter& zip, const juce::String& version = "0.4.0", const juce::String& extension = ".zip")
    {
        // The staged name is update-<version><extension>, for example update-0.4.0.zip.
        ASSERT_TRUE (zip.writeTo (staging.getChildFile ("update-" + version + extension)));
    }

    /** Every file of the program folder with its content. */
    std::map<juce::String, std::string> snapshot() const
    {
        std::map<juce::String, std::string> files;
        // Only files are listed, keyed by their path inside the folder, so comparing snapshots
        // catches changed, added or removed files but not empty folders.
        for (auto& f : folder.findChildFiles (juce::File::findFiles, true))
            files[f.getRelativePathFrom (folder)] = fileBytes (f);
        return files;
    }
};
} // namespace

TEST_F (UpdateApply, TheNewProgramReplacesTheOldOneKeepsItsModesAndStarts)
{
    stage (goodPackage());
    // An older backup already in place must give way to the backup of the current program.
    backupFileOf (program).replaceWithText ("the backup of an earlier update");

    // A descriptor this process holds open must not reach the new program.
    const int leaked = ::open (program.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (leaked, 0);
    const auto result = applyUpdate ("0.4.0", staging, program, platform);
    ::close (leaked);
    ASSERT_EQ (result, "");

    EXPECT_EQ (fileBytes (program), newProgram);
    EXPECT_EQ (modeOf (program), 0755u) << "the new program can run";
    EXPECT_EQ (backupFileOf (program).getFileName(), "TavikPluginHub.exe.old");
    EXPECT_EQ (fileBytes (backupFileOf (program)), oldProgram) << "the earlier backup made room for this one";
    EXPECT_EQ (fileBytes (folder.getChildFile ("lib/libhub.so")), "new library");
    EXPECT_EQ (modeOf (folder.getChildFile ("lib/private.key")), 0600u);
    EXPECT_EQ (fileBytes (folder.getChildFile ("lib/keep.txt")), "not in the package");
    EXPECT_EQ (fileBytes (folder.getChildFile ("README")), "new readme");
    // "x" in the staging folder is where the package is unpacked.
    EXPECT_FALSE (staging.getChildFile ("x").exists()) << "the unpacked copy is gone";
    EXPECT_TRUE (staging.getChildFile ("update-0.4.0.zip").existsAsFile()) << "the package stays";
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true, ".tavikhub-*"))
        ADD_FAILURE() << "left behind: " << f.getFullPathName();

    // The restarted program is the new one, without arguments and with nothing but
    // the standard descriptors.
    ASSERT_TRUE (waitUntil ([&] { return marker.existsAsFile(); }, 10000));
    EXPECT_EQ (marker.loadFileAsString(), "started arguments=0 descriptors=0,1,2\n");
}

TEST_F (UpdateApply, PackagesThatCannotBeAppliedTouchNothing)
{
    struct Case
    {
        const char* what;
        juce::String version;
        std::function<void()> prepare;
        juce::String text;
    };

    // The complete bytes of the good package, made once through a temporary file so the truncated
    // case can stage half of them.
    const auto valid = [this]
    {
        juce::MemoryBlock bytes;
        auto file = juce::File::createTempFile (".zip");
        goodPackage().writeTo (file);
        file.loadFileAsData (bytes);
        file.deleteFile();
        return bytes;
    }();
    const auto write = [this] (const juce::String& name, const void* data, size_t size)
    { staging.getChildFile (name).replaceWithData (data, size); };

    const Case cases[] = {
        { "no staged version", "", [this] { stage (goodPackage()); }, ApplyText::noStagedPackage() },
        { "only an earlier version's package", "0.4.0", [this] { stage (goodPackage(), "0.3.9"); },
          ApplyText::noStagedPackage() },
        { "a deb package", "0.4.0", [this] { stage (goodPackage(), "0.4.0", ".deb"); }, ApplyText::unsupportedPackage() },
        { "a truncated package", "0.4.0", [&] { write ("update-0.4.0.zip", valid.getData(), valid.getSize() / 2); },
          ApplyText::unpackFailed() },
        { "not an archive", "0.4.0", [&] { write ("update-0.4.0.zip", "hello", 5); }, ApplyText::unpackFailed() },
        { "an archive without entries", "0.4.0", [this] { stage (ZipWriter {}); }, ApplyText::unpackFailed() },
        { "an entry that climbs out", "0.4.0",
          [&] { stage (ZipWriter {}.file ("TavikPluginHub", newProgram, 0100755).file ("../evil", "x")); },
          ApplyText::unpackFailed() },
        { "a link out of the folder", "0.4.0",
          [&] { stage (ZipWriter {}.file ("TavikPluginHub", newProgram, 0100755).link ("lib", "/etc")); },
          ApplyText::unpackFailed() },
        { "everything in one folder", "0.4.0",
          [&] { stage (ZipWriter {}.folder ("hub-0.4.0").file ("hub-0.4.0/TavikPluginHub", newProgram, 0100755)); },
          ApplyText::noProgramFile() },
        { "the program as a folder", "0.4.0", [&] { stage (ZipWriter {}.folder ("TavikPluginHub").file ("README", "x")); },
          ApplyText::noProgramFile() },
    };

    const auto before = snapshot();
    for (const auto& c : cases)
    {
        // Each case starts from an empty staging folder, so no package or unpacked copy from the
        // previous case remains.
        staging.deleteRecursively();
        staging.createDirectory();
        c.prepare();
        EXPECT_EQ (applyUpdate (c.version, staging, program, platform), c.text) << c.what;
        EXPECT_EQ (snapshot(), before) << c.what;
        // A refused package must not even leave a backup of the program.
        EXPECT_FALSE (backupFileOf (program).exists()) << c.what;
    }
    // No file named evil may have appeared at the root, beside /etc.
    EXPECT_FALSE (juce::File ("/etc").getSiblingFile ("evil").exists());
    // Gives a program started by mistake time to write its marker; the old program and the new one
    // would both write it.
    juce::Thread::sleep (300);
    EXPECT_FALSE (marker.exists()) << "nothing was started";
}

TEST_F (UpdateApply, AFailedCopyBringsTheProgramBack)
{
    // A folder stands where the package puts a file: that copy fails, for root too.
    folder.getChildFile ("README/inside").createDirectory();
    stage (goodPackage());

    // The copy fails after the program was moved aside, so the backup has to be renamed back.
    EXPECT_EQ (applyUpdate ("0.4.0", staging, program, platform), ApplyText::copyFailed());
    EXPECT_EQ (fileBytes (program), oldProgram);
    EXPECT_EQ (modeOf (program), 0755u);
    EXPECT_FALSE (backupFileOf (program).exists()) << "the backup went back to its name";
    EXPECT_TRUE (folder.getChildFile ("README/inside").isDirectory());
    EXPECT_FALSE (staging.getChildFile ("x").exists());
    juce::Thread::sleep (300);
    EXPECT_FALSE (marker.exists());

    // Once the way is clear, the same package applies.
    folder.getChildFile ("README").deleteRecursively();
    // The package stays staged after the failure, so the same version applies once the blocking
    // folder is gone.
    EXPECT_EQ (applyUpdate ("0.4.0", staging, program, platform), "");
    EXPECT_EQ (fileBytes (program), newProgram);
    EXPECT_TRUE (waitUntil ([&] { return marker.existsAsFile(); }, 10000));
}

TEST_F (UpdateApply, AProgramThatCannotBeMovedAsideStaysAsItIs)
{
    stage (goodPackage());
    const auto missing = folder.getChildFile ("NotHere");
    EXPECT_EQ (applyUpdate ("0.4.0", staging, missing, platform), ApplyText::noProgramFile())
        << "the package must hold a program of the running program's name";

    // With the program gone there is nothing to move aside, so the update stops before copying:
    // the library keeps its old text and the unpacked copy is kept.
    program.deleteFile();
    EXPECT_EQ (applyUpdate ("0.4.0", staging, program, platform), ApplyText::cannotMoveProgram());
    EXPECT_EQ (fileBytes (folder.getChildFile ("lib/libhub.so")), "old library");
    EXPECT_TRUE (staging.getChildFile ("x").isDirectory()) << "the unpacked copy waits for the next attempt";
}

TEST_F (UpdateApply, AnEntryNamedLikeAHomeFolderStaysInTheProgramFolder)
{
    // The working directory moves to a folder of its own, so an entry name taken as a home or
    // relative path would land there; it is restored right after the apply.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto elsewhere = staging.getSiblingFile ("cwd");
    elsewhere.createDirectory();
    elsewhere.setAsCurrentWorkingDirectory();

    ZipWriter zip = goodPackage();
    zip.file ("~tilde-file", "t").folder ("~tilde-folder").file ("~tilde-folder/inside", "i");
    stage (zip);
    EXPECT_EQ (applyUpdate ("0.4.0", staging, program, platform), "");
    cwd.setAsCurrentWorkingDirectory();

    // The paths are built as plain strings, so the names with a leading tilde are looked up
    // literally inside the program folder.
    EXPECT_EQ (fileBytes (juce::File (folder.getFullPathName() + "/~tilde-file")), "t");
    EXPECT_EQ (fileBytes (juce::File (folder.getFullPathName() + "/~tilde-folder/inside")), "i");
    EXPECT_TRUE (elsewhere.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_TRUE (waitUntil ([&] { return marker.existsAsFile(); }, 10000));
}
