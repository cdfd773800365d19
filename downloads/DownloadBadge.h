#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The header badge that shows the active downloads; a click toggles the task pop-up. */
class DownloadBadge : public juce::Component
{
public:
    DownloadBadge() = default;

    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mouseWasDraggedSinceMouseDown() && onClick)
            onClick();
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadBadge)
};
