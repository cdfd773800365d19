// The catalogue a session fetches after sign-in from the local service, in every
// shape a reply can take.

#include "catalogue/Catalogue.h"
#include "service/HubLog.h"
#include "service/ServiceClient.h"
#include "service/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct CatalogueFetch : public ::testing::Test
{
    LocalService service;
    QueuedSession hub { service.settings() };

    /** Signs in again, so the catalogue is fetched again. */
    void refetch()
    {
        if (hub.session.isSignedIn())
            hub.session.signOut();
        ASSERT_EQ (hub.signIn(), "");
    }

    const std::vector<Item>& rows() const { return hub.session.getDisplayList(); }
    ItemState stateOf (const Item& item) const { return hub.session.itemState (item); }

    void serve (const juce::String& catalogJson)
    {
        service->overrideReply ("/api/hub/catalog", catalogJson);
        refetch();
    }

    juce::StringArray rowSummary() const
    {
        juce::StringArray out;
        for (auto& r : rows())
            out.add (r.isHeader ? "[" + r.name + "]" : r.id);
        return out;
    }

    std::optional<juce::String> installed (const juce::String& id) const
    {
        return hub.session.getCatalogue().installsLookup() (id);
    }

    juce::StringArray logLinesAfter (int64_t offset) const
    {
        juce::StringArray lines;
        lines.addTokens (hubLogFile().loadFileAsString().substring ((int) offset), "\r\n", {});
        lines.removeEmptyStrings();
        for (auto& l : lines)
            l = l.fromFirstOccurrenceOf ("  ", false, false);
        return lines;
    }
};
} // namespace

TEST_F (CatalogueFetch, DemoShapedReplyGivesBothSectionsSoftwareFirst)
{
    refetch();
    EXPECT_EQ (rowSummary(), strings ({ utf8 ("[大件软件]"), "tavik-studio", "tavik-orchestra", "tavik-drumkit",
                                        utf8 ("[音频插件]"), "velvet-reverb", "tape-echo" }));
    const auto& first = rows()[1];
    EXPECT_FALSE (first.isPlugin);
    EXPECT_EQ (first.name, utf8 ("工作站"));
    EXPECT_EQ (first.url, service->siteUrl() + "/packages/studio.zip");
    EXPECT_TRUE (rows()[5].isPlugin);
    EXPECT_TRUE (hub.session.catalogueFetched());
}

TEST_F (CatalogueFetch, PluginsOnlyHaveNoSoftwareHeader)
{
    serve (R"({"ok":true,"plugins":[{"id":"a","name":"A"},{"id":"b","name":"B","version":2}]})");
    EXPECT_EQ (rowSummary(), strings ({ utf8 ("[音频插件]"), "a", "b" }));
    EXPECT_EQ (rows()[2].version, "2") << "a numeric version becomes its text";
    EXPECT_EQ (rows()[1].url, "") << "a plugin without an address is still listed";
}

TEST_F (CatalogueFetch, UnusableEntriesAreDropped)
{
    serve (R"({"ok":true,
        "software":[{"id":"s1","name":"no url"},{"id":"s2","url":""},{"id":"s3","url":"http://x/s3.zip"},
                    {"id":"../s4","url":"http://x/s4.zip"},"not an object"],
        "plugins":[{"id":".."},{"id":"."},{"id":"a/b"},{"id":"a\\b"},{"id":"ok.id"},5]})");
    // A plugin element that is not an object gives a row of empty texts.
    EXPECT_EQ (rowSummary(), strings ({ utf8 ("[大件软件]"), "s3", utf8 ("[音频插件]"), "ok.id", "" }));
}

TEST_F (CatalogueFetch, InstallsAreLoggedAndCountAsInstalled)
{
    serve (R"({"ok":true,"plugins":[{"id":"abc","version":"1.0.2"}],"installs":{"abc":"1.0.2"}})");
    EXPECT_EQ (installed ("abc"), juce::String ("1.0.2"));
    EXPECT_EQ (stateOf (rows()[1]), ItemState::installed);

    const auto log = hubLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("  installs(1): abc=1.0.2\r\n"));
    EXPECT_TRUE (log.contains ("  row abc v1.0.2 dir=0 marker=\r\n"));
}

