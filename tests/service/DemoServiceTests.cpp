// The local vendor service itself: what it answers, to whom, and what it records.

#include "service/HttpClient.h"
#include "service/ServiceClient.h"
#include "service/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
http::Response request (const juce::String& method, const juce::String& url, const std::string& body = {},
                        const juce::String& token = {})
{
    // Goes through the app's own request builder, so the service is exercised as the client sends
    // to it. Without a token the catalogue answers 401.
    return http::perform (makeServiceRequest (method, url, body, token));
}

juce::var json (const http::Response& response)
{
    // Decodes the body as UTF-8 text and parses it as JSON.
    return juce::JSON::parse (juce::String::fromUTF8 (response.body.data(), (int) response.body.size()));
}

juce::String signInToken (LocalService& service)
{
    // Signs in with the test account and returns the token field as text, which is empty when the
    // reply carries none.
    const auto reply = json (request (
        "POST", service->serviceUrl() + "/login",
        jsonObjectOfStrings ({ { "account", TestAccounts::account }, { "password", TestAccounts::password } }).toStdString()));
    return reply["token"].toString();
}
} // namespace

TEST (ServiceDemo, CatalogueNeedsAValidTokenAndAnswersPerPlatform)
{
    // One plugin whose url maps platforms to packages: a bare file name for linux and a full URL
    // for win.
    LocalService service ({ R"({"plugins":[{"id":"p","name":"P","version":"1.0",
                                 "url":{"linux":"p-linux.zip","win":"https://cdn.example/p-win.zip"}}]})" });

    // A made-up token is refused with 401 and ok false, the same as sending no token.
    auto denied = request ("GET", service->serviceUrl() + "/catalog?platform=linux", {}, "forged");
    EXPECT_EQ (denied.status, 401);
    EXPECT_FALSE ((bool) json (denied)["ok"]);
    EXPECT_EQ (request ("GET", service->serviceUrl() + "/catalog?platform=linux").status, 401);

    const auto token = signInToken (service);
    // Sign-in tokens are 48 characters long.
    ASSERT_EQ (token.length(), 48);

    const auto linux = json (request ("GET", service->serviceUrl() + "/catalog?platform=linux", {}, token));
    EXPECT_TRUE ((bool) linux["ok"]);
    // A bare file name becomes a link under the site's /packages/, while the full URL for win is
    // passed through unchanged.
    EXPECT_EQ (linux["plugins"][0]["url"].toString(), service->siteUrl() + "/packages/p-linux.zip");
    EXPECT_TRUE (linux["installs"].isObject());

    const auto win = json (request ("GET", service->serviceUrl() + "/catalog?platform=win", {}, token));
    EXPECT_EQ (win["plugins"][0]["url"].toString(), "https://cdn.example/p-win.zip");

    const auto other = json (request ("GET", service->serviceUrl() + "/catalog?platform=mac", {}, token));
    // For a platform with no entry, the url key is left out entirely rather than sent empty.
    EXPECT_FALSE (other["plugins"][0].hasProperty ("url")) << "no package for that platform";
}

TEST (ServiceDemo, InstallationReportsAreRecordedAndShowInTheNextCatalogue)
{
    LocalService service;
    const auto token = signInToken (service);
    const auto report = jsonObjectOfStrings ({ { "pluginId", "velvet-reverb" }, { "version", "1.2.0" } }).toStdString();

    // Without a token the report is refused, and nothing is recorded.
    EXPECT_EQ (request ("POST", service->serviceUrl() + "/installed?platform=linux", report).status, 401);
    EXPECT_TRUE (service->installationReports().isEmpty());

    const auto accepted = request ("POST", service->serviceUrl() + "/installed?platform=linux", report, token);
    EXPECT_EQ (accepted.status, 200);
    // A report is recorded as account, platform, plugin id and version, separated by spaces.
    EXPECT_EQ (service->installationReports(), juce::StringArray ("alice linux velvet-reverb 1.2.0"));

    const auto catalogue = json (request ("GET", service->serviceUrl() + "/catalog?platform=linux", {}, token));
    EXPECT_EQ (catalogue["installs"]["velvet-reverb"].toString(), "1.2.0");
    const auto elsewhere = json (request ("GET", service->serviceUrl() + "/catalog?platform=win", {}, token));
    // Installs are kept per platform: the linux report appears in the linux catalogue but not in
    // the win one.
    EXPECT_FALSE (elsewhere["installs"].hasProperty ("velvet-reverb"));

    // A report without pluginId and version is a bad request.
    EXPECT_EQ (request ("POST", service->serviceUrl() + "/installed?platform=linux", "{}", token).status, 400);
}

