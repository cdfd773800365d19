// Installing received packages and removing products again, with real archives made
// by the tests, real folders under the tests' HOME and a real package server.

#include "catalogue/InstallState.h"
#include "downloads/PackageInstaller.h"
#include "service/HubLog.h"
#include "service/Text.h"
#include "support/PackageServer.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using Task = DownloadManager::Task;

namespace
{
// Uses lstat, so for a symbolic link this gives the link's own mode rather than its target's. The
// 07777 mask keeps the permission bits plus setuid, setgid and sticky and drops the file-type
// bits. For example, 0100755 becomes 0755.
unsigned modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

/** The Linux platform with a switch for whether files start. */
struct StartingPlatform : public LinuxPlatform
{
    // When false, startFile still records the file but reports failure without calling the base
    // class to launch it.
    bool starts = true;
    // Every file passed to startFile, in call order, including those not launched because starts
    // was false.
    juce::Array<juce::File> started;

    // Records the file before checking the switch, so tests can count start attempts even when
    // starting is off. The && short-circuits, so the base class is never reached while starts is
    // false.
    bool startFile (const juce::File& file) override
    {
        started.add (file);
        return starts && LinuxPlatform::startFile (file);
    }
};

// Members are built in declaration order, so platform has to stay above installer and manager,
// which take the platform and its temp folder.
struct Installing : public ::testing::Test
{
    StartingPlatform platform;
    PackageServer server;
    PackageInstaller installer { platform };
    DownloadManager manager { platform.tempFolder() };
    // One counter shared by run and runBytes, so every archive file and every server path gets a
    // new name even across several runs in one test.
    int served = 0;

    void SetUp() override
    {
        // Sends every package the manager downloads through the installer under test, in place of
        // whatever install step the manager would use otherwise.
        manager.installStep = [this] (DownloadManager& m, Task::Ptr task, const juce::File& package)
        { installer.install (m, task, package); };
    }

    void TearDown() override
    {
        // Deletes every folder the installer or the tests write to, so no test sees another's
        // installs, shortcuts or downloads.
        for (auto f : { platform.vst3Folder(), platform.programFilesFolder(), platform.startMenuFolder(), platform.dataFolder(),
                        platform.tempFolder() })
            f.deleteRecursively();
    }

    /** Serves the archive and runs a task for it to its end. */
    Task::Ptr run (const ZipWriter& zip, const juce::String& id = "foo", bool isPlugin = true,
                   const juce::String& version = "1.0", const std::string& ending = ".zip")
    {
        // The archive is written beside the temp folder, not inside it, so leftovers() never
        // counts it; load() deletes it again straight away.
        auto file = platform.tempFolder().getSiblingFile ("made" + juce::String (++served) + ".zip");
        EXPECT_TRUE (zip.writeTo (file));
        return runBytes (load (file), id, isPlugin, version, ending);
    }

    // Uses the length-taking string constructor because archive bytes contain zero bytes. The file
    // is deleted once read.
    static std::string load (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        f.deleteFile();
        return std::string ((const char*) data.getData(), data.getSize());
    }

    Task::Ptr runBytes (const std::string& bytes, const juce::String& id, bool isPlugin, const juce::String& version,
                        const std::string& ending)
    {
        // The ending is part of the URL path, so a test can serve a non-archive such as a ".sh"
        // installer and have it treated by its ending.
        const auto path = "/p" + std::to_string (++served) + ending;
        server.serve (path, { 200, bytes });
        auto task = manager.addTask (id, "Foo " + id, version, server.url (path), isPlugin);
        // Allows up to 20 seconds for download and install. On timeout the expectation fails but
        // the task is still returned, so later assertions report its state.
        EXPECT_TRUE (waitUntil ([&] { return ! task->isActive(); }, 20000));
        return task;
    }

    /** What is left in the temporary folder (staging folders, downloads). */
    juce::StringArray leftovers (const juce::String& prefix) const
    {
        juce::StringArray names;
        for (auto& f : platform.tempFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f.getFileName().startsWith (prefix))
                names.add (f.getFileName());
        return names;
    }