TEST_F (CatalogueFetch, RowLinesTellBundleAndVersionFile)
{
    auto vst3 = juce::File (juce::CharPointer_UTF8 (std::getenv ("HOME"))).getChildFile (".vst3");
    vst3.getChildFile ("Velvet Reverb.vst3").createDirectory();
    auto data = Platform::get().dataFolder();
    data.createDirectory();
    data.getChildFile ("velvet-reverb.ver").replaceWithText ("1.1.0\n");

    const auto offset = hubLogFile().getSize();
    refetch();
    const auto lines = logLinesAfter (offset);
    EXPECT_TRUE (lines.contains ("installs(0):")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("row velvet-reverb v1.2.0 dir=1 marker=1.1.0"));
    EXPECT_TRUE (lines.contains ("row tape-echo v2.1.0 dir=0 marker="));
    EXPECT_EQ (stateOf (rows()[5]), ItemState::upgradeAvailable);
}

TEST_F (CatalogueFetch, FailedRepliesEmptyEverything)
{
    service->overrideReply ("/api/hub/catalog", R"({"ok":true,"plugins":[{"id":"abc"}],"installs":{"abc":"1.0"}})");
    refetch();
    ASSERT_EQ (rows().size(), 2u);

    for (auto reply : { "not json", "", "[]", R"({"ok":false,"plugins":[{"id":"abc"}]})",
                        R"({"plugins":[{"id":"abc"}],"installs":{"abc":"1.0"}})" })
    {
        service->overrideReply ("/api/hub/catalog", R"({"ok":true,"plugins":[{"id":"abc"}],"installs":{"abc":"1.0"}})");
        refetch();
        const auto offset = hubLogFile().getSize();
        serve (reply);
        EXPECT_TRUE (rows().empty()) << reply;
        EXPECT_FALSE (installed ("abc").has_value()) << reply;
        EXPECT_FALSE (hub.session.catalogueFetched()) << reply;
        EXPECT_TRUE (hub.session.getCatalogue().getPlugins().empty()) << reply;
        EXPECT_TRUE (hub.session.isSignedIn()) << "a failed catalogue does not stop the sign-in";
        for (auto& line : logLinesAfter (offset))
            EXPECT_FALSE (line.startsWith ("installs(") || line.startsWith ("row ")) << reply;
    }
}

TEST_F (CatalogueFetch, NonArrayListsAndNonObjectInstallsGiveEmptyParts)
{
    serve (R"({"ok":true,"plugins":{"id":"x"},"software":"none","installs":["abc"]})");
    EXPECT_TRUE (rows().empty());
    EXPECT_FALSE (installed ("abc").has_value());

    serve (R"({"ok":true,"plugins":[{"id":"p"}],"installs":{"p":"1.0","p":"2.0","q":3}})");
    EXPECT_EQ (installed ("p"), juce::String ("2.0")) << "a later member overwrites an earlier one";
    EXPECT_EQ (installed ("q"), juce::String ("3"));
}

TEST (CatalogueParsing, MemberTextConvertsEveryJsonType)
{
    const auto v =
        juce::JSON::parse (R"({"s":"text","i":2,"d":1.5,"w":2.0,"big":12345678901,"t":true,"n":null,"a":[1],"o":{"k":1}})");
    EXPECT_EQ (memberText (v, "s"), "text");
    EXPECT_EQ (memberText (v, "i"), "2");
    EXPECT_EQ (memberText (v, "d"), "1.5");
    EXPECT_EQ (memberText (v, "w"), "2");
    EXPECT_EQ (memberText (v, "big"), "12345678901");
    EXPECT_EQ (memberText (v, "t"), "true");
    EXPECT_EQ (memberText (v, "n"), "");
    EXPECT_EQ (memberText (v, "missing"), "");
    EXPECT_EQ (memberText (v, "a"), "[1]");
    EXPECT_EQ (memberText (juce::var ("not an object"), "s"), "");
}
