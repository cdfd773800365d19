// The catalogue a session fetches after sign-in from the local service, in every
// shape a reply can take.

#include "catalogue/Catalogue.h"
#include "service/HubLog.h"
#include "service/ServiceClient.h"
#include "service/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
struct CatalogueFetch : public ::testing::Test
{
    LocalService service;
    QueuedSession hub { service.settings() };

    /** Signs in again, so the catalogue is fetched again. */
    void refetch()
    {
        // Signing out first lets refetch run whether or not an earlier call left the session
        // signed in, since only a fresh sign-in fetches the catalogue. signIn returns an empty
        // text on success, so any other text fails the test.
        if (hub.session.isSignedIn())
            hub.session.signOut();
        ASSERT_EQ (hub.signIn(), "");
    }

    const std::vector<Item>& rows() const { return hub.session.getDisplayList(); }
    ItemState stateOf (const Item& item) const { return hub.session.itemState (item); }

    // Replaces the catalogue endpoint's reply and then signs in again, so the very next fetch
    // reads the given JSON.
    void serve (const juce::String& catalogJson)
    {
        service->overrideReply ("/api/hub/catalog", catalogJson);
        refetch();
    }

    // Headers appear as their name in brackets and products as their id, so one string list checks
    // order and sections together. For example, a plugins-only reply with ids a and b gives the
    // plugin header, then "a", then "b".
    juce::StringArray rowSummary() const
    {
        juce::StringArray out;
        for (auto& r : rows())
            out.add (r.isHeader ? "[" + r.name + "]" : r.id);
        return out;
    }

    // Asks the catalogue's installs lookup for an id. An empty optional means the fetched installs
    // object had no member of that name.
    std::optional<juce::String> installed (const juce::String& id) const
    {
        return hub.session.getCatalogue().installsLookup() (id);
    }

    // Reads the hub log from an offset taken before an action, splits it on CR and LF and drops
    // the empty pieces. It keeps only the text after the first double space, which strips each
    // line's time stamp so that messages compare exactly.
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
    // The local service's default reply: the software section comes before the plugins, and rows 1
    // and 5 are the first product of each section.
    refetch();
    EXPECT_EQ (rowSummary(), strings ({ utf8 ("[大件软件]"), "tavik-studio", "tavik-orchestra", "tavik-drumkit",
                                        utf8 ("[音频插件]"), "velvet-reverb", "tape-echo" }));
    const auto& first = rows()[1];
    EXPECT_FALSE (first.isPlugin);
    EXPECT_EQ (first.name, utf8 ("工作站"));
    // The expected address is the service's site URL followed by the package path, so the test
    // checks the address against the running service.
    EXPECT_EQ (first.url, service->siteUrl() + "/packages/studio.zip");
    EXPECT_TRUE (rows()[5].isPlugin);
    EXPECT_TRUE (hub.session.catalogueFetched());
}

TEST_F (CatalogueFetch, PluginsOnlyHaveNoSoftwareHeader)
{
    // No software array: only the plugin header appears. The second plugin's version is the JSON
    // number 2, and the first plugin has no url member.
    serve (R"({"ok":true,"plugins":[{"id":"a","name":"A"},{"id":"b","name":"B","version":2}]})");
    EXPECT_EQ (rowSummary(), strings ({ utf8 ("[音频插件]"), "a", "b" }));
    EXPECT_EQ (rows()[2].version, "2") << "a numeric version becomes its text";
    EXPECT_EQ (rows()[1].url, "") << "a plugin without an address is still listed";
}

TEST_F (CatalogueFetch, UnusableEntriesAreDropped)
{
    // Software s1 lacks a url and s2 has an empty one, so both go; only s3 survives. Ids that are
    // "..", ".", or contain a slash or backslash are dropped in both sections. A dot inside an id,
    // as in "ok.id", is kept. A non-object software element is dropped, while the non-object
    // plugin element 5 stays as the last row.
    serve (R"({"ok":true,
        "software":[{"id":"s1","name":"no url"},{"id":"s2","url":""},{"id":"s3","url":"http://x/s3.zip"},
                    {"id":"../s4","url":"http://x/s4.zip"},"not an object"],
        "plugins":[{"id":".."},{"id":"."},{"id":"a/b"},{"id":"a\\b"},{"id":"ok.id"},5]})");
    // A plugin element that is not an object gives a row of empty texts.
    EXPECT_EQ (rowSummary(), strings ({ utf8 ("[大件软件]"), "s3", utf8 ("[音频插件]"), "ok.id", "" }));
}

