/*
 * Helpers for window tests: a hand-run message loop, sign-in through the real fields, rendering,
 * pixel counting and synthetic mouse events. Waiting steps the framework's dispatch loop in short
 * slices, so timers and posted callbacks run on the test's own thread. signIn waits through
 * pumpUntil, and countInk subtracts a countPixels result, which uses closeTo, over images such as
 * render makes. Mouse events are built by hand and handed straight to a component's handlers.
 */
#include "support/GuiTestSupport.h"

#include "app/HubWindow.h"

namespace juce
{
// The framework's own step of its message loop (what runDispatchLoopUntil runs),
// so the program itself is built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Runs at least one dispatch step even for 0 ms; with nothing pending it sleeps 1 ms instead of
// spinning.
void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
} // namespace

// The condition is checked before any pumping, so one already true returns at once; the deadline
// is checked only between 5 ms slices, so a wait can overrun it by about one slice.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        runMessageLoopFor (5);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    runMessageLoopFor (milliseconds);
}

//==============================================================================
bool signIn (HubWindow& hub, const juce::String& account, const juce::String& password)
{
    hub.accountEditor.setText (account, false);
    hub.passwordEditor.setText (password, false);
    hub.attemptSignIn();
    // Success needs the attempt to be over and the list to be shown, so a refused sign-in waits
    // out the full 15 s and returns false.
    return pumpUntil ([&] { return ! hub.isSigningIn() && hub.listViewport.isVisible(); }, 15000);
}

juce::Image render (juce::Component& component)
{
    // At least 1 x 1, so a component not yet sized still gives an image to draw into.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

void saveArtifact (const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File (TAVIKHUB_TEST_ARTIFACTS);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
{
    // Alpha is compared too, so a half-transparent pixel does not match an opaque colour.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int n = 0;
    // Clipped to the image, so an area running off the edge counts only pixels that exist.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (closeTo (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance)
{
    // Pixels in the clipped area minus those matching the background; a 10 x 10 area with 70
    // background pixels gives 30.
    return area.getIntersection (image.getBounds()).getWidth() * area.getIntersection (image.getBounds()).getHeight() -
           countPixels (image, area, background, tolerance);
}

namespace
{
void sendMouse (juce::Component& component, juce::Point<int> down, juce::Point<int> up, bool rightButton, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto mods = rightButton ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)
                                  : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::getCurrentTime();

    // Both events share one time and a click count of 1; the release carries the press point as
    // its mouse-down position, so a handler can measure the drag.
    juce::MouseEvent press (source, down.toFloat(), mods, 1.0f, 0, 0, 0, 0, &component, &component, now, down.toFloat(), now, 1,
                            false);
    component.mouseDown (press);
    juce::MouseEvent release (source, up.toFloat(), mods, 1.0f, 0, 0, 0, 0, &component, &component, now, down.toFloat(), now, 1,
                              dragged);
    component.mouseUp (release);
}
} // namespace

void clickAt (juce::Component& component, juce::Point<int> position, bool rightButton)
{
    sendMouse (component, position, position, rightButton, false);
}

void dragFromTo (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
{
    sendMouse (component, from, to, false, true);
}
