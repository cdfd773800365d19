/*
 * Draws the right-hand card for one product: picture, name, description with version, and a
 * coloured status line, plus the action button. paint and resized carve the same inner area, 24
 * pixels in from each side and 18 from top and bottom. paint fills it top-down with text blocks
 * that shrink to fit, while resized places the button row up from the bottom. refresh copies the
 * state and progress it was given into the button and lays it out again.
 */
#include "catalogue/DetailPanel.h"

#include "app/Palette.h"
#include "catalogue/ProductPictures.h"
#include "service/Text.h"

DetailPanel::DetailPanel()
{
    // Added hidden; refresh shows it only while a product is set.
    addChildComponent (actionButton);
}

DetailPanel::~DetailPanel() = default;

void DetailPanel::refresh()
{
    actionButton.setVisible (hasItem);
    if (hasItem)
    {
        actionButton.look = state;
        actionButton.progress = progress;
        actionButton.repaint();
        // Lays out again because the button's width depends on whether it is visible.
        resized();
    }
    repaint();
}

void DetailPanel::resized()
{
    const int x0 = 24, y0 = 18;
    const int W = juce::jmax (getWidth() - 48, 0);
    const int H = juce::jmax (getHeight() - 36, 0);

    // From the bottom of the inner area: a band without controls, a gap, the button row.
    int remaining = H - juce::jmin (130, H);
    remaining -= juce::jmin (20, remaining);
    const int rowHeight = juce::jmin (46, remaining);
    const int rowTop = y0 + remaining - rowHeight;

    actionButton.setBounds (x0, rowTop, actionButton.isVisible() ? juce::jmin (W, 150) : 0, rowHeight);
}

void DetailPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Palette::white);
    g.fillRoundedRectangle (bounds, 14.0f);
    g.setColour (Palette::divider);
    g.drawRoundedRectangle (bounds, 14.0f, 1.0f);

    if (! hasItem)
    {
        g.setColour (Palette::textMuted);
        g.setFont (hubFont (17.0f));
        g.drawText (utf8 ("在左侧选择一个产品查看详情"), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const int x0 = 24, y0 = 18;
    const int W = juce::jmax (getWidth() - 48, 0);
    const int H = juce::jmax (getHeight() - 36, 0);
    // Example: height 636 gives H 600 and free 402. The blocks take 170, 16, 30, 6, 54, 10 and 24,
    // which is 310, leaving 92 spare.
    int free = H - juce::jmin (H, 198); // the lowest 198 pixels carry no text
    int y = y0;

    // Each block gets at most what is still free and is stacked below the previous one; once free
    // runs out, later blocks get height 0.
    auto take = [&free, &y] (int height)
    {
        const int h = juce::jmin (height, free);
        free -= h;
        const int top = y;
        y += h;
        return std::pair<int, int> { top, h };
    };

    const auto [pictureY, pictureH] = take (170);
    drawPicture (g, juce::Rectangle<int> (x0, pictureY, W, pictureH).toFloat(), item, item.name + utf8 (" 主图"), 15.0f);
    take (16);

    const auto [titleY, titleH] = take (30);
    g.setColour (Palette::textPrimary);
    g.setFont (hubFont (22.0f, true));
    // The title's width stops 110 pixels short of the right edge.
    g.drawText (item.name, x0, titleY, W - 110, titleH, juce::Justification::centredLeft, true);
    take (6);

    const auto [descY, descH] = take (54);
    g.setColour (Palette::textSecondary);
    g.setFont (hubFont (17.0f));
    // The description and version may wrap onto up to 3 lines before being squeezed.
    g.drawFittedText (item.desc + "   v" + item.version, x0, descY, W, descH, juce::Justification::centredLeft, 3);
    take (10);

    const auto [statusY, statusH] = take (24);
    juce::Colour colour;
    switch (state)
    {
    case ItemState::notInstalled:
        colour = Palette::textSecondary;
        break;
    case ItemState::upgradeAvailable:
        colour = Palette::accentDeep;
        break;
    case ItemState::installed:
        colour = Palette::success;
        break;
    }
    const auto status = stateText (state, item.version);
    g.setColour (colour);
    g.drawText (status, x0, statusY, W, statusH, juce::Justification::centredLeft, true);
}
