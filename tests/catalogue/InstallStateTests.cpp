// Version comparison and the installation state of products on real folders.

#include "catalogue/InstallState.h"
#include "catalogue/SoftwareTable.h"
#include "platform/Platform.h"
#include "service/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// compareVersions reads each dot-separated part like atoi. Leading spaces and a sign are accepted,
// digits stop at the first other character, and a non-numeric part counts as 0. A missing part
// also counts as 0, and values saturate at the int limits. Worked cases: "ver2.0" against "1.0"
// compares 0 with 1, giving -1; "1..2" equals "1.0.2"; "0.9.0" is below "0.10" because 9 is less
// than 10.
TEST (CatalogueVersions, CompareLikeAtoiPartByPart)
{
    struct Case
    {
        const char *a, *b;
        int expected;
    };
    for (auto c : { Case { "1.2", "1.2.0", 0 }, Case { "1.10", "1.9", 1 }, Case { "2.0", "1.99.99", 1 },
                    Case { "1.0-beta", "1.0", 0 }, Case { "ver2.0", "1.0", -1 }, Case { "", "0.0", 0 }, Case { "", "", 0 },
                    Case { "1", "1.0.0.1", -1 }, Case { "1..2", "1.0.2", 0 }, Case { " 3.1", "3.1", 0 }, Case { "+2", "2", 0 },
                    Case { "-1", "0", -1 }, Case { "99999999999", "2147483647", 0 }, Case { "-99999999999", "-2147483648", 0 },
                    Case { "1.2a.3", "1.2.3", 0 }, Case { "0.9.0", "0.10", -1 } })
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result, so each case also checks antisymmetry.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (CatalogueVersions, FolderKeyKeepsUnicodeLettersAndDigits)
{
    // folderKey lowercases and keeps only letters and digits, including non-Latin ones. For
    // example, "Delay-X_v1.2 (beta)!" becomes "delayxv12beta", and pure punctuation becomes an
    // empty key.
    EXPECT_EQ (folderKey ("Delay X 2"), "delayx2");
    EXPECT_EQ (folderKey ("Delay-X_v1.2 (beta)!"), "delayxv12beta");
    EXPECT_EQ (folderKey (utf8 ("丝绒 混响-Pro")), utf8 ("丝绒混响pro"));
    EXPECT_EQ (folderKey (utf8 ("ÄBC")), utf8 ("äbc"));
    EXPECT_EQ (folderKey ("...--"), "");
}

namespace
{
Item plugin (const juce::String& id, const juce::String& version = "1.0")
{
    Item i;
    i.id = id;
    i.version = version;
    i.isPlugin = true;
    return i;
}

// The same item as plugin(), with isPlugin cleared, so lookups use the software table instead of
// bundles.
Item program (const juce::String& id, const juce::String& version = "1.0")
{
    auto i = plugin (id, version);
    i.isPlugin = false;
    return i;
}

InstallsLookup installsOf (std::map<juce::String, juce::String> entries)
{
    // The map is captured by value, so the returned lookup stays valid after the argument is gone.
    // Ids it lacks give nullopt.
    return [entries] (const juce::String& id) -> std::optional<juce::String>
    {
        auto it = entries.find (id);
        return it == entries.end() ? std::nullopt : std::optional<juce::String> (it->second);
    };
}

void writeVersion (const juce::String& id, const juce::String& text)
{
    auto f = Platform::get().dataFolder().getChildFile (id + ".ver");
    // The data folder is created first, so writing a version file does not depend on an earlier
    // test having made it.
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
}
} // namespace

TEST (CatalogueInstallState, BundleFolderCountsAsInstalledButNeverAsUpgrade)
{
    const auto vst3 = Platform::get().vst3Folder();
    const auto none = installsOf ({});
    EXPECT_EQ (itemState (plugin ("abc", "1.1"), none), ItemState::notInstalled);

    vst3.getChildFile ("abc.vst3").createDirectory();
    EXPECT_TRUE (findPluginBundle (plugin ("abc")));
    EXPECT_EQ (itemState (plugin ("abc", "1.1"), none), ItemState::installed);
    // A bundle alone gives no installed version, so no catalogue version, such as 1.1 here, can
    // produce an upgrade.
    EXPECT_EQ (installedVersion (plugin ("abc"), none), "");
}

TEST (CatalogueInstallState, BundleIsFoundByItsFolderKeyButNotAsAFile)
{
    const auto vst3 = Platform::get().vst3Folder();
    vst3.createDirectory();
    // A regular file with the bundle's name is not a bundle; only a directory counts.
    vst3.getChildFile ("delayx.vst3").replaceWithText ("not a bundle");
    EXPECT_FALSE (findPluginBundle (plugin ("delayx")));

    vst3.getChildFile ("Delay-X.vst3").createDirectory();
    EXPECT_TRUE (findPluginBundle (plugin ("delayx")));
    EXPECT_TRUE (findPluginBundle (plugin ("Delay X")));
    // Keys must match whole. "Delay-X" reduces to "delayx", which matches the ids delayx and
    // "Delay X" but not "delay".
    EXPECT_FALSE (findPluginBundle (plugin ("delay")));
    EXPECT_FALSE (findPluginBundle (plugin ("--"))) << "an empty key finds nothing";

    // A linked bundle counts; nothing is cached between questions.
    const auto elsewhere = Platform::get().dataFolder().getSiblingFile ("Real Verb");
    elsewhere.createDirectory();
    // The link is created after this failed search. Finding it now shows the folder is listed
    // again for every question.
    EXPECT_FALSE (findPluginBundle (plugin ("realverb")));
    elsewhere.createSymbolicLink (vst3.getChildFile ("Real Verb.vst3"), true);
    EXPECT_TRUE (findPluginBundle (plugin ("realverb")));
}

TEST (CatalogueInstallState, VersionFileAndInstallsDecideTheState)
{
    // A trailing line break in the version file is trimmed away.
    writeVersion ("abc", "1.0.0\n");
    EXPECT_EQ (readVersionFile ("abc"), "1.0.0");
    EXPECT_EQ (itemState (plugin ("abc", "1.0.1"), installsOf ({})), ItemState::upgradeAvailable);
    EXPECT_EQ (itemState (plugin ("abc", "1.0.0"), installsOf ({})), ItemState::installed);

    // The version file wins over the service's installs entry.
    writeVersion ("def", "1.0");
    // The version file's 1.0 wins over the installs entry 2.0, so catalogue 1.5 counts as newer.
    EXPECT_EQ (itemState (plugin ("def", "1.5"), installsOf ({ { "def", "2.0" } })), ItemState::upgradeAvailable);
    EXPECT_EQ (installedVersion (plugin ("def"), installsOf ({ { "def", "2.0" } })), "1.0");

    // An installs entry alone is enough, and its version counts.
    EXPECT_EQ (itemState (plugin ("ghi", "1.0.2"), installsOf ({ { "ghi", "1.0.2" } })), ItemState::installed);
    EXPECT_EQ (itemState (plugin ("ghi", "1.1"), installsOf ({ { "ghi", "1.0.2" } })), ItemState::upgradeAvailable);

    // An empty catalogue version never asks for an upgrade; white space is no version file.
    EXPECT_EQ (itemState (plugin ("abc", ""), installsOf ({})), ItemState::installed);
    writeVersion ("blank", "  \n");
    // A version file holding only white space trims to empty and counts as no version file,
    // leaving the item not installed.
    EXPECT_EQ (readVersionFile ("blank"), "");
    EXPECT_EQ (itemState (plugin ("blank", "1.0"), installsOf ({})), ItemState::notInstalled);
}

TEST (CatalogueInstallState, IdsThatAreNoFileNameFindNothing)
{
    writeVersion ("x", "1.0");
    // Each id would leave the data or bundle folder or name no file of its own. Reading, bundle
    // search and writing all refuse it, even though x.ver exists.
    for (auto id : { "../x", "a/b", "a\\b", ".", ".." })
    {
        EXPECT_EQ (readVersionFile (id), "") << id;
        EXPECT_FALSE (findPluginBundle (plugin (id))) << id;
        EXPECT_FALSE (writeVersionFile (id, "1.0")) << id;
    }
    EXPECT_TRUE (writeVersionFile ("ok", "2.0"));
    // The written file holds exactly the given text, with no line break added.
    EXPECT_EQ (Platform::get().dataFolder().getChildFile ("ok.ver").loadFileAsString(), "2.0");
}

TEST (CatalogueInstallState, ProgramsAreFoundInTheirCandidateFolders)
{
    const auto table = softwareTable();
    ASSERT_EQ (table.size(), 3u);

    for (auto& row : table)
    {
        // No candidate folder exists yet, so every row starts out not installed.
        EXPECT_EQ (itemState (program (row.id), installsOf ({})), ItemState::notInstalled) << row.id;
        for (auto& folder : row.candidateFolders)
            EXPECT_TRUE (juce::File::isAbsolutePath (folder)) << folder;
    }

    // Any candidate counts, as a folder or as a file; the newest version is then unknown.
    const juce::File second (table[0].candidateFolders[1]);
    second.getParentDirectory().createDirectory();
    // A plain empty file at the second candidate already counts. Without a known version,
    // catalogue 9.9 cannot ask for an upgrade.
    second.replaceWithText ("");
    EXPECT_EQ (itemState (program (table[0].id, "9.9"), installsOf ({})), ItemState::installed);

    juce::File (table[1].candidateFolders[0]).createDirectory();
    EXPECT_TRUE (isInstalled (program (table[1].id), installsOf ({})));
    // An id missing from the table has no candidates, so it can never count as installed.
    EXPECT_TRUE (candidateFolders ("not-in-the-table").isEmpty());
    EXPECT_FALSE (isInstalled (program ("not-in-the-table"), installsOf ({})));
}

TEST (CatalogueInstallState, SoftwareTableKeepsItsTellingFeatures)
{
    const auto table = softwareTable();
    const auto programFiles = Platform::get().programFilesFolder().getFullPathName();

    int installable = 0, rowsOutsideProgramFiles = 0;
    bool caseVariants = false, versionedFolder = false, chineseShortcut = false, latinShortcut = false;

    for (auto& row : table)
    {
        for (int i = 0; i < row.candidateFolders.size(); ++i)
        {
            const juce::File folder (row.candidateFolders[i]);
            // Candidates are expected directly inside the program files folder. Exactly one, and
            // only as a row's third candidate, may lie elsewhere.
            if (folder.getParentDirectory().getFullPathName() != programFiles)
            {
                ++rowsOutsideProgramFiles;
                EXPECT_EQ (i, 2) << "only a third candidate lies elsewhere";
            }
            if (folder.getFileName().contains ("3.0"))
                versionedFolder = true;
            // Marks a row listing two candidates that differ only in letter case.
            for (int j = 0; j < i; ++j)
                if (row.candidateFolders[j].equalsIgnoreCase (row.candidateFolders[i]))
                    caseVariants = true;
        }

        if (row.installFolderName.isNotEmpty())
        {
            ++installable;
            // An installable row installs into the folder named by its first candidate and must
            // name its program file.
            EXPECT_EQ (row.installFolderName, juce::File (row.candidateFolders[0]).getFileName()) << row.id;
            EXPECT_TRUE (row.programFileName.isNotEmpty());
            (row.shortcutName.containsAnyOf (utf8 ("交响乐团")) ? chineseShortcut : latinShortcut) = true;
        }
        else
        {
            // A row that cannot be installed names neither a program file nor a shortcut.
            EXPECT_TRUE (row.programFileName.isEmpty() && row.shortcutName.isEmpty());
        }
    }

    EXPECT_EQ (installable, 2);
    EXPECT_EQ (rowsOutsideProgramFiles, 1);
    EXPECT_TRUE (caseVariants);
    EXPECT_TRUE (versionedFolder);
    EXPECT_TRUE (chineseShortcut && latinShortcut);
}

TEST (CatalogueInstallState, OneListingOfEachFolderAnswersForAWholeCatalogue)
{
    const auto vst3 = Platform::get().vst3Folder();
    const auto data = Platform::get().dataFolder();
    for (auto name : { "abc.vst3", "Delay-X.vst3", ".hidden.vst3" })
        vst3.getChildFile (name).createDirectory();
    vst3.getChildFile ("file.vst3").replaceWithText ("not a bundle");
    writeVersion ("ver", "2.0\n");
    writeVersion ("blank", " \n");
    data.getChildFile ("dirver.ver").createDirectory();
    data.getChildFile ("other.txt").replaceWithText ("3.0");

    const auto installs = installsOf ({ { "reported", "1.5" }, { "ver", "9.9" } });
    // Each folder is listed once here, and the listings are reused for every case below.
    const auto versionFiles = VersionFiles::read();
    const auto bundles = PluginBundles::list();

    struct Case
    {
        Item item;
        bool installed;
        const char* version;
        ItemState state;
    };
    // Listed cases: a hidden bundle counts, a regular file named .vst3 does not, and a directory
    // named dirver.ver is no version file. other.txt has the wrong extension. The ver file's 2.0
    // beats installs 9.9 and is below catalogue 2.1. reported is known only through installs at
    // 1.5. A program abc ignores the abc bundle.
    for (const auto& c :
         { Case { plugin ("abc"), true, "", ItemState::installed }, Case { plugin ("delayx"), true, "", ItemState::installed },
           Case { plugin (".hidden"), true, "", ItemState::installed },
           Case { plugin ("file"), false, "", ItemState::notInstalled },
           Case { plugin ("ver", "2.1"), true, "2.0", ItemState::upgradeAvailable },
           Case { plugin ("dirver"), false, "", ItemState::notInstalled },
           Case { plugin ("blank"), false, "", ItemState::notInstalled },
           Case { plugin ("other"), false, "", ItemState::notInstalled },
           Case { plugin ("reported", "1.5"), true, "1.5", ItemState::installed },
           Case { program ("abc"), false, "", ItemState::notInstalled } })
    {
        const auto listed = findInstallation (c.item, installs, versionFiles, bundles);
        EXPECT_EQ (listed.installed, c.installed) << c.item.id;
        EXPECT_EQ (listed.version, c.version) << c.item.id;
        // The state comes from the found installation and the catalogue version the item carries.
        EXPECT_EQ (stateOf (listed, c.item.version), c.state) << c.item.id;
        // The listing-based lookup must agree with the overload that examines one product by
        // itself.
        EXPECT_TRUE (listed == findInstallation (c.item, installs)) << c.item.id << ": the same as looking at one product";
    }
}
