// The catalogue reaching the window's product list and detail panel after sign-in.
// The shapes of a reply are the core's tests.

#include "app/HubWindow.h"
#include "service/Text.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct CatalogueView : public ::testing::Test
{
    LocalService service;
    HubWindow hub { service.settings() };

    void SetUp() override { hub.setSize (1180, 780); }

    /** Signs in again, so the catalogue is fetched again. */
    void refetch()
    {
        if (hub.isSignedIn())
            hub.signOut();
        ASSERT_TRUE (signIn (hub));
    }

    void serve (const juce::String& catalogJson)
    {
        service->overrideReply ("/api/hub/catalog", catalogJson);
        refetch();
    }

    juce::StringArray rowSummary() const
    {
        juce::StringArray out;
        for (auto& r : hub.itemsPage->rows)
            out.add (r.isHeader ? "[" + r.name + "]" : r.id);
        return out;
    }
};
} // namespace

TEST_F (CatalogueView, DemoShapedReplyGivesBothSectionsSoftwareFirst)
{
    refetch();
    EXPECT_EQ (rowSummary(), strings ({ utf8 ("[大件软件]"), "tavik-studio", "tavik-orchestra", "tavik-drumkit",
                                        utf8 ("[音频插件]"), "velvet-reverb", "tape-echo" }));
    const auto& first = hub.itemsPage->rows[1];
    EXPECT_FALSE (first.isPlugin);
    EXPECT_EQ (first.name, utf8 ("工作站"));
    EXPECT_EQ (first.url, service->siteUrl() + "/packages/studio.zip");
    EXPECT_TRUE (hub.itemsPage->rows[5].isPlugin);
    EXPECT_EQ (hub.detailPanel.item.id, "tavik-studio") << "the first product is shown";
}

TEST_F (CatalogueView, AFailedFetchEmptiesTheList)
{
    refetch();
    ASSERT_EQ (hub.itemsPage->rows.size(), 7u);
    serve ("not json");
    EXPECT_TRUE (hub.itemsPage->rows.empty());
    EXPECT_EQ (hub.itemsPage->getHeight(), 0);
    EXPECT_TRUE (hub.isSignedIn()) << "a failed catalogue does not stop the sign-in";
}

TEST_F (CatalogueView, SelectionSurvivesANewFetchById)
{
    refetch();
    hub.selectProduct ("tape-echo");
    ASSERT_EQ (hub.itemsPage->selectedIndex, 6);

    // The product moved to another place in the list.
    serve (R"({"ok":true,"plugins":[{"id":"tape-echo","name":"T","version":"3.0"},{"id":"new"}]})");
    EXPECT_EQ (hub.itemsPage->selectedIndex, 1);
    EXPECT_EQ (hub.detailPanel.item.version, "3.0") << "the detail panel was reloaded";

    // Gone from the catalogue: the index stays, nothing else changes.
    serve (R"({"ok":true,"plugins":[{"id":"x"},{"id":"y"}]})");
    EXPECT_EQ (hub.itemsPage->selectedIndex, 1);
    EXPECT_EQ (hub.detailPanel.item.id, "tape-echo");
}
