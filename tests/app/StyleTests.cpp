// The hub's look: Chinese text drawn as glyphs, and the three look-and-feel faces.

#include "app/HubLookAndFeels.h"
#include "app/Palette.h"
#include "service/Text.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A label of the hub's kind, drawn into an image. */
juce::Image drawText (const juce::String& text, bool bold = false, float height = 40.0f)
{
    // Black text on a white background, centred in a 200 by 60 label, so any non-white pixel
    // counts as ink from the glyph.
    juce::Label label ({}, text);
    label.setFont (hubFont (height, bold));
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centred);
    label.setSize (200, 60);
    return render (label);
}

// Counts pixels differing by more than 10; b is read at a's coordinates, so it must be at least as
// large as a, and every call passes two 200 by 60 drawText images.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! closeTo (a.getPixelAt (x, y), b.getPixelAt (x, y), 10))
                ++n;
    return n;
}

/** A character no font on the machine has: whatever the font draws for it is the
    missing-glyph box (or nothing). */
const juce::String missingGlyph = juce::String::charToString ((juce::juce_wchar) 0x10fffd);
} // namespace

TEST (AppFonts, ChineseCharactersAreDrawnAsDistinctGlyphs)
{
    // Two different characters and the missing glyph, all drawn the same way for comparison.
    const auto ruan = drawText (utf8 ("软"));
    const auto guan = drawText (utf8 ("管"));
    const auto box = drawText (missingGlyph);
    saveArtifact (ruan, "font-ruan");

    const auto white = juce::Colours::white;
    // More than 150 ink pixels shows the glyph was actually drawn.
    EXPECT_GT (countInk (ruan, ruan.getBounds(), white), 150) << "the character drew nothing";
    EXPECT_GT (countInk (guan, guan.getBounds(), white), 150);
    // A font without these characters would draw the same box for both and for the missing glyph,
    // leaving few differing pixels.
    EXPECT_GT (differingPixels (ruan, guan), 150) << "two characters drew the same shape (a box?)";
    EXPECT_GT (differingPixels (ruan, box), 150);
    EXPECT_GT (differingPixels (guan, box), 150);
}

TEST (AppFonts, BoldAndLatinComeFromTheSameDefaultFont)
{
    const auto regular = drawText (utf8 ("登录 Tavik"));
    const auto bold = drawText (utf8 ("登录 Tavik"), true);
    const auto white = juce::Colours::white;

    // Bold text must lay down more than 15% more ink than regular text.
    EXPECT_GT (countInk (bold, bold.getBounds(), white), countInk (regular, regular.getBounds(), white) * 1.15)
        << "bold text is not heavier than regular";
    EXPECT_GT (hubFont (20.0f).getStringWidthFloat ("Plugin"), 30.0f);
    // Chinese and Latin share the em size: one Chinese character is about as wide as the height.
    EXPECT_NEAR (hubFont (20.0f).getStringWidthFloat (utf8 ("软")), 20.0f * 0.83f, 4.0f);
}

//==============================================================================
namespace
{
juce::Image drawButton (juce::LookAndFeel& lnf, juce::TextButton& button, bool over, bool down)
{
    // The look-and-feel is attached only while drawing and detached after, so the button never
    // keeps a pointer to the caller's object.
    button.setLookAndFeel (&lnf);
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (Palette::white);
    // Background first and text on top, as a TextButton paints itself, on a white base like the
    // label images.
    lnf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), over, down);
    lnf.drawButtonText (g, button, over, down);
    button.setLookAndFeel (nullptr);
    return image;
}
} // namespace

TEST (AppLookAndFeel, PrimaryButtonFaces)
{
    // 312 by 48 is the sign-in button's size in the window layout.
    MainButtonLnf lnf;
    juce::TextButton button;
    button.setSize (312, 48);

    const auto rest = drawButton (lnf, button, false, false);
    const auto over = drawButton (lnf, button, true, false);
    const auto down = drawButton (lnf, button, false, true);
    saveArtifact (rest, "button-rest");

    // At rest and hovered: a vertical gradient from accent to deep orange.
    for (auto* face : { &rest, &over })
    {
        // Rows 4 and 44 sit near the top and bottom of the 48-high face, where the gradient is
        // closest to its two end colours.
        EXPECT_TRUE (closeTo (face->getPixelAt (20, 4), Palette::accent, 12));
        EXPECT_TRUE (closeTo (face->getPixelAt (20, 44), Palette::accentDeep, 12));
    }
    // Pressed: flat, the accent darkened.
    const auto pressed = Palette::accent.darker (0.25f);
    EXPECT_TRUE (closeTo (down.getPixelAt (20, 4), pressed, 3));
    EXPECT_TRUE (closeTo (down.getPixelAt (20, 44), pressed, 3));

    // Only the face at rest has the faint orange outline on its straight top edge.
    EXPECT_FALSE (closeTo (rest.getPixelAt (150, 0), over.getPixelAt (150, 0), 4));
    EXPECT_FALSE (closeTo (rest.getPixelAt (150, 47), over.getPixelAt (150, 47), 4));
    // The font is 20 high and bold even though the height passed in is 10.
    EXPECT_EQ (lnf.getTextButtonFont (button, 10).getHeight(), 20.0f);
    EXPECT_TRUE (lnf.getTextButtonFont (button, 10).isBold());
}