    // Temporaries placed beside an installed product start with ".tavikhub". Any such name left in
    // a destination means a swap was not finished or not cleaned up.
    juce::StringArray hiddenIn (const juce::File& folder) const
    {
        juce::StringArray names;
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f.getFileName().startsWith (".tavikhub"))
                names.add (f.getFileName());
        return names;
    }

    // Builds a minimal VST3 bundle, optionally inside a prefix folder. It holds an executable .so
    // with mode 0100755 (regular file, 0755) and a moduleinfo.json carrying the marker, so a test
    // can tell which version is installed. Contents/Resources has no folder entry, so the
    // installer must create missing parents itself.
    static ZipWriter bundle (const std::string& name, const std::string& prefix = {}, const std::string& marker = "v1")
    {
        ZipWriter zip;
        const auto root = prefix + name + ".vst3/";
        zip.folder (root).folder (root + "Contents/").folder (root + "Contents/x86_64-linux/");
        // The literal is split because in "\x7fELF" the hex escape would swallow the E and F as
        // further hex digits.
        zip.file (root + "Contents/x86_64-linux/" + name + ".so",
                  "\x7f"
                  "ELF " +
                      marker,
                  0100755);
        zip.file (root + "Contents/Resources/moduleinfo.json", "{\"Name\":\"" + name + "\",\"marker\":\"" + marker + "\"}");
        return zip;
    }
};
} // namespace

TEST_F (Installing, APluginBundleGoesIntoTheVst3FolderWithItsModes)
{
    auto task = run (bundle ("Foo"));
    ASSERT_EQ (task->state.load(), Task::Done) << task->errorText;

    const auto installed = platform.vst3Folder().getChildFile ("Foo.vst3");
    const auto library = installed.getChildFile ("Contents/x86_64-linux/Foo.so");
    ASSERT_TRUE (library.existsAsFile());
    // The 0755 from the archive entry must survive extraction and the move into place.
    EXPECT_EQ (modeOf (library), 0755u);
    EXPECT_EQ (readVersionFile ("foo"), "1.0");
    // Nothing named "tavikhub-" may stay in the temp folder: neither the download nor the staging
    // folder.
    EXPECT_TRUE (leftovers ("tavikhub-").isEmpty()) << leftovers ("tavikhub-").joinIntoString (", ");
    EXPECT_TRUE (hiddenIn (platform.vst3Folder()).isEmpty());
    EXPECT_FALSE (task->installedAsProgram);
}

TEST_F (Installing, WhereTheBundleSitsInTheArchive)
{
    // In a sub-folder: installed directly under the VST3 folder.
    ASSERT_EQ (run (bundle ("Sub", "Plugin/"), "sub")->state.load(), Task::Done);
    EXPECT_TRUE (platform.vst3Folder().getChildFile ("Sub.vst3/Contents/x86_64-linux/Sub.so").existsAsFile());
    // Only the bundle moves; the wrapping "Plugin" folder from the archive does not come with it.
    EXPECT_FALSE (platform.vst3Folder().getChildFile ("Plugin").exists());

    // Two bundles: only the first (by name) goes in.
    auto two = bundle ("Beta");
    // Alpha's entries come after Beta's in the archive, so Alpha winning shows the choice goes by
    // name, not by archive order.
    for (auto& e : bundle ("Alpha").entries)
        two.entries.push_back (e);
    ASSERT_EQ (run (two, "two")->state.load(), Task::Done);
    EXPECT_TRUE (platform.vst3Folder().getChildFile ("Alpha.vst3").isDirectory());
    EXPECT_FALSE (platform.vst3Folder().getChildFile ("Beta.vst3").exists());

    // The ending must be ".vst3" exactly.
    ZipWriter upper;
    // No folder entries at all, only a file whose bundle ending differs in case, so the archive
    // counts as holding no bundle.
    upper.file ("Foo.VST3/Contents/x86_64-linux/Foo.so", "x");
    auto task = run (upper, "upper");
    EXPECT_EQ (task->errorText, utf8 ("安装包里没有 .vst3"));
    EXPECT_FALSE (platform.vst3Folder().getChildFile ("Foo.VST3").exists());
    EXPECT_TRUE (leftovers ("tavikhub-x-").isEmpty()) << "the staging folder is cleaned up";
}

