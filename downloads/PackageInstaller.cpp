/*
 * Carries out the download manager's install step and the removal of installed products. install
 * picks one of three paths from the task's kind and address. The two ZIP paths unpack into a
 * staging folder, place each new entry beside its destination under a ".tavikhub-new-" name, then
 * swap them all in by renames, so old entries are deleted only after every swap succeeded. Each
 * path ends its task once, with completeTask or failTask. The instance's serial makes staging
 * folders unique and tags the temporary names. Shortcuts and the version file are written only
 * after a successful swap.
 */
#include "downloads/PackageInstaller.h"

#include "catalogue/InstallState.h"
#include "catalogue/SoftwareTable.h"
#include "downloads/ZipExtraction.h"
#include "service/HubLog.h"
#include "service/Text.h"

#include <filesystem>

namespace fs = std::filesystem;
using Task = DownloadManager::Task;

juce::String PackageInstaller::unpackFailedText()
{
    return utf8 ("解压失败：");
}
juce::String PackageInstaller::noBundleText()
{
    return utf8 ("安装包里没有 .vst3");
}
juce::String PackageInstaller::copyFailedText()
{
    return utf8 ("拷贝失败（需要管理员权限？）");
}
juce::String PackageInstaller::installerFailedText()
{
    return utf8 ("无法启动安装程序");
}

