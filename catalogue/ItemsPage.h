#pragma once

#include "catalogue/Item.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The product list: section titles and product rows in one tall component that a
    viewport scrolls. A click selects a product. */
class ItemsPage : public juce::Component
{
public:
    static constexpr int headerRowHeight = 36;
    static constexpr int productRowHeight = 64;

    ItemsPage();
    ~ItemsPage() override;

    int selectedIndex = -1;
    std::function<void (int)> onRowSelected;
    std::vector<Item> rows;

    int contentHeight() const;

    /** Replaces the rows and fits the page to them (inside its viewport: the
        viewport's visible width). The selected index is kept as it is; returns the id
        of the row it pointed at before, empty when none, so the caller can select that
        product again. */
    juce::String setRows (std::vector<Item> newRows);

    /** The row under a y position, or -1. */
    int rowAt (int y) const;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void paintRow (juce::Graphics& g, size_t index, juce::Rectangle<int> area) const;
    static int heightOf (const Item& row) { return row.isHeader ? headerRowHeight : productRowHeight; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemsPage)
};
