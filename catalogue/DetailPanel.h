#pragma once

#include "catalogue/InstallState.h"
#include "catalogue/Item.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The large card on the right of the signed-in view: the selected product with its
    picture, texts and installation state. */
class DetailPanel : public juce::Component
{
public:
    DetailPanel();
    ~DetailPanel() override;

    Item item;
    bool hasItem = false;

    /** The shown product's installation state, as its owner computed it. */
    void setState (ItemState newState) noexcept { state = newState; }
    ItemState getState() const noexcept { return state; }

    /** Redraws the panel with the product and state it was given. */
    void refresh();

    void paint (juce::Graphics& g) override;

private:
    ItemState state = ItemState::notInstalled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};