TEST_F (Installing, AReinstallReplacesTheWholeBundle)
{
    auto first = bundle ("Foo");
    // A file only the first version has; its absence after the reinstall shows the bundle is
    // replaced whole, not merged.
    first.file ("Foo.vst3/Contents/Resources/old-only.txt", "old");
    ASSERT_EQ (run (first)->state.load(), Task::Done);

    ASSERT_EQ (run (bundle ("Foo", {}, "v2"), "foo", true, "2.0")->state.load(), Task::Done);
    const auto installed = platform.vst3Folder().getChildFile ("Foo.vst3");
    EXPECT_FALSE (installed.getChildFile ("Contents/Resources/old-only.txt").exists());
    EXPECT_TRUE (installed.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString().contains ("v2"));
    EXPECT_EQ (readVersionFile ("foo"), "2.0");
    EXPECT_TRUE (hiddenIn (platform.vst3Folder()).isEmpty());
}

TEST_F (Installing, AFailedCopyKeepsTheInstalledVersion)
{
    // A failure that holds for root too: a bundle name just short enough for the first
    // installation's temporary names (".tavikhub-new-1-" + name) and one character too
    // long once the installer's serial has two digits.
    const std::string name (255 - 16 - 5, 'L');
    ASSERT_EQ (run (bundle (name))->state.load(), Task::Done);
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ (run (bundle ("Other"), "other")->state.load(), Task::Done);

    auto task = run (bundle (name, {}, "v2"), "foo", true, "2.0");
    EXPECT_EQ (task->state.load(), Task::Failed);
    // The copy fails only once the old bundle would have to be moved aside, and the old version,
    // its version file and the destination folder stay as they were.
    EXPECT_EQ (task->errorText, utf8 ("拷贝失败（需要管理员权限？）"));
    const auto installed = platform.vst3Folder().getChildFile (name + ".vst3");
    EXPECT_TRUE (installed.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString().contains ("v1"))
        << "the old version is intact";
    EXPECT_EQ (readVersionFile ("foo"), "1.0");
    EXPECT_TRUE (hiddenIn (platform.vst3Folder()).isEmpty());
    EXPECT_TRUE (leftovers ("tavikhub-x-").isEmpty());
}

TEST_F (Installing, HostileAndBrokenArchivesAreRefused)
{
    // The search at the end runs one level above this folder, so it covers everything the escape
    // paths below could reach from the install folders.
    const auto home = platform.vst3Folder().getParentDirectory();
    struct Case
    {
        const char* name;
        ZipWriter zip;
        const char* reason;
    };
    std::vector<Case> cases;
    // Every case must fail, with error text that starts with the common extraction-failure prefix
    // and contains the case's own reason.
    cases.push_back ({ "parent path", ZipWriter().file ("Foo.vst3/../../evil", "x"), "条目路径不安全" });
    cases.push_back ({ "absolute path", ZipWriter().file ("/tmp/evil-absolute", "x"), "条目路径不安全" });
    cases.push_back ({ "backslashes", ZipWriter().file ("..\\evil", "x"), "条目路径不安全" });
    // A link that leaves the bundle, followed by a file written through it; the link alone must
    // already be refused.
    cases.push_back (
        { "link out", ZipWriter().link ("Foo.vst3/out", "../../..").file ("Foo.vst3/out/evil", "x"), "链接指向安装包之外" });
    cases.push_back ({ "absolute link", ZipWriter().link ("Foo.vst3/etc", "/etc"), "链接指向安装包之外" });
    cases.push_back ({ "duplicate", ZipWriter().file ("Foo.vst3/a", "1").file ("Foo.vst3/a", "2"), "条目重复" });
    // "Foo.vst3/./a" is the same path as "Foo.vst3/a" once normalised, so it counts as a duplicate
    // too.
    cases.push_back ({ "same after cleaning", ZipWriter().file ("Foo.vst3/a", "1").file ("Foo.vst3/./a", "2"), "条目重复" });

    // Each entry holds one byte but carries 0xfffffff0 as its fourth field. Across 64 entries that
    // is 274,877,905,920 bytes, about 256 GiB, and the archive is refused with the free-space
    // reason.
    ZipWriter bomb;
    for (int i = 0; i < 64; ++i)
        bomb.entries.push_back ({ "Foo.vst3/big" + std::to_string (i), "x", 0100644, 0xfffffff0LL });
    cases.push_back ({ "larger than the disk", bomb, "磁盘只剩" });

    // Each case goes through the full download and install path, and no bundle or staging folder
    // may survive it.
    for (auto& c : cases)
    {
        auto task = run (c.zip);
        EXPECT_EQ (task->state.load(), Task::Failed) << c.name;
        EXPECT_TRUE (task->errorText.startsWith (utf8 ("解压失败："))) << c.name << ": " << task->errorText;
        EXPECT_TRUE (task->errorText.contains (utf8 (c.reason))) << c.name << ": " << task->errorText;
        EXPECT_FALSE (platform.vst3Folder().getChildFile ("Foo.vst3").exists()) << c.name;
        EXPECT_TRUE (leftovers ("tavikhub-x-").isEmpty()) << c.name;
    }

    // Nothing was written anywhere outside.
    EXPECT_FALSE (juce::File ("/tmp/evil-absolute").exists());
    juce::StringArray evil;
    // A recursive search for any file named evil* anywhere under the folder above home, listing
    // full paths so a failure shows where one landed.
    for (auto& f : home.getParentDirectory().findChildFiles (juce::File::findFiles, true, "evil*"))
        evil.add (f.getFullPathName());
    EXPECT_TRUE (evil.isEmpty()) << evil.joinIntoString (", ");

    // Not an archive at all.
    auto task = runBytes (std::string (500, 'z'), "foo", true, "1.0", ".zip");
    EXPECT_EQ (task->errorText, utf8 ("解压失败：不是有效的 ZIP 文件"));
}

