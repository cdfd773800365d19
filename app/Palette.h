#pragma once

#include <juce_graphics/juce_graphics.h>

/** The hub's named colours. Its own drawing uses nothing else. */
struct Palette
{
    static inline const juce::Colour windowBackground { 0xfff5f2ea };
    static inline const juce::Colour accent { 0xfff08a1d };
    static inline const juce::Colour accentDeep { 0xffc96f0a };
    static inline const juce::Colour accentOutline { 0x30ff8a1e };
    static inline const juce::Colour textPrimary { 0xff2b2b26 };
    static inline const juce::Colour textSecondary { 0xff8a8578 };
    static inline const juce::Colour textMuted { 0xffb5b0a2 };
    static inline const juce::Colour border { 0xffd8d2c2 };
    static inline const juce::Colour divider { 0xffe7e2d6 };
    static inline const juce::Colour fieldFill { 0xfffaf8f2 };
    static inline const juce::Colour white { 0xffffffff };
    static inline const juce::Colour selectionFill { 0xfffff3e2 };
    static inline const juce::Colour placeholderFill { 0xffefe9db };
    static inline const juce::Colour error { 0xffd9534f };
    static inline const juce::Colour success { 0xff2e9e5b };
    static inline const juce::Colour tagRed { 0xffe02020 };
    static inline const juce::Colour newsPromo { 0xffe05656 };
    static inline const juce::Colour newsUpdate { 0xff3f7fb9 };
};

/** The one font of the hub: the default sans-serif face at the given height. */
inline juce::Font hubFont (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

/** The frame of a pop-up under the header: a white card with a 12-pixel corner, a
    1-pixel border and its bold title, left-aligned in the given band. */
inline void drawPopUpFrame (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                            juce::Rectangle<int> titleBand)
{
    g.setColour (Palette::white);
    g.fillRoundedRectangle (bounds.toFloat(), 12.0f);
    g.setColour (Palette::border);
    g.drawRoundedRectangle (bounds.toFloat(), 12.0f, 1.0f);

    g.setColour (Palette::textPrimary);
    g.setFont (hubFont (18.0f, true));
    g.drawText (title, titleBand, juce::Justification::centredLeft, true);
}
