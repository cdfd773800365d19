// The product list: geometry, hit-testing, painting and the product pictures.

#include "app/HubWindow.h"
#include "app/Palette.h"
#include "catalogue/ItemsPage.h"
#include "catalogue/ProductPictures.h"
#include "service/Text.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
Item product (const juce::String& id, const juce::String& name = "name")
{
    Item i;
    i.id = id;
    i.name = name;
    i.desc = "desc";
    i.version = "1.0";
    return i;
}

/** header, A, B, header, C */
std::vector<Item> fiveRows()
{
    return { Item::header (utf8 ("大件软件")), product ("unknown-a"), product ("unknown-b"), Item::header (utf8 ("音频插件")),
             product ("unknown-c") };
}
} // namespace

TEST (CatalogueItemsPage, ContentHeightAndHitTesting)
{
    ItemsPage page;
    EXPECT_EQ (page.contentHeight(), 0);

    page.rows = { Item::header ("S"), product ("a"), product ("b"), product ("c"),
                  Item::header ("P"), product ("d"), product ("e") };
    EXPECT_EQ (page.contentHeight(), 392);

    struct Case
    {
        int y, row;
    };
    for (auto c : { Case { 0, 0 }, Case { 35, 0 }, Case { 36, 1 }, Case { 99, 1 }, Case { 100, 2 }, Case { 227, 3 },
                    Case { 228, 4 }, Case { 264, 5 }, Case { 391, 6 }, Case { 392, -1 }, Case { -1, -1 } })
        EXPECT_EQ (page.rowAt (c.y), c.row) << "y " << c.y;
}

TEST (CatalogueItemsPage, ClicksSelectProductsButNotHeadersOrDrags)
{
    ItemsPage page;
    page.rows = fiveRows();
    page.setSize (400, page.contentHeight());
    std::vector<int> selected;
    page.onRowSelected = [&] (int i) { selected.push_back (i); };

    clickAt (page, { 100, 10 });  // header
    clickAt (page, { 100, 500 }); // below the last row
    EXPECT_TRUE (selected.empty());
    EXPECT_EQ (page.selectedIndex, -1);

    dragFromTo (page, { 100, 50 }, { 100, 52 });
    EXPECT_EQ (page.selectedIndex, -1) << "a drag is no click";

    clickAt (page, { 100, 50 }, true); // any button
    clickAt (page, { 100, 50 });       // again: the same steps run again
    clickAt (page, { 100, 200 + 30 });
    EXPECT_EQ (selected, (std::vector<int> { 1, 1, 4 }));
    EXPECT_EQ (page.selectedIndex, 4);
}

TEST (CatalogueItemsPage, FillsAlternateByAbsoluteIndexAndTheSelectionIsMarked)
{
    ItemsPage page;
    page.rows = fiveRows();
    page.setSize (400, page.contentHeight());
    page.selectedIndex = -1;

    auto image = render (page);
    saveArtifact (image, "items-page");
    // Rows start at 0, 36, 100, 164 and 200; each card is sampled near its right end,
    // clear of the texts.
    EXPECT_TRUE (closeTo (image.getPixelAt (390, 36 + 12), Palette::white, 1));
    EXPECT_TRUE (closeTo (image.getPixelAt (390, 100 + 12), Palette::fieldFill, 1));
    EXPECT_TRUE (closeTo (image.getPixelAt (390, 200 + 12), Palette::fieldFill, 1));

    // Outline of an unselected card: divider colour on its straight top edge (y + 5).
    EXPECT_TRUE (closeTo (image.getPixelAt (200, 36 + 5), Palette::divider, 30));

    page.selectedIndex = 2;
    image = render (page);
    saveArtifact (image, "items-page-selected");
    EXPECT_TRUE (closeTo (image.getPixelAt (390, 100 + 12), Palette::selectionFill, 1));
    EXPECT_TRUE (closeTo (image.getPixelAt (1, 100 + 30), Palette::accent, 40)) << "the orange bar on the left edge";
    EXPECT_GT (countPixels (image, { 100, 100 + 4, 200, 3 }, Palette::accent, 60), 150) << "the orange outline";
    EXPECT_TRUE (closeTo (image.getPixelAt (390, 36 + 12), Palette::white, 1)) << "other rows keep their fill";
}

