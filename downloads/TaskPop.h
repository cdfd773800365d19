#pragma once

#include "downloads/DownloadManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The pop-up under the header that lists the download tasks with their state and
    progress; a right click on an unfinished task offers pause, resume and cancel. */
class TaskPop : public juce::Component
{
public:
    static constexpr int rowHeight = 44;
    static constexpr int listTop = 34;

    /** The manager whose tasks it shows; each paint and click takes a fresh snapshot. */
    explicit TaskPop (DownloadManager& manager);

    /** The status text of a task: "排队中", "37%", "已暂停 37%", "安装中", "完成 ✓",
        "失败 …". */
    static juce::String statusText (const DownloadManager::Task& task);

    /** The items of a task's menu: "继续下载" or "暂停下载", then "取消下载". */
    static juce::PopupMenu menuFor (const DownloadManager::Task& task);
    /** Carries out a chosen item (1: pause or resume, 2: cancel). */
    static void apply (DownloadManager::Task& task, int chosenItem);

    /** The task of the row at a y position; null when there is none. */
    DownloadManager::Task::Ptr taskAt (int y);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    DownloadManager& downloads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskPop)
};
