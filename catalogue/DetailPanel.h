#pragma once

#include "catalogue/Item.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HubWindow;

/** The large card on the right of the signed-in view: the selected product with its
    picture, texts and installation state. */
class DetailPanel : public juce::Component
{
public:
    DetailPanel();
    ~DetailPanel() override;

    HubWindow* owner = nullptr;
    Item item;
    bool hasItem = false;

    /** Recomputes what the panel shows from the shown product. */
    void refresh();

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};
