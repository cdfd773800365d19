/*
 * Draws the detail panel's action button in one of two modes, chosen by progress. A negative
 * progress shows a face whose text and colours follow look; any other value shows a progress bar
 * with its percentage. The owner sets look and progress from outside, and mouseUp passes clicks on
 * only in face mode.
 */
#include "catalogue/RowButton.h"

#include "app/Palette.h"
#include "service/Text.h"

juce::String RowButton::faceText (ItemState state)
{
    switch (state)
    {
    case ItemState::upgradeAvailable:
        return utf8 ("升 级");
    case ItemState::installed:
        return utf8 ("已安装");
    case ItemState::notInstalled:
        break;
    }
    return utf8 ("安 装");
}

void RowButton::mouseUp (const juce::MouseEvent& e)
{
    // While a bar shows (progress of 0 or more), clicks are dropped, so no second action can start
    // during a download.
    if (e.mouseWasDraggedSinceMouseDown() || progress >= 0.0)
        return;

    // isPopupMenu also covers the platform's popup-menu gesture, such as ctrl-click on macOS.
    if (e.mods.isRightButtonDown() || e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick();
    }
    else if (onClick)
    {
        onClick();
    }
}

void RowButton::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat();
    // The half-pixel inset keeps the 1-pixel outline on whole pixels inside the bounds.
    r = { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f) };

    if (progress >= 0.0)
    {
        g.setColour (Palette::fieldFill);
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (Palette::border);
        g.drawRoundedRectangle (r, 9.0f, 1.0f);

        const juce::Rectangle<float> track (r.getX() + 8.0f, r.getCentreY() - 3.0f, juce::jmax (r.getWidth() - 16.0f, 0.0f),
                                            6.0f);
        // The track is filled in the border colour set just before.
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (Palette::accent);
        // For example, progress 0.426 fills 42.6% of the track, and the label truncates to "42%".
        g.fillRoundedRectangle (track.withWidth (juce::jmax (0.0f, track.getWidth() * (float) progress)), 3.0f);

        g.setColour (Palette::textPrimary);
        g.setFont (hubFont (17.0f, true));
        g.drawText (juce::String ((int) (progress * 100.0)) + "%", r, juce::Justification::centred, true);
        return;
    }

    // Only installed gets the quiet look; notInstalled and upgradeAvailable both use the accent
    // fill.
    const bool installed = look == ItemState::installed;
    g.setColour (installed ? Palette::fieldFill : Palette::accent);
    g.fillRoundedRectangle (r, 9.0f);
    g.setColour (installed ? Palette::border : Palette::accentOutline);
    g.drawRoundedRectangle (r, 9.0f, 1.0f);

    g.setColour (installed ? Palette::success : juce::Colour (0xff161006));
    g.setFont (hubFont (18.0f, true));
    g.drawText (faceText (look), r, juce::Justification::centred, true);
}
