#pragma once

#include "catalogue/Item.h"

#include <juce_graphics/juce_graphics.h>

/** The embedded picture of a product, looked up once per id and kept for the life of
    the process; a null image when there is none. Message thread only. */
juce::Image pictureFor (const juce::String& productId);

/** Draws the product's picture covering the area (centred, top-aligned), or a
    gradient placeholder with the caption when it has none. */
void drawPicture (juce::Graphics& g, juce::Rectangle<float> area, const Item& item, const juce::String& caption,
                  float captionHeight);