TEST_F (CatalogueFetch, InstallsAreLoggedAndCountAsInstalled)
{
    // The catalogue version equals the installs entry, so the plugin counts as installed rather
    // than upgradeable.
    serve (R"({"ok":true,"plugins":[{"id":"abc","version":"1.0.2"}],"installs":{"abc":"1.0.2"}})");
    EXPECT_EQ (installed ("abc"), juce::String ("1.0.2"));
    EXPECT_EQ (stateOf (rows()[1]), ItemState::installed);

    const auto log = hubLogFile().loadFileAsString();
    // Each fetch logs one installs line with the member count and id=version pairs. It then logs
    // one row line per product with its id, catalogue version, dir (1 when a bundle folder was
    // found) and marker (the version file's trimmed text).
    EXPECT_TRUE (log.contains ("  installs(1): abc=1.0.2\r\n"));
    EXPECT_TRUE (log.contains ("  row abc v1.0.2 dir=0 marker=\r\n"));
}

TEST_F (CatalogueFetch, RowLinesTellBundleAndVersionFile)
{
    // The bundle is named "Velvet Reverb.vst3", yet the test expects it to be found for the id
    // velvet-reverb, because both reduce to the same folder key.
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
    // The version file reads 1.1.0 and the catalogue offers 1.2.0, so row 5 expects an upgrade.
    EXPECT_EQ (stateOf (rows()[5]), ItemState::upgradeAvailable);
}

TEST_F (CatalogueFetch, FailedRepliesEmptyEverything)
{
    // A reply with an installs entry first fills both the rows and the lookup, so the failures
    // below must clear real state.
    service->overrideReply ("/api/hub/catalog", R"({"ok":true,"plugins":[{"id":"abc"}],"installs":{"abc":"1.0"}})");
    refetch();
    ASSERT_EQ (rows().size(), 2u);

    // Five failing shapes: unparsable text, an empty reply, a JSON array, ok set to false, and a
    // missing ok member.
    for (auto reply : { "not json", "", "[]", R"({"ok":false,"plugins":[{"id":"abc"}]})",
                        R"({"plugins":[{"id":"abc"}],"installs":{"abc":"1.0"}})" })
    {
        // The good reply is restored and fetched before each failure, so every case starts from a
        // filled catalogue instead of the previous failure's empty one.
        service->overrideReply ("/api/hub/catalog", R"({"ok":true,"plugins":[{"id":"abc"}],"installs":{"abc":"1.0"}})");
        refetch();
        // The offset is taken after the good fetch. Only the failing fetch's log lines are then
        // checked for installs and row lines.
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
    // An object where the plugin array belongs, a string for software and an array for installs
    // each count as empty.
    serve (R"({"ok":true,"plugins":{"id":"x"},"software":"none","installs":["abc"]})");
    EXPECT_TRUE (rows().empty());
    EXPECT_FALSE (installed ("abc").has_value());

    // The duplicate member p is resolved by the later value, 2.0. The number 3 under q comes back
    // as the text "3".
    serve (R"({"ok":true,"plugins":[{"id":"p"}],"installs":{"p":"1.0","p":"2.0","q":3}})");
    EXPECT_EQ (installed ("p"), juce::String ("2.0")) << "a later member overwrites an earlier one";
    EXPECT_EQ (installed ("q"), juce::String ("3"));
}

TEST_F (CatalogueFetch, InstallationsAreWorkedOutAtTheFetchAndAfterEachChange)
{
    // The fetch records each product's state once, and views read that record until something asks
    // for a new look.
    const auto vst3 = Platform::get().vst3Folder();
    const auto data = Platform::get().dataFolder();
    refetch();
    const auto velvet = rows()[5], tape = rows()[6];
    ASSERT_EQ (velvet.id, "velvet-reverb");
    EXPECT_EQ (stateOf (velvet), ItemState::notInstalled);

    // Something outside the hub adds a bundle and a version file: the views keep what
    // was worked out until the hub is told to look again.
    vst3.getChildFile ("velvet-reverb.vst3").createDirectory();
    data.getChildFile ("velvet-reverb.ver").replaceWithText ("1.0.0");
    EXPECT_EQ (stateOf (velvet), ItemState::notInstalled);
    EXPECT_FALSE (hub.session.isInstalled (velvet));
    // refreshInstallations lists the disk again. The bundle plus version file 1.0.0, against
    // catalogue 1.2.0, now gives an upgrade.
    hub.session.getCatalogue().refreshInstallations();
    EXPECT_EQ (stateOf (velvet), ItemState::upgradeAvailable);
    EXPECT_TRUE (hub.session.isInstalled (velvet));

    // Recording or forgetting an installation looks again at once.
    data.getChildFile ("velvet-reverb.ver").replaceWithText ("1.2.0");
    // The velvet version file was rewritten to 1.2.0 just before this call. Velvet turning
    // installed therefore shows that recording tape-echo's install re-reads every product, not
    // only tape-echo. Tape's 2.0.0 is below its catalogue 2.1.0.
    hub.session.getCatalogue().setInstalled ("tape-echo", "2.0.0");
    EXPECT_EQ (stateOf (tape), ItemState::upgradeAvailable);
    EXPECT_EQ (stateOf (velvet), ItemState::installed);
    hub.session.getCatalogue().removeInstalled ("tape-echo");
    EXPECT_EQ (stateOf (tape), ItemState::notInstalled);

    // The state follows the version the question brings, not the one of the fetch.
    auto newer = velvet;
    // Version 9.0 is above velvet's installed 1.2.0, so the state is an upgrade even though the
    // fetched row reads installed.
    newer.version = "9.0";
    EXPECT_EQ (stateOf (newer), ItemState::upgradeAvailable);

    // A product the catalogue does not hold is looked up on the disk.
    Item stranger;
    stranger.id = "stranger";
    EXPECT_EQ (stateOf (stranger), ItemState::notInstalled);
    vst3.getChildFile ("stranger.vst3").createDirectory();
    EXPECT_EQ (stateOf (stranger), ItemState::installed);

    // The next fetch reads the disk again.
    vst3.getChildFile ("velvet-reverb.vst3").deleteRecursively();
    data.getChildFile ("velvet-reverb.ver").deleteFile();
    refetch();
    EXPECT_EQ (stateOf (rows()[5]), ItemState::notInstalled);
}

TEST_F (CatalogueFetch, APluginAndAProgramWithOneIdAreFoundEachInItsPlace)
{
    // The bundle twin.vst3 exists, but only the plugin row may use it. The program row looks in
    // the software table's candidate folders, which hold none for twin.
    Platform::get().vst3Folder().getChildFile ("twin.vst3").createDirectory();
    serve (R"({"ok":true,"plugins":[{"id":"twin","version":"1.0"}],
               "software":[{"id":"twin","version":"1.0","url":"https://cdn.example/twin.zip"}]})");
    ASSERT_EQ (rowSummary(), strings ({ utf8 ("[大件软件]"), "twin", utf8 ("[音频插件]"), "twin" }));
    EXPECT_EQ (stateOf (rows()[1]), ItemState::notInstalled) << "the program has no folder";
    EXPECT_EQ (stateOf (rows()[3]), ItemState::installed) << "the plugin has its bundle";
}

