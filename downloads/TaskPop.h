#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pop-up under the header that lists the download tasks. */
class TaskPop : public juce::Component
{
public:
    TaskPop() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskPop)
};