TEST (CatalogueItemsPage, RowsShowTitleAndSubtitleInChinese)
{
    ItemsPage page;
    page.rows = { Item::header (utf8 ("音频插件")), product ("velvet-reverb", utf8 ("丝绒混响")) };
    page.setSize (400, page.contentHeight());
    const auto image = render (page);

    // Header text in the first row, title and subtitle ink in the product row's text column.
    EXPECT_GT (countInk (image, { 6, 0, 100, 36 }, juce::Colours::transparentBlack, 10), 20);
    EXPECT_GT (countPixels (image, { 70, 36 + 8, 200, 26 }, Palette::textPrimary, 40), 20);
    EXPECT_GT (countPixels (image, { 70, 36 + 34, 200, 20 }, Palette::textSecondary, 40), 10);
    EXPECT_EQ (countPixels (image, { 0, 0, 400, 36 }, Palette::white, 0), 0) << "header rows have no card";
}

TEST (CatalogueItemsPage, AScrolledLongListDrawsEveryRowItShowsAndHitsExactly)
{
    // Two sections, the second one long: the rows a viewport shows are drawn with the
    // fill of their absolute index, whatever part of the list is scrolled into view.
    std::vector<Item> rows { Item::header ("S"), product ("s1"), product ("s2"), product ("s3"), Item::header ("P") };
    for (int i = 0; i < 3000; ++i)
        rows.push_back (product ("p" + juce::String (i)));

    ItemsPage page;
    page.rows = rows;
    page.selectedIndex = 2003;
    juce::Viewport viewport;
    viewport.setScrollBarsShown (false, false);
    viewport.setViewedComponent (&page, false);
    viewport.setSize (400, 660);
    page.setBounds (0, 0, 400, page.contentHeight());

    std::vector<int> tops { 0 };
    for (auto& row : rows)
        tops.push_back (tops.back() + (row.isHeader ? ItemsPage::headerRowHeight : ItemsPage::productRowHeight));
    ASSERT_EQ (tops.back(), page.contentHeight());

    /** What a point of the card's right side must show, or nothing when it is
        outside every card. */
    auto expectedAt = [&] (int pageY) -> std::optional<juce::Colour>
    {
        const int row = page.rowAt (pageY);
        if (row < 0 || rows[(size_t) row].isHeader)
            return std::nullopt;
        const int local = pageY - tops[(size_t) row];
        if (local < 8 || local >= 56) // clear of the outline and its rounded corners
            return std::nullopt;
        if (row == page.selectedIndex)
            return Palette::selectionFill;
        return row % 2 == 1 ? Palette::white : Palette::fieldFill;
    };

    // At the top, cutting rows in the middle of the list, at the end.
    for (int viewY : { 0, tops[2000] - 30, tops[2003] + 17, page.contentHeight() - 660 })
    {
        viewport.setViewPosition (0, viewY);
        ASSERT_EQ (viewport.getViewPositionY(), viewY);
        const auto image = render (viewport);
        saveArtifact (image, "items-page-scrolled-" + juce::String (viewY));

        int checked = 0;
        for (int y = 0; y < 660; ++y)
            if (auto colour = expectedAt (viewY + y))
            {
                ++checked;
                ASSERT_TRUE (closeTo (image.getPixelAt (380, y), *colour, 1))
                    << "view at " << viewY << ", row " << page.rowAt (viewY + y) << ", pixel row " << y;
            }
        EXPECT_GT (checked, 400) << "most of the view shows cards";
        EXPECT_GT (countInk (image, { 70, 0, 200, 660 }, juce::Colours::transparentBlack, 10), 500) << "and their texts";
    }

    // Clicks deep in the list select the row under the pointer.
    std::vector<int> selected;
    page.onRowSelected = [&] (int i) { selected.push_back (i); };
    clickAt (page, { 380, tops[2999] + 1 });
    clickAt (page, { 380, tops[3004] + 63 });
    clickAt (page, { 380, tops[3004] + 64 }); // below the last row
    clickAt (page, { 380, tops[4] + 10 });    // the second section's title
    EXPECT_EQ (selected, (std::vector<int> { 2999, 3004 }));
}

