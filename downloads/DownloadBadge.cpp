/*
 * Shows the header's download summary: the active count on the left, the mean percentage on the
 * right, and a bar below filled to that progress. The owner pushes both values through setValues,
 * which repaints only when one of them changes. A click that is not a drag calls onClick.
 */
#include "downloads/DownloadBadge.h"

#include "app/Palette.h"
#include "service/Text.h"

void DownloadBadge::setValues (int activeCount, double overallProgress)
{
    // An exact comparison is enough here, because an unchanged value from the owner means there is
    // nothing to redraw.
    if (active == activeCount && progress == overallProgress)
        return;
    active = activeCount;
    progress = overallProgress;
    repaint();
}

void DownloadBadge::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void DownloadBadge::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The text line is 16 pixels tall, or the whole height when that is smaller. The bar takes the
    // rest, less 3 pixels above and 3 below.
    const int t = juce::jmin (h, 16);

    g.setFont (hubFont (15.0f));
    g.setColour (Palette::textSecondary);
    g.drawText (active <= 0 ? utf8 ("无下载任务") : utf8 ("下载中 ") + juce::String (active) + utf8 (" 个"), 0, 0, w / 2, t,
                juce::Justification::centredLeft, true);

    g.setColour (Palette::accentDeep);
    // A negative progress shows a dash and leaves the bar unfilled. Progress 0.57 shows "57%" and
    // fills 57% of the width.
    g.drawText (progress < 0.0 ? utf8 ("—") : juce::String ((int) (progress * 100.0)) + "%", w / 2, 0, w - w / 2, t,
                juce::Justification::centredRight, true);

    const juce::Rectangle<float> bar (0.0f, (float) t + 3.0f, (float) w, (float) juce::jmax (h - t - 6, 0));
    g.setColour (Palette::fieldFill);
    g.fillRoundedRectangle (bar, 4.0f);
    g.setColour (Palette::border);
    g.drawRoundedRectangle (bar, 4.0f, 1.0f);
    if (progress >= 0.0)
    {
        g.setColour (Palette::accent);
        g.fillRoundedRectangle (bar.withWidth (juce::jmax ((float) (progress * w), 0.0f)), 4.0f);
    }
}