TEST (ServiceDemo, AccountsKeepOnlyPasswordHashes)
{
    LocalService service;
    // The accounts file in the data folder stores an argon2id hash, and the password never appears
    // in it.
    const auto accounts = service.dataFolder().getChildFile ("accounts.json").loadFileAsString();
    EXPECT_FALSE (accounts.contains (TestAccounts::password));
    EXPECT_TRUE (accounts.contains ("$argon2id$"));

    // The accounts file in the source tree must not contain this text either.
    const auto repoAccounts =
        juce::File (TAVIKHUB_SOURCE_DIR).getChildFile ("service/demo/data/accounts.json").loadFileAsString();
    EXPECT_FALSE (repoAccounts.contains ("tavik2026"));

    // Each sign-in gets a token of its own; a wrong password gets none.
    const auto first = signInToken (service);
    // Each sign-in gets a fresh token, so two in a row differ.
    EXPECT_NE (first, signInToken (service));
    const auto wrong = json (request ("POST", service->serviceUrl() + "/login", R"({"account":"alice","password":"x"})"));
    EXPECT_FALSE ((bool) wrong["ok"]);
    EXPECT_FALSE (wrong.hasProperty ("token"));
    // A body that is not JSON gets a 400, whereas a wrong password gets an ordinary reply with ok
    // false.
    EXPECT_EQ (request ("POST", service->serviceUrl() + "/login", "not json").status, 400);
}

TEST (ServiceDemo, SiteServesPagesTheUpdateManifestAndPackages)
{
    LocalService service;
    // Files placed under the data folder's update and packages folders are served by the site.
    service.dataFolder().getChildFile ("update/tavikhub.json").replaceWithText (R"({"version":"0.4.0","linux":"x.zip"})");
    service.dataFolder().getChildFile ("packages/p.zip").replaceWithText ("PK-bytes");

    const auto manifest = json (request ("GET", service->siteUrl() + "/update/tavikhub.json"));
    EXPECT_EQ (manifest["version"].toString(), "0.4.0");

    const auto package = request ("GET", service->siteUrl() + "/packages/p.zip");
    EXPECT_EQ (package.status, 200);
    EXPECT_EQ (package.body, "PK-bytes");
    // contentLength matches the 8 bytes of "PK-bytes".
    EXPECT_EQ (package.contentLength, 8);
    // A path that climbs out of packages must not reach other files in the data folder.
    EXPECT_EQ (request ("GET", service->siteUrl() + "/packages/../accounts.json").status, 404);

    for (auto page : { "/register", "/account", "/plugins" })
    {
        const auto response = request ("GET", service->siteUrl() + page);
        EXPECT_EQ (response.status, 200) << page;
        EXPECT_TRUE (juce::String::fromUTF8 (response.body.data(), (int) response.body.size()).contains ("Tavik")) << page;
    }
}

TEST (ServiceDemo, ListensOnLoopbackOnly)
{
    LocalService service;
    EXPECT_TRUE (service->siteUrl().startsWith ("http://127.0.0.1:"));
    ASSERT_GT (service->port(), 0);

    // The kernel's table of listening sockets names the bound address: 127.0.0.1 only.
    const auto portHex = juce::String::toHexString (service->port()).toUpperCase().paddedLeft ('0', 4);
    juce::StringArray listeners;
    for (auto table : { "/proc/net/tcp", "/proc/net/tcp6" })
    {
        juce::StringArray lines;
        lines.addLines (juce::File (table).loadFileAsString());
        for (auto& line : lines)
        {
            juce::StringArray fields;
            fields.addTokens (line, " ", {});
            fields.removeEmptyStrings();
            // Field 1 is the local address and port, and field 3 the state. The header line's
            // field 1 is a column name, so it never matches.
            if (fields.size() > 3 && fields[1].endsWith (":" + portHex) && fields[3] == "0A") // 0A: listening
                listeners.add (fields[1]);
        }
    }
    // Exactly one listening entry on this port; a listener on every address, or one more in tcp6,
    // would change this list.
    EXPECT_EQ (listeners, juce::StringArray ("0100007F:" + portHex));
}