TEST_F (CatalogueFetch, ALargeCatalogueIsLoggedLineByLineInItsOrder)
{
    juce::Array<juce::var> plugins;
    // Versions cycle 1.0 to 1.9 by i % 10. Only p7 has a bundle and only p9 has a version file, so
    // dir and marker deviate at exactly one row each.
    for (int i = 0; i < 3000; ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", "p" + juce::String (i));
        o->setProperty ("version", "1." + juce::String (i % 10));
        plugins.add (juce::var (o));
    }
    Platform::get().vst3Folder().getChildFile ("p7.vst3").createDirectory();
    auto data = Platform::get().dataFolder();
    data.createDirectory();
    data.getChildFile ("p9.ver").replaceWithText ("0.9\n");

    const auto offset = hubLogFile().getSize();
    serve (R"({"ok":true,"installs":{"p3":"1.3"},"plugins":)" + juce::JSON::toString (juce::var (plugins), true) + "}");

    const auto text = hubLogFile().loadFileAsString().substring ((int) offset);
    juce::StringArray lines;
    lines.addTokens (text, "\r\n", {});
    lines.removeEmptyStrings();
    int first = 0;
    // Skips the sign-in's earlier log lines up to the first installs line of this fetch.
    while (first < lines.size() && ! lines[first].contains ("  installs("))
        ++first;
    ASSERT_LT (first, lines.size()) << text.substring (0, 2000);

    // Every line keeps its time stamp and text; the rows follow the installs line
    // without anything in between, in catalogue order.
    const juce::String stamp = R"(^\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}[ap]m  )";
    const std::regex stamped (stamp.toStdString());
    // The installs line plus one row line for each of the 3000 plugins.
    ASSERT_LE (first + 3001, lines.size());
    EXPECT_TRUE (std::regex_search (lines[first].toStdString(), stamped)) << lines[first];
    EXPECT_TRUE (lines[first].endsWith ("  installs(1): p3=1.3"));
    for (int i = 0; i < 3000; ++i)
    {
        const auto& line = lines[first + 1 + i];
        // For i = 7 this gives "row p7 v1.7 dir=1 marker="; for i = 9 it gives "row p9 v1.9 dir=0
        // marker=0.9"; every other row has dir=0 and an empty marker.
        const juce::String expected = "row p" + juce::String (i) + " v1." + juce::String (i % 10) +
                                      " dir=" + (i == 7 ? "1" : "0") + " marker=" + (i == 9 ? "0.9" : "");
        ASSERT_TRUE (line.endsWith ("  " + expected) && std::regex_search (line.toStdString(), stamped))
            << "line " << i << ": " << line;
    }
}

TEST (CatalogueParsing, MemberTextConvertsEveryJsonType)
{
    // memberText prints a whole double such as 2.0 as "2" and keeps all digits of a 64-bit
    // integer. Null and missing members give an empty text, an array gives its JSON text, and a
    // non-object value gives an empty text.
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