TEST_F (Installing, LinksInsideThePackageAreKept)
{
    auto zip = bundle ("Foo");
    zip.link ("Foo.vst3/Contents/x86_64-linux/current.so", "Foo.so");
    ASSERT_EQ (run (zip)->state.load(), Task::Done);
    const auto link = platform.vst3Folder().getChildFile ("Foo.vst3/Contents/x86_64-linux/current.so");
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget().getFileName(), "Foo.so");
}

TEST_F (Installing, AProgramPackageWithItsShortcut)
{
    ZipWriter zip;
    zip.file ("TavikStudio", "#!/bin/sh\necho studio-ran\n", 0100755);
    zip.file ("README.txt", "read me");
    zip.folder ("lib");
    zip.file ("lib/plugin.so", "so", 0100755);
    // An id with isPlugin false is installed as a program; the folder "Tavik Studio" comes from
    // the id's table row (without a row the id itself is used, as tested below).
    auto task = run (zip, "tavik-studio", false, "2.4.0");
    ASSERT_EQ (task->state.load(), Task::Done) << task->errorText;
    EXPECT_TRUE (task->installedAsProgram);

    const auto folder = platform.programFilesFolder().getChildFile ("Tavik Studio");
    const auto program = folder.getChildFile ("TavikStudio");
    EXPECT_EQ (modeOf (program), 0755u);
    // Running the installed script shows its contents and executable mode survived the install.
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray (program.getFullPathName())));
    EXPECT_EQ (child.readAllProcessOutput().trim(), "studio-ran") << "the installed program runs";

    const auto entry = platform.startMenuFolder().getChildFile ("Tavik Studio.desktop");
    ASSERT_TRUE (entry.existsAsFile());
    // The desktop entry is written executable as well.
    EXPECT_EQ (modeOf (entry), 0755u);
    // The Exec line holds the program's full path in double quotes; the quoting rules are tested
    // in DesktopEntry below.
    EXPECT_TRUE (entry.loadFileAsString().contains ("Exec=\"" + program.getFullPathName() + "\"\n"));
    EXPECT_TRUE (hubLogFile().loadFileAsString().contains ("shortcuts created for tavik-studio -> " + program.getFullPathName()));
    EXPECT_EQ (readVersionFile ("tavik-studio"), "2.4.0");
    EXPECT_TRUE (leftovers ("tavikhub-").isEmpty()) << leftovers ("tavikhub-").joinIntoString (", ");
}