TEST (AppLookAndFeel, TextOnlyButtonHasNoFrameAndDarkensOnHover)
{
    NoFrameLnf lnf;
    juce::TextButton button (utf8 ("动态"));
    button.setSize (70, 64);
    // Red and blue are given as the button and toggled-text colours only so that painting either
    // would show up in the counts with tolerance 60.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::blue);

    const auto rest = drawButton (lnf, button, false, false);
    const auto over = drawButton (lnf, button, true, false);
    button.setToggleState (true, juce::dontSendNotification);
    const auto toggled = drawButton (lnf, button, false, false);

    const auto everything = rest.getBounds();
    EXPECT_EQ (countPixels (rest, everything, juce::Colours::red, 60), 0) << "a button colour was painted";
    EXPECT_EQ (countPixels (rest, everything, juce::Colours::blue, 60), 0);
    EXPECT_EQ (countPixels (toggled, everything, juce::Colours::blue, 60), 0) << "toggled on changed the colour";

    // The darkest pixel of the text is the text colour: darker while hovered.
    auto darkest = [] (const juce::Image& image)
    {
        juce::Colour best = juce::Colours::white;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() < best.getPerceivedBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    };
    EXPECT_TRUE (closeTo (darkest (rest), Palette::textSecondary, 12)) << darkest (rest).toString();
    EXPECT_TRUE (closeTo (darkest (over), Palette::textSecondary.darker (0.35f), 12)) << darkest (over).toString();
    // Toggled on, the text still uses the off colour.
    EXPECT_TRUE (closeTo (darkest (toggled), Palette::textSecondary, 12));

    // Nothing at the corners and edges: no frame.
    EXPECT_EQ (countInk (rest, { 0, 0, 70, 4 }, Palette::white, 2), 0);
}

TEST (AppLookAndFeel, ZeroSizedButtonDrawsNothing)
{
    MainButtonLnf lnf;
    juce::TextButton button;
    // With a zero size, both the resting and the hovered-and-pressed backgrounds are drawn on a
    // transparent image, and not one pixel may change.
    button.setSize (0, 0);
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    lnf.drawButtonBackground (g, button, {}, false, false);
    lnf.drawButtonBackground (g, button, {}, true, true);
    EXPECT_EQ (countInk (image, image.getBounds(), juce::Colours::transparentBlack, 0), 0);
}

TEST (AppLookAndFeel, FieldOutlineFollowsFocus)
{
    FieldLnf lnf;
    juce::Component parent;
    parent.setSize (400, 100);
    juce::TextEditor field, other;
    parent.addAndMakeVisible (field);
    parent.addAndMakeVisible (other);
    // The field is 312 by 46, the same size as the image the outline is drawn into.
    field.setBounds (10, 10, 312, 46);
    other.setBounds (10, 60, 100, 30);

    // Each call fills and outlines a fresh image, so it shows the field's focus state at the
    // moment of the call.
    auto outline = [&]
    {
        juce::Image image (juce::Image::ARGB, 312, 46, true);
        juce::Graphics g (image);
        g.fillAll (Palette::white);
        lnf.fillTextEditorBackground (g, 312, 46, field);
        lnf.drawTextEditorOutline (g, 312, 46, field);
        return image;
    };

    const auto unfocused = outline();
    // (156, 0) is the middle of the top edge, where the outline is; (156, 23) is the middle of the
    // field, where the fill is.
    EXPECT_TRUE (closeTo (unfocused.getPixelAt (156, 0), Palette::border, 4));
    EXPECT_TRUE (closeTo (unfocused.getPixelAt (156, 23), Palette::fieldFill, 2));

    // Focus needs a window of its own under the test display.
    parent.addToDesktop (0);
    parent.setVisible (true);
    field.grabKeyboardFocus();
    // In a headless run the field cannot take focus, so the rest of the test is skipped.
    if (! field.hasKeyboardFocus (true))
        GTEST_SKIP() << "no keyboard focus without a display";

    const auto focused = outline();
    EXPECT_TRUE (closeTo (focused.getPixelAt (156, 0), Palette::accent, 40));
    // The 12 by 3 strip at the top centre must hold more accent pixels with focus than without.
    EXPECT_GT (countPixels (focused, { 150, 0, 12, 3 }, Palette::accent, 60),
               countPixels (unfocused, { 150, 0, 12, 3 }, Palette::accent, 60));

    // Moving focus to the other editor returns the outline to the border colour.
    other.grabKeyboardFocus();
    EXPECT_TRUE (closeTo (outline().getPixelAt (156, 0), Palette::border, 4));
    // Taken off the desktop before the parent goes out of scope.
    parent.removeFromDesktop();
}

TEST (AppLookAndFeel, UpdateButtonIsWhiteTextOnDeepOrange)
{
    UpdateButtonLnf lnf;
    juce::TextButton button (utf8 ("更新到 0.4.0"));
    button.setSize (170, 40);
    button.setColour (juce::TextButton::buttonColourId, Palette::accentDeep);
    button.setColour (juce::TextButton::textColourOffId, Palette::white);

    const auto rest = drawButton (lnf, button, false, false);
    const auto over = drawButton (lnf, button, true, false);
    saveArtifact (rest, "update-button");

    // (8, 20) is inside the face near its left end, clear of the text.
    EXPECT_TRUE (closeTo (rest.getPixelAt (8, 20), Palette::accentDeep, 2));
    EXPECT_GT (countPixels (rest, { 20, 8, 130, 24 }, Palette::white, 10), 30) << "white text";
    // The corner pixel stays white because the face's corners are rounded.
    EXPECT_TRUE (closeTo (rest.getPixelAt (0, 0), Palette::white, 2)) << "rounded corners";
    // Hovering darkens the face.
    EXPECT_LT (over.getPixelAt (8, 20).getPerceivedBrightness(), rest.getPixelAt (8, 20).getPerceivedBrightness());
}
