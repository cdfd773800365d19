/*
 * Lays out catalogue rows top to bottom as one tall component. Each row is headerRowHeight or
 * productRowHeight high, so a row's top is the sum of the heights before it, and contentHeight,
 * rowAt and paint each recompute this by walking the rows from the start. setRows swaps in a new
 * list and resizes the page to fit it. mouseUp turns a click into selectedIndex and reports it
 * through onRowSelected. paint hands each row that meets the clip to paintRow, which draws either
 * a section title or a product card.
 */
#include "catalogue/ItemsPage.h"

#include "app/Palette.h"
#include "catalogue/ProductPictures.h"

ItemsPage::ItemsPage()
{
    // The page never takes keyboard focus, and mouse clicks still reach mouseUp.
    setWantsKeyboardFocus (false);
}

ItemsPage::~ItemsPage() = default;

int ItemsPage::contentHeight() const
{
    int total = 0;
    for (auto& row : rows)
        total += heightOf (row);
    return total;
}

juce::String ItemsPage::setRows (std::vector<Item> newRows)
{
    juce::String selectedId;
    // The id is read before the rows are swapped, because afterwards the same index may point at
    // another product.
    if (selectedIndex >= 0 && selectedIndex < (int) rows.size())
        selectedId = rows[(size_t) selectedIndex].id;

    rows = std::move (newRows);

    // Inside a viewport the page takes the viewport's visible width, so that no row is wider than
    // what can be seen.
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        setBounds (0, 0, viewport->getMaximumVisibleWidth(), contentHeight());
    else
        setSize (getWidth(), contentHeight());
    repaint();

    return selectedId;
}

int ItemsPage::rowAt (int y) const
{
    int top = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int h = heightOf (rows[i]);
        // With a header followed by two products, y from 0 to 35 is row 0, 36 to 99 is row 1, and
        // 100 to 163 is row 2. A y above 0 or past the last row gives -1.
        if (top <= y && y < top + h)
            return (int) i;
        top += h;
    }
    return -1;
}

void ItemsPage::mouseUp (const juce::MouseEvent& e)
{
    // A drag, such as a scroll gesture, is not taken as a click.
    if (e.mouseWasDraggedSinceMouseDown() || rows.empty())
        return;

    const int index = rowAt (e.getPosition().y);
    // Header rows cannot be selected, so a click on one keeps the current selection.
    if (index < 0 || rows[(size_t) index].isHeader)
        return;

    selectedIndex = index;
    repaint();
    if (onRowSelected)
        onRowSelected (index);
}

void ItemsPage::paint (juce::Graphics& g)
{
    // Only the rows that meet the area being repainted are drawn, so a scroll step
    // costs the same for a short list and a long one.
    const auto clip = g.getClipBounds();
    const int width = getWidth(), height = getHeight();

    int top = 0;
    for (size_t i = 0; i < rows.size() && top < clip.getBottom(); ++i)
    {
        // The last rows get what is left of the page, if less than their height.
        const int h = juce::jmin (heightOf (rows[i]), height - top);
        // Rows wholly above the clip are not drawn, but their height still adds to top, so the
        // rows below keep their positions.
        if (top + h > clip.getY())
            paintRow (g, i, { 0, top, width, h });
        top += h;
    }
}

void ItemsPage::paintRow (juce::Graphics& g, size_t i, juce::Rectangle<int> r) const
{
    const auto& row = rows[i];
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    if (row.isHeader)
    {
        g.setColour (Palette::textSecondary);
        g.setFont (hubFont (16.0f, true));
        g.drawText (row.name, x + 6, y, juce::jmax (w - 12, 0), h, juce::Justification::centredLeft, true);
        return;
    }

    const bool selected = (int) i == selectedIndex;
    // The card is inset 5 pixels at the top and bottom, so a 64-pixel row gives a 54-pixel card.
    // The jmax calls keep every size non-negative on a tiny area.
    const juce::Rectangle<float> card ((float) x, (float) y + 5.0f, (float) juce::jmax (w, 0), (float) juce::jmax (h - 10, 0));
    const int c = (int) card.getHeight();

    // Unselected cards alternate their fill by row index, and header rows count in that index.
    g.setColour (selected ? Palette::selectionFill : (i % 2 == 1 ? Palette::white : Palette::fieldFill));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (selected ? Palette::accent : Palette::divider);
    g.drawRoundedRectangle (card, 10.0f, selected ? 1.4f : 1.0f);

    if (selected)
    {
        g.setColour (Palette::accent);
        g.fillRoundedRectangle ((float) x, (float) y + 5.0f, (float) juce::jmin (w, 4), (float) c, 2.0f);
    }

    const int inner = juce::jmax (w - 28, 0);
    // The picture is at most 44 pixels wide and 3 pixels shorter than the card, which is 51 pixels
    // for a full row.
    const int t = juce::jmin (44, inner);
    const int p = juce::jmax (c - 3, 0);
    drawPicture (g, juce::Rectangle<int> (x + 14, y + 8, t, p).toFloat(), row, {}, 15.0f);

    // The gap and the text column shrink on narrow pages so that no size goes negative. For
    // example, a width of 300 gives inner 272, a 44-pixel picture, a 12-pixel gap and a 216-pixel
    // column starting at x plus 70.
    const int gap = juce::jmin (12, inner - t);
    const int columnX = x + 14 + t + gap;
    const int columnW = inner - t - gap;

    // The title takes up to 26 pixels of the picture's height, and the description line up to 20
    // pixels of what is left.
    const int titleH = juce::jmin (26, p);
    g.setColour (Palette::textPrimary);
    g.setFont (hubFont (18.0f, true));
    g.drawText (row.name, columnX, y + 8, columnW, titleH, juce::Justification::centredLeft, true);

    g.setColour (Palette::textSecondary);
    g.setFont (hubFont (15.0f));
    g.drawText (row.desc + "   v" + row.version, columnX, y + 8 + titleH, columnW, juce::jmin (20, p - titleH),
                juce::Justification::centredLeft, true);
}