TEST_F (Installing, AProgramReinstallReplacesItsEntriesAndKeepsOthers)
{
    const auto folder = platform.programFilesFolder().getChildFile ("Tavik Studio");
    // Files that exist before the install: one the package does not ship, and a lib folder the
    // package also has.
    folder.getChildFile ("user-settings.ini").create();
    folder.getChildFile ("lib").createDirectory();
    folder.getChildFile ("lib/old.so").create();

    ZipWriter zip;
    zip.file ("TavikStudio", "new", 0100755);
    zip.file ("lib/new.so", "new");
    ASSERT_EQ (run (zip, "tavik-studio", false)->state.load(), Task::Done);

    EXPECT_TRUE (folder.getChildFile ("user-settings.ini").exists()) << "not in the package: left alone";
    // A top-level entry that comes with the package replaces the existing one whole, so lib/old.so
    // goes although the package never names it.
    EXPECT_FALSE (folder.getChildFile ("lib/old.so").exists()) << "lib came with the package: replaced whole";
    EXPECT_TRUE (folder.getChildFile ("lib/new.so").exists());
    EXPECT_TRUE (hiddenIn (folder).isEmpty());
}

TEST_F (Installing, AFailedProgramCopyChangesNothing)
{
    const auto folder = platform.programFilesFolder().getChildFile ("Tavik Studio");
    ZipWriter first;
    first.file ("TavikStudio", "old", 0100755);
    ASSERT_EQ (run (first, "tavik-studio", false)->state.load(), Task::Done);

    ZipWriter second;
    second.file ("TavikStudio", "new", 0100755);
    // A 245-character name fits on its own but not with a temporary name beside its destination,
    // so this copy fails. The checks below show the old TavikStudio, the folder and the version
    // stay untouched.
    second.file (std::string (245, 'n'), "cannot be placed next to its destination");
    auto task = run (second, "tavik-studio", false, "2.0");
    EXPECT_EQ (task->errorText, utf8 ("拷贝失败（需要管理员权限？）"));
    EXPECT_EQ (folder.getChildFile ("TavikStudio").loadFileAsString(), "old");
    EXPECT_TRUE (hiddenIn (folder).isEmpty());
    EXPECT_EQ (readVersionFile ("tavik-studio"), "1.0");
}

TEST_F (Installing, ProgramsWithoutATableRowAndEmptyPackages)
{
    ZipWriter zip;
    zip.file ("tool", "#!/bin/sh\n", 0100755);
    // "other-tool" has no table row, so the program goes into a folder named after the id.
    ASSERT_EQ (run (zip, "other-tool", false)->state.load(), Task::Done);
    EXPECT_TRUE (platform.programFilesFolder().getChildFile ("other-tool/tool").existsAsFile());
    // Without a row no shortcut is made, so the start menu folder is not even created.
    EXPECT_FALSE (platform.startMenuFolder().exists()) << "no row, no shortcut";

    ZipWriter nothing;
    // A ZIP with no entries, padded by its comment past 100 bytes, so the failure reported is the
    // empty-package one.
    nothing.comment = std::string (200, 'c'); // a real package is never under 100 bytes
    auto empty = run (nothing, "tavik-studio", false);
    EXPECT_EQ (empty->errorText, utf8 ("解压失败：安装包是空的"));
    EXPECT_FALSE (platform.programFilesFolder().getChildFile ("Tavik Studio").exists());
}

TEST_F (Installing, AnInstallerIsStartedAndKeepsItsEnding)
{
    const auto marker = platform.tempFolder().getSiblingFile ("installer-ran");
    // The script proves it ran by writing a marker file beside the temp folder, which TearDown
    // does not remove.
    const std::string script = "#!/bin/sh\necho ran > '" + marker.getFullPathName().toStdString() + "'\n";

    // A ".sh" download is not unpacked but handed to platform.startFile. The 200 '#' characters
    // end the script in a comment line and keep the download above 100 bytes.
    auto task = runBytes (script + std::string (200, '#'), "tavik-drumkit", false, "3.0.1", ".sh");
    ASSERT_EQ (task->state.load(), Task::Done) << task->errorText;
    // A started installer counts as finished, with progress at 1.0.
    EXPECT_DOUBLE_EQ (task->progress.load(), 1.0);
    ASSERT_EQ (platform.started.size(), 1);
    // The downloaded file keeps its ".sh" ending, so it is started as a script.
    EXPECT_TRUE (platform.started[0].getFileName().endsWith (".sh"));
    EXPECT_TRUE (waitUntil ([&] { return marker.existsAsFile(); }, 5000)) << "the installer ran";
    EXPECT_EQ (readVersionFile ("tavik-drumkit"), "") << "an installer writes no version file";

    // Starting now fails, which must turn into a failed task with the start error text.
    platform.starts = false;
    auto failed = runBytes (script + std::string (200, '#'), "tavik-drumkit", false, "3.0.1", ".sh");
    EXPECT_EQ (failed->errorText, utf8 ("无法启动安装程序"));
}

