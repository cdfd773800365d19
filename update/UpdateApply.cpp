/*
 * Installs a staged update. It finds the version's package in the staging folder and unpacks a zip
 * into a scratch folder. It then moves the running program file aside to its backup, copies each
 * top-level entry into the program folder, and starts the new program through the platform. File
 * copies go through replaceFile, which writes a temporary sibling and renames it over the target,
 * and through copyTree, which recurses over folders with the same rule. Every failure ends in one
 * of the ApplyText texts; an empty result means the new program was started.
 */
#include "update/UpdateApply.h"

#include "downloads/ZipExtraction.h"
#include "service/Text.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace hubupdate
{
juce::String ApplyText::applying()
{
    return utf8 ("正在应用更新…");
}
juce::String ApplyText::noStagedPackage()
{
    return utf8 ("暂存包不存在");
}
juce::String ApplyText::unsupportedPackage()
{
    return utf8 ("不支持的更新包类型");
}
juce::String ApplyText::unpackFailed()
{
    return utf8 ("解压失败");
}
juce::String ApplyText::noProgramFile()
{
    return utf8 ("更新包里没有程序文件，未做任何改动");
}
juce::String ApplyText::cannotMoveProgram()
{
    return utf8 ("无法替换运行中的程序（请关闭后重试）");
}
juce::String ApplyText::copyFailed()
{
    return utf8 ("替换文件失败");
}
juce::String ApplyText::restartFailed()
{
    return utf8 ("新版本已安装，但无法启动，请手动打开");
}

namespace
{
fs::path pathOf (const juce::File& f)
{
    return fs::path (f.getFullPathName().toStdString());
}

/** Puts one file or link at the target: copied (with its permission bits) under a
    temporary name beside it, then renamed over it. A folder in the way fails. */
bool replaceFile (const fs::path& source, const fs::path& target)
{
    auto temporary = target;
    // The temporary lies in the target's own folder, so the final rename stays within one folder;
    // for example target "lib/a.so" gives "lib/.tavikhub-update-a.so".
    temporary.replace_filename (".tavikhub-update-" + target.filename().string());

    std::error_code ec;
    // A temporary left by an earlier attempt is removed first; its error is cleared so that only
    // the copy decides success.
    fs::remove (temporary, ec);
    ec.clear();
    // symlink_status does not follow links, so a link is recreated as a link rather than copied as
    // the file it points to.
    if (fs::is_symlink (fs::symlink_status (source, ec)))
        fs::copy_symlink (source, temporary, ec);
    else
        fs::copy_file (source, temporary, fs::copy_options::overwrite_existing, ec);

    if (! ec)
    {
        // A folder of the target's name cannot be replaced by a file.
        if (fs::is_directory (fs::symlink_status (target, ec)))
            ec = std::make_error_code (std::errc::is_a_directory);
        else
            fs::rename (temporary, target, ec);
    }

    // On any failure the temporary is removed; a folder standing at the target is never touched.
    if (ec)
    {
        std::error_code ignored;
        fs::remove (temporary, ignored);
        return false;
    }
    return true;
}

/** Copies a folder's whole tree into the target folder (made when missing); files
    already there are replaced. */
bool copyTree (const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    const auto status = fs::symlink_status (target, ec);
    // Anything at the target that is not a folder, including a link to a folder, makes the copy
    // fail. A missing target is created with the source folder's attributes.
    if (fs::exists (status) && ! fs::is_directory (status))
        return false;
    if (! fs::exists (status) && ! fs::create_directory (target, source, ec))
        return false;

    // When the source cannot be listed, the loop sees no entries and the error makes the result
    // false.
    for (const auto& entry : fs::directory_iterator (source, ec))
    {
        const auto to = target / entry.path().filename();
        // Only real folders recurse; links to folders go through replaceFile and stay links. The
        // first failing entry stops the copy, and entries copied before it stay.
        const bool ok =
            entry.is_directory() && ! entry.is_symlink() ? copyTree (entry.path(), to) : replaceFile (entry.path(), to);
        if (! ok)
            return false;
    }
    return ! ec;
}
} // namespace

// For example "/opt/hub/tavikhub" gives "/opt/hub/tavikhub.exe.old", and "C:/hub/tavikhub.exe"
// gives "C:/hub/tavikhub.exe.old".
juce::File backupFileOf (const juce::File& programFile)
{
    return programFile.getSiblingFile (programFile.getFileNameWithoutExtension() + ".exe.old");
}

juce::String applyUpdate (const juce::String& version, const juce::File& stagingFolder, const juce::File& programFile,
                          Platform& platform)
{
    stagingFolder.createDirectory();

    // The zip name is tried first and then the deb name, the two names stagedPackageFile can give.
    auto package = stagingFolder.getChildFile ("update-" + version + ".zip");
    if (! package.existsAsFile())
        package = stagingFolder.getChildFile ("update-" + version + ".deb");
    if (version.isEmpty() || ! package.existsAsFile())
        return ApplyText::noStagedPackage();

    // A deb package is found but not applied; the comparison includes the dot and is
    // case-sensitive.
    if (package.getFileName().fromLastOccurrenceOf (".", true, false) != ".zip")
        return ApplyText::unsupportedPackage();

    const auto programFolder = programFile.getParentDirectory();

    // Unpacked beside the package first: nothing of the program is touched before
    // the whole package has come out of its archive.
    const auto extracted = stagingFolder.getChildFile ("x");
    // An extraction left by an earlier attempt is removed, so only this package's entries are
    // copied.
    extracted.deleteRecursively();
    if (! extracted.createDirectory() || extractZip (package, extracted).failed() ||
        extracted.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
        return ApplyText::unpackFailed();

    // The program started after the copy must come with the package.
    const auto newProgram = childFile (extracted, programFile.getFileName());
    // A link in place of the program file is refused as well as a missing file.
    if (! newProgram.existsAsFile() || newProgram.isSymbolicLink())
    {
        extracted.deleteRecursively();
        return ApplyText::noProgramFile();
    }

    const auto backup = backupFileOf (programFile);
    // The old backup is deleted first. If the rename then fails, nothing in the program folder has
    // changed yet.
    backup.deleteFile();
    std::error_code ec;
    fs::rename (pathOf (programFile), pathOf (backup), ec);
    if (ec)
        return ApplyText::cannotMoveProgram();

    bool copied = true;
    // Only the top level of the extraction is iterated. Each folder is merged as a whole tree into
    // the folder of the same name in the program folder.
    for (const auto& entry : juce::RangedDirectoryIterator (extracted, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto source = pathOf (entry.getFile());
        const auto target = pathOf (childFile (programFolder, entry.getFile().getFileName()));
        copied =
            entry.isDirectory() && ! entry.getFile().isSymbolicLink() ? copyTree (source, target) : replaceFile (source, target);
        if (! copied)
            break;
    }

    // The extraction is removed whether or not the copy succeeded.
    extracted.deleteRecursively();

    if (! copied)
    {
        // Renaming the backup back restores the old program even when the new program file was
        // already copied over its path; the result of this rename is not checked.
        fs::rename (pathOf (backup), pathOf (programFile), ec);
        return ApplyText::copyFailed();
    }

    // When the start fails, both the new files and the backup stay.
    if (! platform.startFile (programFile))
        return ApplyText::restartFailed();
    return {};
}
} // namespace hubupdate
