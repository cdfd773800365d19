/*
 * Draws the news cards and the refresh footer, and maps clicks to card actions. NewsPage lays out
 * one bandHeight slice per item in paint, and mouseUp uses the same slicing to find the clicked
 * card and hand its action to onOpen. NewsPop frames the page in a viewport and keeps the page's
 * width matched to the viewport's visible width whenever it is resized.
 */
#include "news/NewsPage.h"

#include "app/Palette.h"
#include "service/Text.h"

NewsPage::NewsPage() = default;
NewsPage::~NewsPage() = default;

void NewsPage::mouseUp (const juce::MouseEvent& e)
{
    // Integer division truncates toward zero, so without this check a click just above the page (y
    // = -10) would give index 0 and open the first card.
    if (e.getPosition().y < 0)
        return;

    // The index uses the same slicing as paint: with 86-pixel bands, y = 200 gives 200 / 86 = 2,
    // the third card. Clicks on the footer give an index past the end and are ignored.
    const int index = e.getPosition().y / bandHeight;
    if (index < (int) items.size() && onOpen)
        onOpen (items[(size_t) index].action);
}

void NewsPage::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    if (! items.empty())
    {
        // Column layout for a 400-pixel page: badge column A = 70, text width T = 400 - 70 - 28 =
        // 302, action column L = 80. Each value is clamped so a narrow page never gets negative
        // widths.
        const int A = juce::jmin (W, 70);
        const int T = juce::jmax (W - A - 28, 0);
        const int L = juce::jmin (W - A, 80);

        auto remaining = getLocalBounds();
        for (auto& item : items)
        {
            const auto band = remaining.removeFromTop (bandHeight);
            const int t = band.getY();
            const int b = band.getHeight();
            // For an 86-pixel band: card height c = 74 (6 pixels of margin above and below), text
            // height e = 54, title height h = 24. The body then takes the remaining 30 pixels, and
            // the NEW tag is N = 58 wide.
            const int c = juce::jmax (b - 12, 0);
            const int e = juce::jmax (c - 20, 0);
            const int h = juce::jmin (e, 24);
            const int N = juce::jmin (T, 58);

            const juce::Rectangle<float> card (0.0f, (float) t + 6.0f, (float) W, (float) c);
            g.setGradientFill (juce::ColourGradient (Palette::fieldFill, 0.0f, (float) t + 6.0f, Palette::white, (float) W,
                                                     (float) (t + 6 + c), false));
            g.fillRoundedRectangle (card, 12.0f);
            g.setColour (Palette::border);
            g.drawRoundedRectangle (card, 12.0f, 1.0f);

            const bool promo = item.type == "promo";
            const bool update = item.type == "update";
            const juce::Rectangle<int> badge (12, t + 26, juce::jmax (A - 24, 0), juce::jmax (c - 40, 0));
            g.setColour (promo ? Palette::newsPromo : update ? Palette::newsUpdate : Palette::accent);
            g.fillRoundedRectangle (badge.toFloat(), 10.0f);
            g.setColour (Palette::white);
            g.setFont (hubFont (21.0f, true));
            g.drawText (utf8 (promo ? "惠" : update ? "更" : "新"), badge, juce::Justification::centred, true);

            const bool tagged = item.type == "new";
            if (tagged)
            {
                // The tag sits at the right end of the title row. With the numbers above it starts
                // at x = 70 + 14 + 302 - 58 + 2 = 330 and is 54 pixels wide, which is why a tagged
                // title is only T - N wide.
                const juce::Rectangle<int> tag (A + 14 + T - N + 2, t + 18, juce::jmax (N - 4, 0),
                                                juce::jmax (juce::jmin (h, 22) - 4, 0));
                g.setColour (Palette::tagRed);
                g.fillRoundedRectangle (tag.toFloat(), 10.0f);
                g.setColour (Palette::white);
                g.setFont (hubFont (13.0f, true));
                g.drawText ("NEW", tag, juce::Justification::centred, true);
            }

            g.setColour (Palette::textPrimary);
            g.setFont (hubFont (20.0f, true));
            g.drawText (item.title, A + 14, t + 16, tagged ? T - N : T, h, juce::Justification::centredLeft, true);

            g.setColour (Palette::textSecondary);
            g.setFont (hubFont (17.0f));
            g.drawText (item.body, A + 14, t + 16 + h, T, e - h, juce::Justification::centredLeft, true);

            g.setColour (Palette::accentDeep);
            g.drawText (utf8 ("查看 →"), W - L, t + 6, L, c, juce::Justification::centred, true);
        }
    }

    // The footer takes the bottom 20 pixels. contentHeight adds footerSpace (26 pixels) below the
    // last band, which leaves a small gap above the footer.
    const int footerH = juce::jmin (H, 20);
    g.setColour (Palette::textMuted);
    g.setFont (hubFont (15.0f));
    g.drawText (utf8 ("每 5 分钟自动刷新 · 更新于 ") + updatedAt, 0, H - footerH, W, footerH, juce::Justification::centredRight,
                true);
}

NewsPop::NewsPop (NewsPage& page)
{
    viewport.setViewedComponent (&page, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

NewsPop::~NewsPop() = default;

void NewsPop::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    drawPopUpFrame (g, getLocalBounds(), utf8 ("动态 · 新闻与优惠"),
                    { 16, 4, juce::jmax (W - 32, 0), juce::jmax (juce::jmin (H, 34) - 8, 0) });
}

void NewsPop::resized()
{
    // The viewport leaves a 40-pixel strip at the top for the frame's title and 46 pixels at the
    // bottom, with 12-pixel side margins.
    viewport.setBounds (12, 40, juce::jmax (getWidth() - 24, 0), juce::jmax (getHeight() - 86, 0));

    // The page follows the viewport's width, also when the pop-up is placed after the
    // news arrived (the first fetch lands before the signed-in layout runs).
    if (auto* page = viewport.getViewedComponent())
        page->setSize (juce::jmax (200, viewport.getMaximumVisibleWidth()), page->getHeight());
}