//==============================================================================
TEST (DesktopEntry, ExecIsQuotedAsDesktopEntryFilesRequire)
{
    struct Case
    {
        const char* path;
        const char* exec;
    };
    // A space is only quoted. A double quote, $ and backtick get a backslash that is itself
    // doubled, so a double quote becomes \\". A backslash becomes four backslashes, and % becomes
    // %%.
    for (auto c :
         { Case { "/opt/Tavik Studio/TavikStudio", R"(Exec="/opt/Tavik Studio/TavikStudio")" },
           Case { "/opt/a\"b/x", R"(Exec="/opt/a\\"b/x")" }, Case { "/opt/$HOME/`id`/x", R"(Exec="/opt/\\$HOME/\\`id\\`/x")" },
           Case { "/opt/back\\slash/x", R"(Exec="/opt/back\\\\slash/x")" }, Case { "/opt/100%/x", R"(Exec="/opt/100%%/x")" } })
    {
        // The second argument becomes the entry's Path line, and the name may hold non-ASCII
        // characters and spaces.
        const auto entry = LinuxPlatform::desktopEntry (juce::File (c.path), juce::File ("/opt"), utf8 ("名 称"));
        juce::StringArray lines;
        lines.addLines (entry);
        EXPECT_EQ (lines[0], "[Desktop Entry]");
        EXPECT_TRUE (lines.contains ("Type=Application"));
        EXPECT_TRUE (lines.contains (utf8 ("Name=名 称")));
        EXPECT_TRUE (lines.contains ("Path=/opt"));
        EXPECT_TRUE (lines.contains (c.exec)) << entry;
    }
}

//==============================================================================
namespace
{
struct Uninstalling : public Installing
{
    // A catalogue item with only id, name (set to the id) and the plugin flag filled in, which is
    // all uninstall needs here.
    Item product (const juce::String& id, bool isPlugin = true)
    {
        Item item;
        item.id = id;
        item.name = id;
        item.isPlugin = isPlugin;
        return item;
    }

    // The chmod to 0755 makes the script count as an uninstaller; a non-executable file in the
    // same folder is passed over.
    juce::File script (const juce::File& folder, const juce::String& name, const juce::File& marker)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText ("#!/bin/sh\necho ran > '" + marker.getFullPathName() + "'\n", false, false, "\n");
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
        return f;
    }
};
} // namespace

TEST_F (Uninstalling, PluginsByExactNameOrFolderKey)
{
    const auto vst3 = platform.vst3Folder();
    // Two bundles: one named exactly after the id, one whose name differs only in case and a
    // space.
    vst3.getChildFile ("delayx.vst3").createDirectory();
    vst3.getChildFile ("Delay X.vst3").createDirectory();
    writeVersionFile ("delayx", "1.0");
    // The result starts with a space because the session puts the product name in front of it, as
    // in "V" plus this text further down.
    EXPECT_EQ (installer.uninstall (product ("delayx")), utf8 (" 已卸载"));
    EXPECT_FALSE (vst3.getChildFile ("delayx.vst3").exists()) << "the exact name first";
    EXPECT_TRUE (vst3.getChildFile ("Delay X.vst3").exists());
    EXPECT_EQ (readVersionFile ("delayx"), "");

    // The second call finds nothing by exact name and falls back to matching "Delay X.vst3" to the
    // id "delayx".
    EXPECT_EQ (installer.uninstall (product ("delayx")), utf8 (" 已卸载"));
    EXPECT_FALSE (vst3.getChildFile ("Delay X.vst3").exists()) << "then by folder key";

    // Uninstalling something that was never installed still reports success.
    EXPECT_EQ (installer.uninstall (product ("missing")), utf8 (" 已卸载")) << "nothing found still says so";
}

