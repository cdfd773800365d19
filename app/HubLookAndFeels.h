#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The filled orange primary button ("登  录"). */
class MainButtonLnf : public juce::LookAndFeel_V4
{
public:
    ~MainButtonLnf() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isHighlighted,
                               bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};

/** Text-only buttons of the header and the remember toggle: no fill, no frame. */
class NoFrameLnf : public juce::LookAndFeel_V4
{
public:
    ~NoFrameLnf() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
};

/** The update button: a text button on a rounded fill of its own button colour,
    so its white text stands out on the light header. */
class UpdateButtonLnf : public NoFrameLnf
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isHighlighted,
                               bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
};

/** The sign-in fields: rounded cream fill, outline that turns orange with focus. */
class FieldLnf : public juce::LookAndFeel_V4
{
public:
    ~FieldLnf() override = default;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};
