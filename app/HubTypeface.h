#pragma once

#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A typeface made of a chain of font faces: each character comes from the first
    face that has it. The framework's own typefaces on Linux neither read font
    collections nor fall back per glyph, so Chinese would otherwise draw as boxes.
*/
class HubTypeface : public juce::CustomTypeface
{
public:
    HubTypeface (const std::vector<Platform::FontFace>& faces, bool bold);
    ~HubTypeface() override;

    /** True when at least one face could be opened. */
    bool isUsable() const noexcept;

    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    struct Face;
    std::vector<std::unique_ptr<Face>> faces;
    float primaryScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubTypeface)
};

/**
    The default look of the process: it hands out the hub's typefaces for the
    default sans-serif font. It must be the default look-and-feel, because fonts are
    resolved only through that one. Create it before any text is measured.
*/
class HubDefaultLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Becomes the default look-and-feel of the process while it exists. */
    HubDefaultLookAndFeel();
    ~HubDefaultLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    juce::Typeface::Ptr regular, bold;
    juce::WeakReference<juce::LookAndFeel> previousDefault;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubDefaultLookAndFeel)
};