TEST_F (Uninstalling, ProgramsThroughTheirUninstallers)
{
    // The first candidate folder is missing, the second holds two uninstallers.
    const auto folder = platform.programFilesFolder().getChildFile ("TAVIK STUDIO");
    folder.createDirectory();
    const auto m0 = folder.getSiblingFile ("u0-ran"), m1 = folder.getSiblingFile ("u1-ran");
    script (folder, "unins000", m0);
    script (folder, "unins001", m1);
    folder.getChildFile ("uninstall-notes.txt").create(); // not executable: not an uninstaller
    // A shortcut made by the platform itself, so uninstall must remove it even while the
    // uninstallers run.
    platform.createShortcut (platform.startMenuFolder().getChildFile ("Tavik Studio.desktop"), folder.getChildFile ("x"), folder,
                             "Tavik Studio");

    EXPECT_EQ (installer.uninstall (product ("tavik-studio", false)), utf8 (" 卸载程序已启动，按提示完成卸载"));
    EXPECT_TRUE (waitUntil ([&] { return m0.existsAsFile() && m1.existsAsFile(); }, 5000)) << "both ran";
    EXPECT_TRUE (folder.isDirectory()) << "nothing is deleted while an uninstaller works";
    EXPECT_FALSE (platform.startMenuFolder().getChildFile ("Tavik Studio.desktop").exists());

    // Uninstallers that cannot start are not claimed as started, and nothing goes.
    platform.starts = false;
    // Nothing in the folder may be deleted when no uninstaller starts.
    EXPECT_EQ (installer.uninstall (product ("tavik-studio", false)), utf8 (" 卸载程序无法启动，未删除任何文件"));
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (Uninstalling, ProgramsWithoutAnUninstallerOrAFolder)
{
    const auto folder = platform.programFilesFolder().getChildFile ("Tavik Orchestra");
    folder.getChildFile ("TavikOrchestra").create();
    const auto removed = utf8 (" 已移除（未找到官方卸载器，直接删除目录）");
    EXPECT_EQ (installer.uninstall (product ("tavik-orchestra", false)), removed);
    EXPECT_FALSE (folder.exists());

    // With no folder left, the call still returns the same removal text.
    EXPECT_EQ (installer.uninstall (product ("tavik-orchestra", false)), removed) << "no folder at all";

    // Without a table row: the folder the install step used.
    platform.programFilesFolder().getChildFile ("other-tool/tool").create();
    EXPECT_EQ (installer.uninstall (product ("other-tool", false)), removed);
    EXPECT_FALSE (platform.programFilesFolder().getChildFile ("other-tool").exists());
}

//==============================================================================
TEST (SessionInstall, CompletionReportsPluginsOnlyAndGoesOnWhenTheReportFails)
{
    // The test has no fixture, so it relies on the default platform and cleans its folders up
    // itself at the end.
    LocalService service;
    PackageServer packages;
    packages.serve ("/plugin.zip", { 200, []
                                     {
                                         auto file = juce::File::createTempFile (".zip");
                                         Installing::bundle ("Velvet").writeTo (file);
                                         return Installing::load (file);
                                     }() });
    ZipWriter program;
    program.file ("TavikStudio", "x", 0100755);
    auto programFile = juce::File::createTempFile (".zip");
    program.writeTo (programFile);
    packages.serve ("/studio.zip", { 200, Installing::load (programFile) });

    // The catalogue offers one plugin and one program, each pointing at an archive served above.
    service->overrideReply ("/api/hub/catalog", R"({"ok":true,"plugins":[{"id":"velvet","name":"V","version":"1.2","url":")" +
                                                    packages.url ("/plugin.zip") +
                                                    R"("}],"software":[{"id":"tavik-studio","name":"S","version":"2.4","url":")" +
                                                    packages.url ("/studio.zip") + R"("}]})");

    QueuedSession hub (service.settings());
    ASSERT_EQ (hub.signIn(), "");
    auto plugin = *hub.session.getCatalogue().findProduct ("velvet");
    auto studio = *hub.session.getCatalogue().findProduct ("tavik-studio");

    ASSERT_EQ (hub.session.primaryAction (plugin), HubSession::Action::downloadStarted);
    ASSERT_TRUE (hub.runUntil ([&] { return hub.session.getNotice().contains (utf8 ("安装完成")); }));
    EXPECT_EQ (hub.session.getNotice(), utf8 ("V 安装完成 ✓（宿主里扫描即可看到）"));
    EXPECT_EQ (hub.session.itemState (plugin), ItemState::installed);
    EXPECT_TRUE (waitUntil ([&] { return service->installationReports().size() == 1; }));
    // Only the plugin produced an installation report; the request body must carry its id and
    // version.
    EXPECT_EQ (service->installationReports()[0], "alice linux velvet 1.2");
    // The service records a request's body once its reply is on the way.
    EXPECT_TRUE (waitUntil (
        [&] { return service->lastRequest ("/api/hub/installed").body == R"({"pluginId":"velvet","version":"1.2"})"; }))
        << service->lastRequest ("/api/hub/installed").body;

    // A program sends no report; with the service gone the completion still runs.
    service->stop();
    ASSERT_EQ (hub.session.primaryAction (studio), HubSession::Action::downloadStarted);
    ASSERT_TRUE (hub.runUntil ([&] { return hub.session.getNotice().contains (utf8 ("安装完成")); }));
    EXPECT_EQ (hub.session.getNotice(), utf8 ("S 安装完成 ✓（开始菜单/桌面/启动台可打开）"));
    EXPECT_EQ (hub.session.getCatalogue().installsLookup() ("tavik-studio"), juce::String ("2.4"));
    // The count stays at 1 because programs are never reported.
    EXPECT_EQ (service->installationReports().size(), 1);

    // Uninstall: the notice, the installs entry and the version file go.
    hub.session.uninstall (plugin);
    EXPECT_EQ (hub.session.getNotice(), utf8 ("V 已卸载"));
    EXPECT_FALSE (hub.session.getCatalogue().installsLookup() ("velvet").has_value());
    EXPECT_EQ (hub.session.itemState (plugin), ItemState::notInstalled);

    // Already installed and current: the primary action does nothing.
    EXPECT_EQ (hub.session.primaryAction (studio), HubSession::Action::none);
    // These are the real platform's folders, not a fixture's, so they are removed here by hand.
    for (auto f : { Platform::get().vst3Folder(), Platform::get().programFilesFolder(), Platform::get().dataFolder() })
        f.deleteRecursively();
}