TEST (CataloguePictures, TableEntriesDecodeOnceAndUnknownIdsHaveNone)
{
    for (auto id : { "velvet-reverb", "tape-echo", "warm-comp", "glass-eq", "vocal-tune", "bass-forge", "drum-bus", "stereo-wide",
                     "lofi-crusher", "spectral-gate", "tavik-studio", "tavik-orchestra", "tavik-drumkit" })
    {
        const auto picture = pictureFor (id);
        ASSERT_TRUE (picture.isValid()) << id;
        EXPECT_GT (picture.getWidth(), 100);
        EXPECT_EQ (picture.getPixelData(), pictureFor (id).getPixelData()) << "decoded twice: " << id;
    }
    EXPECT_FALSE (pictureFor ("no-such-product").isValid());
    EXPECT_FALSE (pictureFor ("").isValid());
}

TEST (CataloguePictures, PictureCoversTheAreaAndThePlaceholderIsAGradient)
{
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        drawPicture (g, { 10.0f, 10.0f, 120.0f, 180.0f }, product ("velvet-reverb"), "caption", 15.0f);
        drawPicture (g, { 160.0f, 10.0f, 120.0f, 180.0f }, product ("unknown"), {}, 15.0f);
    }
    saveArtifact (image, "pictures");

    // The picture fills its area to the edges, and nothing outside it.
    EXPECT_FALSE (closeTo (image.getPixelAt (15, 100), juce::Colours::black, 10));
    EXPECT_FALSE (closeTo (image.getPixelAt (125, 100), juce::Colours::black, 10));
    EXPECT_TRUE (closeTo (image.getPixelAt (5, 100), juce::Colours::black, 0));
    EXPECT_TRUE (closeTo (image.getPixelAt (135, 100), juce::Colours::black, 0));

    // The placeholder runs from placeholderFill at the top left to fieldFill at the bottom right.
    EXPECT_TRUE (closeTo (image.getPixelAt (166, 16), Palette::placeholderFill, 3));
    EXPECT_TRUE (closeTo (image.getPixelAt (274, 184), Palette::fieldFill, 3));
    EXPECT_EQ (countPixels (image, { 165, 20, 110, 160 }, Palette::textMuted, 30), 0) << "no caption, no text";
}

TEST (CatalogueItemsPage, SignedInListShowsPicturesAndSelectsTheFirstProduct)
{
    LocalService service;
    HubWindow hub (service.settings());
    hub.setSize (1180, 780);
    ASSERT_TRUE (signIn (hub));

    EXPECT_EQ (hub.itemsPage->selectedIndex, 1);
    EXPECT_TRUE (hub.detailPanel.hasItem);

    // Clicking the plugin section's title changes nothing; the row below it selects.
    auto& page = *hub.itemsPage;
    clickAt (page, { 100, 36 + 3 * 64 + 10 });
    EXPECT_EQ (page.selectedIndex, 1);
    clickAt (page, { 100, 36 + 3 * 64 + 36 + 30 });
    EXPECT_EQ (page.selectedIndex, 5);
    EXPECT_EQ (hub.detailPanel.item.id, "velvet-reverb");

    // A row's thumbnail is the product's picture, not the placeholder.
    const auto image = render (page);
    const auto thumb = image.getPixelAt (14 + 22, 36 + 3 * 64 + 36 + 30);
    EXPECT_FALSE (closeTo (thumb, Palette::placeholderFill, 10));
    EXPECT_FALSE (closeTo (thumb, Palette::fieldFill, 10));
}

TEST (CataloguePictures, WideAreasShowThePicturesTop)
{
    const auto picture = pictureFor ("velvet-reverb");
    ASSERT_TRUE (picture.isValid());
    const int w = picture.getWidth();

    // As wide as the picture and lower: scale 1, the top rows show, the rest is cut.
    juce::Image image (juce::Image::ARGB, w, 100, true);
    {
        juce::Graphics g (image);
        drawPicture (g, { 0.0f, 0.0f, (float) w, 100.0f }, product ("velvet-reverb"), {}, 15.0f);
    }
    int matching = 0;
    for (int x = 20; x < w - 20; x += 7)
        for (int y = 10; y < 90; y += 9)
            if (closeTo (image.getPixelAt (x, y), picture.getPixelAt (x, y), 12))
                ++matching;
    EXPECT_GT (matching, 0.9 * ((w - 40) / 7) * 9) << "the picture is not top-aligned at scale 1";
}