TEST (ServiceDemo, PackagesCarryTheirChecksumAndNothingOutsideIsServed)
{
    // Plugin p has a package file; q names one that is never created.
    LocalService service (
        { R"({"plugins":[{"id":"p","version":"1","url":"p.zip"},{"id":"q","version":"1","url":"missing.zip"}]})" });
    service.dataFolder().getChildFile ("packages/p.zip").replaceWithText ("abc");
    const auto token = signInToken (service);

    const auto catalogue = json (request ("GET", service->serviceUrl() + "/catalog?platform=linux", {}, token));
    // The checksum is worked out from the package file's bytes and sent as lowercase hex.
    EXPECT_EQ (catalogue["plugins"][0]["sha256"].toString(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE (catalogue["plugins"][1].hasProperty ("sha256")) << "no file, no checksum";

    // An encoded climb out of the folder, the bare folder and a missing file all answer 404.
    for (auto path : { "/packages/..%2Faccounts.json", "/packages/%2e%2e", "/packages/", "/packages/missing.zip" })
        EXPECT_EQ (request ("GET", service->siteUrl() + path).status, 404) << path;
}

TEST (ServiceDemo, ReportsAndCataloguesAtTheSameTimeAreServedWhole)
{
    LocalService service;
    const auto token = signInToken (service);

    // Reports change the installs map while catalogues are written from it.
    std::atomic<int> broken { 0 };
    // Posts 150 reports with distinct ids, one after another, while the main thread reads
    // catalogues.
    std::thread reporter (
        [&]
        {
            for (int i = 0; i < 150; ++i)
            {
                const auto report =
                    jsonObjectOfStrings ({ { "pluginId", "p" + juce::String (i) }, { "version", "1." + juce::String (i) } });
                if (request ("POST", service->serviceUrl() + "/installed?platform=linux", report.toStdString(), token).status !=
                    200)
                    ++broken;
            }
        });
    int lastCount = 0;
    for (int i = 0; i < 150; ++i)
    {
        const auto catalogue = json (request ("GET", service->serviceUrl() + "/catalog?platform=linux", {}, token));
        // An installs entry that is not an object means the catalogue was not served whole.
        if (! catalogue["installs"].isObject())
            ++broken;
        else
        {
            const int count = catalogue["installs"].getDynamicObject()->getProperties().size();
            // Reports only add plugin ids, so the number of installs may never shrink from one
            // catalogue to the next.
            if (count < lastCount)
                ++broken;
            lastCount = count;
        }
    }
    reporter.join();
    EXPECT_EQ (broken.load(), 0);
    // Every one of the 150 reports was recorded, none lost to the concurrent reads.
    EXPECT_EQ (service->installationReports().size(), 150);
}

TEST (ServiceDemo, AStartThatCannotListenSaysSoAtOnce)
{
    LocalService first;
    // A second service on the running one's data folder and port, so its start cannot bind.
    DemoService second ({ first.dataFolder(), first->port() });
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (second.start()) << "the port is taken";
    // The failure must come within 5 s rather than after retrying.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
}

TEST (ServiceDemo, ExtraPluginsFollowTheCataloguesOwnWithUniqueIdsAndNoPackage)
{
    LocalService::Data data;
    // Asks for 5000 generated plugins on top of the catalogue's own two.
    data.extraPlugins = 5000;
    LocalService service (data);
    const auto token = signInToken (service);

    const auto reply = json (request ("GET", service->serviceUrl() + "/catalog?platform=linux", {}, token));
    const auto* plugins = reply["plugins"].getArray();
    ASSERT_NE (plugins, nullptr);
    ASSERT_EQ (plugins->size(), 2 + 5000);
    EXPECT_EQ ((*plugins)[0]["id"].toString(), "velvet-reverb") << "the catalogue's own come first";

    std::set<juce::String> ids;
    // Starting at index 2 skips the catalogue's own plugins, so only generated ones are checked.
    for (int i = 2; i < plugins->size(); ++i)
    {
        const auto& p = plugins->getReference (i);
        ids.insert (p["id"].toString());
        EXPECT_FALSE (p.hasProperty ("url"));
        EXPECT_TRUE (p["name"].toString().containsChar ((juce::juce_wchar) 0x751f)) << "生: a Chinese name";
        EXPECT_TRUE (p["version"].toString().isNotEmpty());
    }
    // The 5000 generated ids are all distinct.
    EXPECT_EQ (ids.size(), 5000u);
    // The last generated plugin, at index 5001, is numbered 5000, so numbering starts at 1 with
    // five zero-padded digits.
    EXPECT_EQ ((*plugins)[2 + 4999]["id"].toString(), "gen-plugin-05000");
}