namespace
{
fs::path pathOf (const juce::File& f)
{
    return fs::path (f.getFullPathName().toStdString());
}

void removeAll (const juce::File& f)
{
    std::error_code ec;
    fs::remove_all (pathOf (f), ec);
}

// symlink_status makes a dangling symbolic link count as present, so swapIn still moves it aside.
bool existsOrLink (const juce::File& f)
{
    std::error_code ec;
    return fs::exists (fs::symlink_status (pathOf (f), ec));
}

/** Puts source (file or folder) next to the destination under a temporary name, by
    renaming when it can and copying (with permissions and links) otherwise. The
    placed path, or an empty File when that failed (nothing is left behind then). */
juce::File placeNextTo (const juce::File& source, const juce::File& destination, const juce::String& tag)
{
    const auto placed = destination.getSiblingFile (".tavikhub-new-" + tag + "-" + destination.getFileName());
    // A leftover under the same temporary name is cleared first, so the rename or copy starts on a
    // free path.
    removeAll (placed);

    std::error_code ec;
    // Renaming is tried first because it moves the whole tree at once; it fails, for example,
    // across volumes, and then the copy below keeps symbolic links as links.
    fs::rename (pathOf (source), pathOf (placed), ec);
    if (! ec)
        return placed;

    ec.clear();
    fs::copy (pathOf (source), pathOf (placed), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (! ec)
        return placed;

    // A half-finished copy is removed, so a failure leaves nothing beside the destination.
    removeAll (placed);
    return {};
}

/** One placed entry waiting to be swapped in. */
struct Swap
{
    juce::File placed, destination, old;
    bool done = false;
};

/** Swaps every placed entry in: the destination moves aside, the placed one takes its
    name. On a failure every swap made so far is undone; true when all went in. The
    old entries stay aside for the caller to remove. */
bool swapIn (std::vector<Swap>& swaps, const juce::String& tag)
{
    for (auto& s : swaps)
    {
        std::error_code ec;
        if (existsOrLink (s.destination))
        {
            // The displaced entry keeps its contents under ".tavikhub-old-<tag>-<name>" until the
            // caller deletes it, which is what makes the undo below possible.
            s.old = s.destination.getSiblingFile (".tavikhub-old-" + tag + "-" + s.destination.getFileName());
            removeAll (s.old);
            fs::rename (pathOf (s.destination), pathOf (s.old), ec);
        }
        // ec is still clear when there was nothing to move aside, so the placed entry is renamed
        // in either case.
        if (! ec)
            fs::rename (pathOf (s.placed), pathOf (s.destination), ec);

        // The failing entry is not yet marked done, so it is restored here on its own. The loop
        // then reverts the done entries newest first: each destination goes back to its placed
        // name, where the caller can delete it, and its old entry returns. With three entries and
        // the third failing, entries two and one are reverted in that order.
        if (ec)
        {
            // Put back whatever moved, in reverse.
            if (s.old != juce::File() && ! existsOrLink (s.destination))
                fs::rename (pathOf (s.old), pathOf (s.destination), ec);
            for (auto it = swaps.rbegin(); it != swaps.rend(); ++it)
                if (it->done)
                {
                    std::error_code undo;
                    fs::rename (pathOf (it->destination), pathOf (it->placed), undo);
                    if (it->old != juce::File())
                        fs::rename (pathOf (it->old), pathOf (it->destination), undo);
                }
            return false;
        }
        s.done = true;
    }
    return true;
}

/** The first folder whose name ends in ".vst3", depth first, names in sorted order. */
juce::File findBundle (const juce::File& folder)
{
    auto children = folder.findChildFiles (juce::File::findDirectories, false);
    std::sort (children.begin(), children.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    // All names at one level are checked before descending, so with "B.vst3" and "A/x.vst3" in the
    // staging folder, "B.vst3" wins although "A" sorts first.
    for (auto& child : children)
        if (child.getFileName().endsWith (".vst3"))
            return child;
    for (auto& child : children)
        if (! child.isSymbolicLink())
            if (auto found = findBundle (child); found != juce::File())
                return found;
    return {};
}
} // namespace

PackageInstaller::PackageInstaller (Platform& platformToUse)
    : platform (platformToUse)
{
}

juce::File PackageInstaller::stagingFolder (const juce::String& prefix, const juce::String& id)
{
    // Unique per task: two tasks of one product never share a staging folder.
    auto folder = platform.tempFolder().getChildFile (prefix + id + "-" + juce::String (++serial) + "-" +
                                                      juce::String (juce::Time::currentTimeMillis()));
    // The name joins the incremented serial and the clock: prefix "tavikhub-x-", id "synth" and
    // serial 3 give "tavikhub-x-synth-3-" plus the milliseconds. Anything already there is cleared
    // so extraction starts empty.
    removeAll (folder);
    return folder;
}

void PackageInstaller::failAndClean (DownloadManager& manager, Task& task, const juce::File& staging, const juce::String& message)
{
    // Staging is removed before failTask, so the folder is gone by the time onFinished is told.
    removeAll (staging);
    manager.failTask (task, message);
}

juce::File PackageInstaller::unpack (DownloadManager& manager, Task& task, const juce::File& package, const juce::String& prefix)
{
    task.state = Task::Installing;

    const auto staging = stagingFolder (prefix, task.id);
    // The extraction's error message is appended after the unpack-failed prefix; callers stop on
    // the empty File because the task has already ended.
    if (auto result = extractZip (package, staging); result.failed())
    {
        failAndClean (manager, task, staging, unpackFailedText() + result.getErrorMessage());
        return {};
    }
    return staging;
}

void PackageInstaller::install (DownloadManager& manager, Task::Ptr task, const juce::File& package)
{
    // The choice rests on the catalogue address, not the downloaded file's name. A non-plugin
    // address ending in ".zip" or ".ZIP" is a program package; any other is started as an
    // installer.
    if (task->isPlugin)
        installPluginPackage (manager, *task, package);
    else if (task->address().endsWithIgnoreCase (".zip"))
        installProgramPackage (manager, *task, package);
    else
        launchInstaller (manager, *task, package);
}

void PackageInstaller::installPluginPackage (DownloadManager& manager, Task& task, const juce::File& package)
{
    const auto staging = unpack (manager, task, package, "tavikhub-x-");
    if (staging == juce::File())
        return;
    // fail is used with return, so each failure cleans staging and ends the task in one step.
    const auto fail = [&] (const juce::String& message) { failAndClean (manager, task, staging, message); };

    const auto bundle = findBundle (staging);
    if (bundle == juce::File())
        return fail (noBundleText());

    const auto vst3 = platform.vst3Folder();
    vst3.createDirectory();
    const auto destination = childFile (vst3, bundle.getFileName());
    // The tag reads the serial without incrementing it.
    const auto tag = juce::String (serial.load());

    std::vector<Swap> swaps { { placeNextTo (bundle, destination, tag), destination } };
    // A failed placement leaves nothing behind, and a failed swapIn renames the new bundle back to
    // its placed name. Removing placed therefore clears the partial copy in both cases, while the
    // installed bundle stays as it was.
    if (swaps[0].placed == juce::File() || ! swapIn (swaps, tag))
    {
        removeAll (swaps[0].placed);
        return fail (copyFailedText());
    }

    // The old bundle, staging and package go only after the swap succeeded; completeTask comes
    // last, so onFinished sees the version file already written.
    removeAll (swaps[0].old);
    removeAll (staging);
    package.deleteFile();
    writeVersionFile (task.id, task.version);
    manager.completeTask (task);
}

juce::File PackageInstaller::programFolderFor (const juce::String& id) const
{
    // The first table row with this id and a non-empty install folder name decides; otherwise the
    // folder is named after the id.
    for (auto& row : softwareTable())
        if (row.id == id && row.installFolderName.isNotEmpty())
            return platform.programFilesFolder().getChildFile (row.installFolderName);
    return childFile (platform.programFilesFolder(), id);
}

void PackageInstaller::installProgramPackage (DownloadManager& manager, Task& task, const juce::File& package)
{
    const auto staging = unpack (manager, task, package, "tavikhub-app-");
    if (staging == juce::File())
        return;
    const auto fail = [&] (const juce::String& message) { failAndClean (manager, task, staging, message); };

    // Hidden entries are added after the visible ones, so the list holds every top-level entry
    // once, visible ones first.
    auto entries = staging.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false);
    for (auto& hidden : staging.findChildFiles (juce::File::findFilesAndDirectories, false))
        entries.addIfNotAlreadyThere (hidden);
    if (entries.isEmpty())
        return fail (unpackFailedText() + utf8 ("安装包是空的"));

    const auto programFolder = programFolderFor (task.id);
    programFolder.createDirectory();
    const auto tag = juce::String (serial.load());

    // Every new entry next to its place first; only then are they swapped in.
    std::vector<Swap> swaps;
    // If any entry cannot be placed, the entries already placed are removed; nothing has been
    // swapped yet, so the program folder is unchanged.
    for (auto& entry : entries)
    {
        const auto destination = childFile (programFolder, entry.getFileName());
        const auto placed = placeNextTo (entry, destination, tag);
        if (placed == juce::File())
        {
            for (auto& s : swaps)
                removeAll (s.placed);
            return fail (copyFailedText());
        }
        swaps.push_back ({ placed, destination });
    }

    // After a failed swapIn every placed entry is back under its temporary name, so removing them
    // all restores the folder's previous contents.
    if (! swapIn (swaps, tag))
    {
        for (auto& s : swaps)
            removeAll (s.placed);
        return fail (copyFailedText());
    }

    for (auto& s : swaps)
        removeAll (s.old);

    // Shortcuts come after the swap because createShortcuts requires the program file to exist in
    // the program folder.
    createShortcuts (task.id, programFolder);
    removeAll (staging);
    package.deleteFile();
    // Set before completeTask so that onFinished can read it.
    task.installedAsProgram = true;
    writeVersionFile (task.id, task.version);
    manager.completeTask (task);
}

void PackageInstaller::launchInstaller (DownloadManager& manager, Task& task, const juce::File& package)
{
    // The download itself is finished, so the bar shows full while the installer starts.
    task.progress = 1.0;
    platform.makeExecutable (package);

    // The task completes as soon as the installer has started, without waiting for its outcome.
    // The package is kept, since it is the started file.
    if (platform.startFile (package))
        manager.completeTask (task);
    else
        manager.failTask (task, installerFailedText());
}

//==============================================================================
void PackageInstaller::createShortcuts (const juce::String& id, const juce::File& programFolder)
{
    for (auto& row : softwareTable())
    {
        // Only the first row with this id counts: missing names or a missing program file end the
        // method with no shortcut and no log line.
        if (row.id != id)
            continue;
        if (row.programFileName.isEmpty() || row.shortcutName.isEmpty())
            return;

        const auto executable = programFolder.getChildFile (row.programFileName);
        if (! executable.existsAsFile())
            return;

        // Either folder may be an empty File, which is skipped.
        for (auto folder : { platform.startMenuFolder(), platform.desktopFolder() })
            if (folder != juce::File())
                platform.createShortcut (folder.getChildFile (platform.shortcutFileName (row.shortcutName)), executable,
                                         programFolder, row.shortcutName);

        appendLog ("shortcuts created for " + id + " -> " + executable.getFullPathName());
        return;
    }
}

void PackageInstaller::removeShortcuts (const juce::String& id)
{
    for (auto& row : softwareTable())
    {
        // Stops at the first row with this id and a shortcut name, deleting that shortcut from
        // both folders.
        if (row.id != id || row.shortcutName.isEmpty())
            continue;
        for (auto folder : { platform.startMenuFolder(), platform.desktopFolder() })
            if (folder != juce::File())
                folder.getChildFile (platform.shortcutFileName (row.shortcutName)).deleteFile();
        return;
    }
}

//==============================================================================
juce::String PackageInstaller::uninstall (const Item& item)
{
    juce::String result;

    if (item.isPlugin)
    {
        // A found bundle folder is removed with its contents; the notice is the same whether or
        // not one was found.
        if (auto bundle = findPluginBundleFolder (item); bundle != juce::File())
            removeAll (bundle);
        result = utf8 (" 已卸载");
    }
    else
    {
        // The table's folders, then the folder a program package of this product went to.
        auto candidates = candidateFolders (item.id);
        // The program folder path is added only when not already among the candidates; the first
        // candidate that exists on disk is used.
        candidates.addIfNotAlreadyThere (programFolderFor (item.id).getFullPathName());

        juce::File folder;
        for (auto& candidate : candidates)
            if (juce::File (candidate).exists())
            {
                folder = juce::File (candidate);
                break;
            }

        juce::Array<juce::File> uninstallers;
        // Only files directly inside the folder are tested as uninstallers.
        if (folder.isDirectory())
            for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
                if (platform.isUninstaller (f))
                    uninstallers.add (f);

        if (! uninstallers.isEmpty())
        {
            // Every uninstaller found is started; one successful start is enough for the started
            // notice, and when none starts the folder is left in place.
            int started = 0;
            for (auto& u : uninstallers)
                started += platform.startFile (u) ? 1 : 0;
            result = started > 0 ? utf8 (" 卸载程序已启动，按提示完成卸载") : utf8 (" 卸载程序无法启动，未删除任何文件");
        }
        else
        {
            // Without an uninstaller the folder is deleted directly; when no candidate existed
            // there is nothing to delete, but the notice is the same.
            if (folder != juce::File())
                removeAll (folder);
            result = utf8 (" 已移除（未找到官方卸载器，直接删除目录）");
        }

        // Shortcuts go in both program branches, also when only an uninstaller was started.
        removeShortcuts (item.id);
    }

    // The version file is removed for plugins and programs alike, whatever the notice says.
    removeVersionFile (item.id);
    return result;
}
