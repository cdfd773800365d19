#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HubWindow;

/** The pop-up under the header that lists the download tasks. */
class TaskPop : public juce::Component
{
public:
    explicit TaskPop (HubWindow* owner = nullptr)
        : owner (owner)
    {
    }

private:
    HubWindow* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskPop)
};
