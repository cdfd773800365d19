#pragma once

#include "catalogue/Item.h"
#include "downloads/DownloadManager.h"
#include "platform/Platform.h"

/**
    Turns received packages into installed products, and removes them again:

    - a plugin package (a ZIP holding a VST3 bundle) puts the bundle into the VST3
      folder;
    - a program package (a ZIP) puts its top-level entries into the product's program
      folder and makes its shortcuts;
    - any other file is an installer, started as a program.

    New files are unpacked into a private staging folder, placed next to their
    destination under a temporary name and swapped in by renaming; the old files go
    only after the swap. A failure at any point leaves the installed version exactly as
    it was and removes the staging folder and the partial copies.

    The install steps run on a download pool thread; uninstall on the caller's.
*/
class PackageInstaller
{
public:
    explicit PackageInstaller (Platform& platform);

    /** The download manager's install step: chooses the kind and ends the task. */
    void install (DownloadManager& manager, DownloadManager::Task::Ptr task, const juce::File& package);

    void installPluginPackage (DownloadManager& manager, DownloadManager::Task& task, const juce::File& package);
    void installProgramPackage (DownloadManager& manager, DownloadManager::Task& task, const juce::File& package);
    void launchInstaller (DownloadManager& manager, DownloadManager::Task& task, const juce::File& package);

    /** The folder a program package of this product goes into. */
    juce::File programFolderFor (const juce::String& id) const;

    /** The start-menu and desktop shortcuts of a program, when the built-in software
        table names its program file and shortcut; logs one line when made. */
    void createShortcuts (const juce::String& id, const juce::File& programFolder);
    void removeShortcuts (const juce::String& id);

    /** Removes an installed product; returns the notice text after its name (" 已卸载",
        " 卸载程序已启动，按提示完成卸载", …). Also deletes its installed-version file. */
    juce::String uninstall (const Item& item);

    static juce::String unpackFailedText();    ///< "解压失败："
    static juce::String noBundleText();        ///< "安装包里没有 .vst3"
    static juce::String copyFailedText();      ///< "拷贝失败（需要管理员权限？）"
    static juce::String installerFailedText(); ///< "无法启动安装程序"

private:
    juce::File stagingFolder (const juce::String& prefix, const juce::String& id);
    /** Sets the task installing and unpacks the package into a fresh staging folder;
        an empty File when that failed (the task has failed then). */
    juce::File unpack (DownloadManager& manager, DownloadManager::Task& task, const juce::File& package,
                       const juce::String& prefix);
    void failAndClean (DownloadManager& manager, DownloadManager::Task& task, const juce::File& staging,
                       const juce::String& message);

    Platform& platform;
    std::atomic<juce::uint32> serial { 0 };
};
