#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The header badge that shows how many downloads are active and their mean
    progress; a click toggles the task pop-up. The owner hands it the two values. */
class DownloadBadge : public juce::Component
{
public:
    DownloadBadge() = default;

    std::function<void()> onClick;

    /** The active download count and the mean progress (-1: none active). */
    void setValues (int activeCount, double overallProgress);
    int getActiveCount() const noexcept { return active; }

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int active = 0;
    double progress = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadBadge)
};