TEST_F (Installing, NamesBeginningWithATildeStayInTheirFolder)
{
    // The framework reads a name that begins with "~" as a home folder ("~root" is
    // root's home, "~nobody-here" a path relative to the working folder). Names from
    // packages and the catalogue are plain names in their folder.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // The working folder is moved into the temp folder, so a name wrongly read relative to it
    // lands there and is caught by the check at the end.
    const auto tmpCwd = platform.tempFolder().getChildFile ("cwd");
    tmpCwd.createDirectory();
    tmpCwd.setAsCurrentWorkingDirectory();

    ZipWriter plugin;
    // A bundle and a loose file both start with "~"; only the bundle is installed.
    plugin.file ("~tilde-bundle.vst3/Contents/x", "1").file ("~tilde-loose", "2");
    ASSERT_EQ (run (plugin, "tilde")->state.load(), Task::Done);
    // The path is joined as a string instead of with getChildFile, so the check itself does not go
    // through the framework's tilde handling.
    EXPECT_TRUE (juce::File (platform.vst3Folder().getFullPathName() + "/~tilde-bundle.vst3/Contents/x").existsAsFile());

    ZipWriter program;
    program.file ("~tilde-tool", "#!/bin/sh\n", 0100755);
    ASSERT_EQ (run (program, "~tilde-program", false)->state.load(), Task::Done);
    EXPECT_TRUE (juce::File (platform.programFilesFolder().getFullPathName() + "/~tilde-program/~tilde-tool").existsAsFile());

    // The old working folder is restored before the final check, and the listing of tmpCwd must be
    // empty.
    cwd.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (tmpCwd.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty())
        << tmpCwd.findChildFiles (juce::File::findFilesAndDirectories, true).getFirst().getFullPathName();
}
