// The update check against a real server on 127.0.0.1 that answers the manifest and
// the package in every shape, well or badly.

#include "support/PackageServer.h"
#include "support/TestSupport.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

using namespace hubupdate;

namespace
{
// Each test has its own local package server, a 5000-byte package body and the staging folder
// runCheck writes into.
struct UpdateCheck : public ::testing::Test
{
    PackageServer server;
    const std::string package = PackageServer::bytes (5000, 7);
    const juce::File staging = updateStagingFolder();

    // The staged version is remembered within the process, so each test clears it before starting.
    void SetUp() override { clearStagedVersion(); }

    // The manifest address on the local server, the platform key "linux", the running version
    // (0.3.1 unless given) and the staging folder.
    CheckSettings settings (const juce::String& running = "0.3.1") const
    {
        return { server.url ("/update/tavikhub.json"), "linux", running, staging };
    }

    void serveManifest (const juce::String& json)
    {
        PackageServer::Reply reply;
        reply.body = json.toStdString();
        reply.contentType = "application/json";
        server.serve ("/update/tavikhub.json", reply);
    }

    /** A manifest naming the package path on this server. */
    void announce (const juce::String& version, const std::string& path = "/update/hub.zip")
    {
        // The manifest also names a win package, which a linux check must ignore.
        serveManifest (R"({"version":")" + version + R"(","linux":")" + server.url (path) +
                       R"(","win":"https://x.example/w.zip"})");
    }

    void servePackage (PackageServer::Reply reply = {}, const std::string& path = "/update/hub.zip")
    {
        // An empty body means the fixture's 5000-byte package, so cases set only what differs.
        if (reply.body.empty())
            reply.body = package;
        server.serve (path, reply);
    }

    juce::StringArray stagedFiles() const
    {
        juce::StringArray names;
        for (auto& f : staging.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        // Sorted so the listing compares equal to an expected array whatever order the directory
        // gives.
        names.sort (false);
        return names;
    }

    std::string contentOf (const juce::String& name) const
    {
        juce::MemoryBlock data;
        staging.getChildFile (name).loadFileAsData (data);
        return std::string (static_cast<const char*> (data.getData()), data.getSize());
    }
};
} // namespace

TEST_F (UpdateCheck, ANewerVersionIsDownloadedWholeAndAnnounced)
{
    announce ("0.4.0");
    servePackage();

    EXPECT_EQ (runCheck (settings()), "0.4.0");
    EXPECT_EQ (stagedFiles(), strings ({ "update-0.4.0.zip" })) << "no partial file is left";
    EXPECT_EQ (contentOf ("update-0.4.0.zip"), package);
    EXPECT_EQ (server.requestCount ("/update/hub.zip"), 1);

    // Within the run, the version already staged is only announced again.
    announceStagedUpdate ("0.4.0", {});
    staging.getChildFile ("update-0.4.0.zip").deleteFile();
    EXPECT_EQ (runCheck (settings()), "0.4.0");
    EXPECT_EQ (server.requestCount ("/update/hub.zip"), 1);
}

TEST_F (UpdateCheck, ManifestsThatAnnounceNothingUsableLeaveNoTrace)
{
    servePackage();
    const auto loopback = server.url ("/update/hub.zip");
    for (const auto& manifest :
         juce::StringArray { R"({"version":"0.3.1","linux":")" + loopback + R"("})",          // the running version
                             R"({"version":"0.3.0","linux":")" + loopback + R"("})",          // older
                             R"({"version":"0.3.1.0","linux":")" + loopback + R"("})",        // equal, written longer
                             R"({"version":"","linux":")" + loopback + R"("})",               // no version
                             R"({"linux":")" + loopback + R"("})",                            //
                             R"({"version":"0.4.0"})",                                        // no package for this platform
                             R"({"version":"0.4.0","win":"https://x.example/w.zip"})",        // only another platform's
                             R"({"version":"0.4.0","linux":""})",                             //
                             R"({"version":"0.4.0","linux":"http://updates.example/p.zip"})", // plain http off this machine
                             R"({"version":"0.4.0","linux":"ftp://127.0.0.1/p.zip"})",        //
                             R"({"version":"0.4.0","linux":"/update/hub.zip"})",              // no address at all
                             R"({"version":"0.4/../../x","linux":")" + loopback + R"("})",    // a path in the version
                             R"({"version":"1\\x","linux":")" + loopback + R"("})",           //
                             R"([{"version":"0.4.0"}])",                                      // not an object
                             "not json", "" })
    {
        serveManifest (manifest);
        EXPECT_EQ (runCheck (settings()), "") << manifest;
        EXPECT_TRUE (stagedFiles().isEmpty()) << manifest;
    }
    // None of those manifests may lead to a request for the package.
    EXPECT_EQ (server.requestCount ("/update/hub.zip"), 0);

    // Bytes that are no text at all.
    PackageServer::Reply garbage;
    garbage.body = "\xef\xbb\xbf\xff\xfe{\"version\":\"0.4\xc0\xaf\"}";
    server.serve ("/update/tavikhub.json", garbage);
    EXPECT_EQ (runCheck (settings()), "");

    // A manifest that is not there, or not on a safe address, is no manifest.
    PackageServer::Reply missing;
    // The body alone would announce a usable update, so only the 404 status can make the check
    // refuse it.
    missing.status = 404;
    missing.body = R"({"version":"0.4.0","linux":")" + loopback.toStdString() + R"("})";
    server.serve ("/update/tavikhub.json", missing);
    EXPECT_EQ (runCheck (settings()), "");
    auto offSite = settings();
    // The manifest itself over plain http from another host.
    offSite.manifestUrl = "http://updates.example/update/tavikhub.json";
    EXPECT_EQ (runCheck (offSite), "");
    EXPECT_EQ (server.requestCount ("/update/hub.zip"), 0);
}

