#pragma once

#include "catalogue/InstallState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The detail panel's primary action: "安 装", "升 级" or "已安装" by the product's
    state, or a progress bar with its percentage while the product downloads. */
class RowButton : public juce::Component
{
public:
    RowButton() = default;

    std::function<void()> onClick;
    std::function<void()> onRightClick;

    /** The face for the state. */
    ItemState look = ItemState::notInstalled;
    /** The download fraction shown as a bar; negative: no bar. */
    double progress = -1.0;

    /** A click (not a drag) runs onClick, or onRightClick with the right button; while
        a bar shows, every click is ignored. */
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The text of the face for a state ("安 装", "升 级", "已安装"). */
    static juce::String faceText (ItemState state);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowButton)
};
