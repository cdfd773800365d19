/*
 * Paints the hub's buttons and sign-in fields as look-and-feel overrides: an orange gradient
 * button, frameless text buttons, a filled update button and rounded text fields. A half-pixel
 * inset keeps strokes sharp, and a shared helper draws button text on one centred line.
 */
#include "app/HubLookAndFeels.h"

#include "app/Palette.h"

namespace
{
/** Local bounds on the pixel grid's centres, never negative. */
juce::Rectangle<float> insetHalfPixel (int width, int height)
{
    // The half-pixel inset puts a 1-pixel stroke on pixel centres. For example, a 100×40 button
    // gives (0.5, 0.5, 99, 39), while a 0×0 one gives a width and height of 0 rather than -1.
    return { 0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f) };
}

void drawSingleLineCentred (juce::Graphics& g, juce::TextButton& button, juce::Colour colour, const juce::Font& font)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
} // namespace

void MainButtonLnf::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isHighlighted,
                                          bool isDown)
{
    const auto r = insetHalfPixel (button.getWidth(), button.getHeight());
    juce::ColourGradient gradient (Palette::accent, r.getCentreX(), r.getY(), Palette::accentDeep, r.getCentreX(), r.getBottom(),
                                   false);

    // Pressed shows a flat, darker fill with no gradient. Hovered shows the gradient without the
    // outline. Idle shows the gradient with its outline.
    if (isDown)
    {
        g.setColour (Palette::accent.darker (0.25f));
        g.fillRoundedRectangle (r, 10.0f);
    }
    else if (isHighlighted)
    {
        g.setGradientFill (gradient);
        g.setOpacity (1.0f); // the stops are opaque: 1.08 times opaque stays opaque
        g.fillRoundedRectangle (r, 10.0f);
    }
    else
    {
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (r, 10.0f);
        g.setColour (Palette::accentOutline);
        g.drawRoundedRectangle (r, 10.0f, 1.0f);
    }
}

juce::Font MainButtonLnf::getTextButtonFont (juce::TextButton&, int)
{
    return hubFont (20.0f, true);
}

juce::Font NoFrameLnf::getTextButtonFont (juce::TextButton&, int)
{
    return hubFont (16.0f);
}

void NoFrameLnf::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    // The colour is looked up on the button itself, without falling back to its parents. Hovering
    // or pressing darkens it by 0.35.
    auto colour = button.findColour (juce::TextButton::textColourOffId, false);
    if (isHighlighted || isDown)
        colour = colour.darker (0.35f);

    drawSingleLineCentred (g, button, colour, getTextButtonFont (button, button.getHeight()));
}

void UpdateButtonLnf::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                            bool isHighlighted, bool isDown)
{
    auto colour = backgroundColour;
    // Pressing darkens the fill by 0.25 and hovering by 0.1. The idle fill is the button's own
    // background colour.
    if (isHighlighted || isDown)
        colour = colour.darker (isDown ? 0.25f : 0.1f);

    g.setColour (colour);
    g.fillRoundedRectangle (insetHalfPixel (button.getWidth(), button.getHeight()), 10.0f);
}

void UpdateButtonLnf::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // White on orange stays white while hovered: the fill darkens instead.
    drawSingleLineCentred (g, button, button.findColour (juce::TextButton::textColourOffId, false), hubFont (16.0f, true));
}

void FieldLnf::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (Palette::fieldFill);
    // The fill covers the full bounds, while the outline is drawn on the half-pixel inset over it.
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), 10.0f);
}

void FieldLnf::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Focus held by a child of the editor also counts. A focused outline is accent-coloured and
    // 1.4 px wide instead of 1 px.
    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (focused ? Palette::accent : Palette::border);
    g.drawRoundedRectangle (insetHalfPixel (width, height), 10.0f, focused ? 1.4f : 1.0f);
}