TEST_F (UpdateCheck, ADebAddressInAnyCaseIsStagedAsDeb)
{
    for (auto path : { "/update/hub.deb", "/update/hub.DeB" })
    {
        // Both the remembered version and the staged folder are reset, so the second path is
        // downloaded rather than found.
        clearStagedVersion();
        staging.deleteRecursively();
        announce ("0.4.0", path);
        servePackage ({}, path);
        EXPECT_EQ (runCheck (settings()), "0.4.0") << path;
        EXPECT_EQ (stagedFiles(), strings ({ "update-0.4.0.deb" })) << path;
    }
}

TEST_F (UpdateCheck, AWholePackageFromAnEarlierRunIsTakenAndATinyOneIsFetchedAgain)
{
    announce ("0.4.0");
    servePackage();
    staging.createDirectory();

    // Larger than 1000 bytes: a file of that name is whole by construction.
    staging.getChildFile ("update-0.4.0.zip").replaceWithText (juce::String::repeatedString ("z", 1001));
    // At 1001 bytes the file is above the 1000-byte limit, so it is taken as the package and no
    // request is made.
    EXPECT_EQ (runCheck (settings()), "0.4.0");
    EXPECT_EQ (server.requestCount ("/update/hub.zip"), 0);

    // 1000 bytes or less: fetched again, replacing the file rather than adding to it.
    staging.getChildFile ("update-0.4.0.zip").replaceWithText (juce::String::repeatedString ("z", 1000));
    // At 1000 bytes the file counts as incomplete, and the fresh download replaces it, leaving
    // exactly the 5000 served bytes.
    EXPECT_EQ (runCheck (settings()), "0.4.0");
    EXPECT_EQ (server.requestCount ("/update/hub.zip"), 1);
    EXPECT_EQ (contentOf ("update-0.4.0.zip"), package);
}

TEST_F (UpdateCheck, AnIncompleteDownloadIsNeverTakenForAPackage)
{
    announce ("0.4.0");
    struct Case
    {
        const char* what;
        PackageServer::Reply reply;
    };
    // Four ways a reply falls short: the connection breaks after 3000 of 5000 bytes, 4000 bytes
    // arrive under an announced length of 5000, an error status carries a body, or a complete body
    // is only 999 bytes, not above 1000.
    PackageServer::Reply dropped, shortLength, notFound, tiny;
    dropped.body = package;
    dropped.dropAfter = 3000; // the connection breaks after 3000 of 5000 announced bytes
    shortLength.body = package.substr (0, 4000);
    shortLength.announcedLength = 5000;
    notFound.status = 404;
    notFound.body = PackageServer::bytes (3000, 3);
    tiny.body = PackageServer::bytes (999, 4);

    for (const auto& c : { Case { "dropped", dropped }, Case { "shorter than announced", shortLength },
                           Case { "an error page", notFound }, Case { "too small", tiny } })
    {
        servePackage (c.reply);
        EXPECT_EQ (runCheck (settings()), "") << c.what;
        // The listing is printed so any leftover partial file is named in the failure.
        EXPECT_TRUE (stagedFiles().isEmpty()) << c.what << ": " << stagedFiles().joinIntoString (" ");
    }

    // The next check starts from the beginning and gets the whole package.
    servePackage();
    // After the four failures the staging folder is still empty, so this check must fetch the
    // package from its first byte.
    EXPECT_EQ (runCheck (settings()), "0.4.0");
    EXPECT_EQ (contentOf ("update-0.4.0.zip"), package);
}

TEST_F (UpdateCheck, OnlyTheAnnouncedVersionsPackageCounts)
{
    staging.createDirectory();
    // A 3000-byte package of an older version is well above 1000 bytes, yet must not be taken for
    // 0.4.0, and it is left in place.
    staging.getChildFile ("update-0.3.9.zip").replaceWithText (juce::String::repeatedString ("old", 1000));
    announce ("0.4.0");
    servePackage();

    EXPECT_EQ (runCheck (settings()), "0.4.0");
    EXPECT_EQ (stagedFiles(), strings ({ "update-0.3.9.zip", "update-0.4.0.zip" }));
    EXPECT_EQ (contentOf ("update-0.4.0.zip"), package);
}

TEST_F (UpdateCheck, ManifestParsing)
{
    const auto m = parseManifest (R"({"version":"1.2.3","linux":"https://a/b.zip","win":"https://a/w.zip","x":1})", "linux");
    ASSERT_TRUE (m.has_value());
    EXPECT_EQ (m->version, "1.2.3");
    EXPECT_EQ (m->packageUrl, "https://a/b.zip");
    // A manifest lacking this platform's key still parses, only with an empty package address.
    EXPECT_EQ (parseManifest (R"({"version":"1.2.3","linux":"https://a/b.zip"})", "win")->packageUrl, "");
    EXPECT_EQ (parseManifest (R"({"version":2})", "linux")->version, "2") << "a number counts as its text";
    // null is neither text nor a number, so the manifest is refused.
    EXPECT_FALSE (parseManifest (R"({"version":null})", "linux").has_value());
    EXPECT_FALSE (parseManifest ("[]", "linux").has_value());

    // The extension comes from the address in lower case, and an address without one gives .zip.
    EXPECT_EQ (stagedPackageFile (staging, "1.0", "https://a/b.ZIP").getFileName(), "update-1.0.zip");
    EXPECT_EQ (stagedPackageFile (staging, "1.0", "https://a/b.dEb").getFileName(), "update-1.0.deb");
    EXPECT_EQ (stagedPackageFile (staging, "1.0", "https://a/b").getFileName(), "update-1.0.zip");
}
