#pragma once

#include "catalogue/Item.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class HubWindow;

/** The product list: section titles and product rows in one tall component that a
    viewport scrolls. A click selects a product. */
class ItemsPage : public juce::Component
{
public:
    static constexpr int headerRowHeight = 36;
    static constexpr int productRowHeight = 64;

    explicit ItemsPage (HubWindow* owner = nullptr);
    ~ItemsPage() override;

    int selectedIndex = -1;
    std::function<void (int)> onRowSelected;
    std::vector<Item> rows;

    int contentHeight() const;

    /** The row under a y position, or -1. */
    int rowAt (int y) const;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    static int heightOf (const Item& row) { return row.isHeader ? headerRowHeight : productRowHeight; }

    HubWindow* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemsPage)
};
