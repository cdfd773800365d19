/*
 * Draws the download pop-up and turns right clicks on its rows into pause, resume or cancel
 * requests. Every paint and every click takes a fresh oldest-first snapshot from the manager, so
 * rows and hit-testing use the same order. The item ids 1 and 2 that menuFor assigns are what
 * apply interprets. apply only sets flags on the task.
 */
#include "downloads/TaskPop.h"

#include "app/Palette.h"
#include "service/Text.h"

using Task = DownloadManager::Task;

TaskPop::TaskPop (DownloadManager& manager)
    : downloads (manager)
{
}

juce::String TaskPop::statusText (const Task& task)
{
    return DownloadManager::statusText (task);
}

juce::PopupMenu TaskPop::menuFor (const Task& task)
{
    juce::PopupMenu menu;
    menu.addItem (1, task.paused ? utf8 ("继续下载") : utf8 ("暂停下载"));
    menu.addItem (2, utf8 ("取消下载"));
    return menu;
}

void TaskPop::apply (Task& task, int chosenItem)
{
    if (chosenItem == 1)
        DownloadManager::togglePause (task);
    else if (chosenItem == 2)
        DownloadManager::cancel (task);
}

Task::Ptr TaskPop::taskAt (int y)
{
    if (y < listTop)
        return nullptr;
    const auto tasks = downloads.snapshot();
    // y = 100 gives (100 − 34) / 44 = 1, the second task; an index past the snapshot's end gives
    // null.
    const auto index = (size_t) ((y - listTop) / rowHeight);
    return index < tasks.size() ? tasks[index] : nullptr;
}

void TaskPop::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() || ! (e.mods.isRightButtonDown() || e.mods.isPopupMenu()))
        return;

    auto task = taskAt (e.getPosition().y);
    // Finished and failed tasks get no menu.
    if (task == nullptr || ! task->isActive())
        return;

    // The callback holds the task pointer, so the task stays alive if the list is trimmed while
    // the menu is open; SafePointer drops the choice if the pop-up was deleted meanwhile.
    menuFor (*task).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                   [safe = juce::Component::SafePointer<TaskPop> (this), task] (int chosen)
                                   {
                                       if (safe != nullptr)
                                           apply (*task, chosen);
                                   });
}

void TaskPop::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    drawPopUpFrame (g, getLocalBounds(), utf8 ("下载任务"), juce::Rectangle<int> (0, 0, w, juce::jmin (h, 30)).reduced (16, 4));

    const auto tasks = downloads.snapshot();
    const int listWidth = juce::jmax (w - 32, 0);
    auto list = juce::Rectangle<int> (16, listTop, listWidth, juce::jmin (juce::jmax (h - 8, 0), h - listTop));

    g.setFont (hubFont (16.0f));
    if (tasks.empty())
    {
        g.setColour (Palette::textMuted);
        g.drawText (utf8 ("暂无任务"), list, juce::Justification::centred, true);
        return;
    }

    for (auto& task : tasks)
    {
        // Each row takes up to 44 px of what is left, so the last may be shorter. When nothing is
        // left, or the pop-up is shorter than listTop and the list height is negative, the loop
        // stops.
        const int r = juce::jmin (rowHeight, juce::jmax (list.getHeight(), 0));
        const auto row = list.removeFromTop (r);
        if (r <= 0)
            break;

        const int y = row.getY();
        // n is the text band, 20 px in a full row. In a 44 px row the bar starts at y + 21 and is
        // min(44 − 20, 8) − 2 = 6 px high.
        const int n = juce::jmin (r, 20);
        const int state = task->state;
        const auto colour = state == Task::Failed ? Palette::error : state == Task::Done ? Palette::success : Palette::accentDeep;

        g.setColour (Palette::textPrimary);
        g.drawText (task->name, 16, y + 2, listWidth, juce::jmax (n - 4, 0), juce::Justification::centredLeft, true);
        g.setColour (colour);
        g.drawText (statusText (*task), 16, y, listWidth, n, juce::Justification::centredRight, true);

        const juce::Rectangle<float> track (16.0f, (float) (y + n + 1), (float) listWidth,
                                            (float) juce::jmax (juce::jmin (r - n, 8) - 2, 0));
        g.setColour (Palette::fieldFill);
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (state == Task::Failed ? Palette::error : state == Task::Done ? Palette::success : Palette::accent);
        // Progress is clamped to 0..1 before scaling the bar's width.
        g.fillRoundedRectangle (track.withWidth (track.getWidth() * (float) juce::jlimit (0.0, 1.0, task->progress.load())),
                                3.0f);
    }
}
