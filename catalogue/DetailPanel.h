#pragma once

#include "catalogue/InstallState.h"
#include "catalogue/Item.h"
#include "catalogue/RowButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The large card on the right of the signed-in view: the selected product with its
    picture, texts and installation state, and the primary action button. The owner
    hands it the product, the state and the download progress. */
class DetailPanel : public juce::Component
{
public:
    DetailPanel();
    ~DetailPanel() override;

    Item item;
    bool hasItem = false;

    RowButton actionButton;

    /** The shown product's installation state, as its owner computed it. */
    void setState (ItemState newState) noexcept { state = newState; }
    ItemState getState() const noexcept { return state; }
    /** The shown product's download progress; negative while it does not download. */
    void setProgress (double newProgress) noexcept { progress = newProgress; }

    /** Shows the product, state and progress it was given: the button's face or bar. */
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ItemState state = ItemState::notInstalled;
    double progress = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};
