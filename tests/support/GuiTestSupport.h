#pragma once

#include "support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HubWindow;

/** Runs the message loop until the condition holds; false when the time ran out. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 15000);

/** Runs the message loop for a while. */
void pumpFor (int milliseconds);

/** Fills the sign-in fields, starts the attempt and waits for its outcome. */
bool signIn (HubWindow& hub, const juce::String& account = TestAccounts::account,
             const juce::String& password = TestAccounts::password);

/** The component drawn into an image at its own size. */
juce::Image render (juce::Component& component);

/** Keeps a picture for a person to look at (build/test-artifacts/NAME.png). */
void saveArtifact (const juce::Image& image, const juce::String& name);

/** Whether two colours are the same within a tolerance per channel. */
bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 3);

/** How many pixels of an area are close to a colour. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3);

/** How many pixels of an area differ from a background colour. */
int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 40);

/** A mouse click (press and release at one place) on a component, with a button. */
void clickAt (juce::Component& component, juce::Point<int> position, bool rightButton = false);

/** Press at one place, release at another. */
void dragFromTo (juce::Component& component, juce::Point<int> from, juce::Point<int> to);
