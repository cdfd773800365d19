// serviceGet and servicePost against the local service: headers, bodies, log lines,
// failures and HTTPS.

#include "service/HttpClient.h"
#include "service/HubLog.h"
#include "service/ServiceClient.h"
#include "service/Text.h"
#include "support/PackageServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
/** The message of the log's last line, after checking its time stamp field by field. */
juce::String lastLogLine()
{
    const auto text = hubLogFile().loadFileAsString();
    // Every log write ends in CR LF, so the whole file must too.
    EXPECT_TRUE (text.endsWith ("\r\n"));
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    lines.removeEmptyStrings();
    // Takes the last non-empty piece and strips its CR, giving the most recent log line.
    const auto line = lines[lines.size() - 1].trimCharactersAtEnd ("\r");

    // A day without a leading zero, a short English month, a year 20xx, an hour from 1 to 12
    // without a leading zero, two-digit minutes and seconds, am or pm, then the two spaces that
    // separate the stamp from the message.
    static const std::regex stamp ("^([1-9]|[12][0-9]|3[01]) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                   "(20[0-9]{2}) ([1-9]|1[0-2]):([0-5][0-9]):([0-5][0-9])(am|pm)  ");
    std::smatch m;
    const auto s = line.toStdString();
    EXPECT_TRUE (std::regex_search (s, m, stamp)) << s;
    // When the pattern did not match, the match is empty and its groups must not be read. The
    // failure is already recorded above.
    if (! m.empty())
    {
        const auto now = juce::Time::getCurrentTime();
        // Group 3 is the year and group 2 the short month name. Both are compared with the current
        // clock, not with a fixed date.
        EXPECT_EQ (std::stoi (m[3]), now.getYear());
        EXPECT_EQ (juce::String (m[2].str()), juce::String (now.getMonthName (true)));
    }
    // The stamp never holds two spaces in a row, so the text after the first double space is the
    // message alone.
    return line.fromFirstOccurrenceOf ("  ", false, false);
}
} // namespace

TEST (ServiceClient, GetSendsTheTokenHeaderOnlyWhenThereIsAToken)
{
    LocalService service;
    const auto url = service->serviceUrl() + "/news";

    serviceGet (url, {});
    auto seen = service->lastRequest ("/api/hub/news");
    EXPECT_EQ (seen.method, "GET");
    // An empty juce::String token must leave the header out entirely, not send it empty.
    EXPECT_EQ (seen.headers.count ("x-hub-token"), 0u) << "an empty token must send no header at all";
    // The JSON content type is sent even on a GET, which has no body.
    EXPECT_EQ (seen.headers["content-type"], "application/json");

    // A non-empty token is sent verbatim in x-hub-token.
    serviceGet (url, "tok-123");
    seen = service->lastRequest ("/api/hub/news");
    EXPECT_EQ (seen.headers["x-hub-token"], "tok-123");
}

TEST (ServiceClient, LogLineLeavesTheQueryOutButSendsIt)
{
    LocalService service;
    service->overrideReply ("/api/hub/catalog", R"({"ok":false})");

    // The reply is returned exactly as served.
    const auto reply = serviceGet (service->serviceUrl() + "/catalog?platform=linux", "t");
    EXPECT_EQ (reply, R"({"ok":false})");
    EXPECT_EQ (service->lastRequest ("/api/hub/catalog").query, "platform=linux");
    // The log line drops "?platform=linux" while the server still received it. "12 chars" is the
    // length of {"ok":false}, followed by the whole reply because it is shorter than the excerpt.
    EXPECT_EQ (lastLogLine(), "GET " + service->serviceUrl() + "/catalog -> 12 chars: {\"ok\":false}");
}

TEST (ServiceClient, LogExcerptIsTheFirst120CharactersCountedAsCharacters)
{
    LocalService service;
    // 300 characters, Chinese ones counting one each.
    const auto reply = juce::String::repeatedString (utf8 ("新"), 100) + juce::String::repeatedString ("a", 200);
    service->overrideReply ("/api/hub/news", reply, "text/plain; charset=utf-8");

    EXPECT_EQ (serviceGet (service->serviceUrl() + "/news", {}), reply);
    EXPECT_EQ (lastLogLine(), "GET " + service->serviceUrl() + "/news -> 300 chars: " + reply.substring (0, 120));

    // An empty reply logs "0 chars: " with the space after the colon and nothing following it.
    service->overrideReply ("/api/hub/news", "");
    EXPECT_EQ (serviceGet (service->serviceUrl() + "/news", {}), "");
    EXPECT_EQ (lastLogLine(), "GET " + service->serviceUrl() + "/news -> 0 chars: ");
}

TEST (ServiceClient, ErrorStatusBodiesAreReturnedLikeAnyOther)
{
    LocalService service;
    // A bad token gets an error reply from the service. Its body must come back unchanged, not as
    // "", so callers can read ok and error from it.
    const auto reply = serviceGet (service->serviceUrl() + "/catalog?platform=linux", "not-a-token");
    const auto parsed = parseServiceReply (reply);
    EXPECT_FALSE ((bool) parsed["ok"]) << reply;
    EXPECT_TRUE (parsed["error"].toString().isNotEmpty()) << reply;
    EXPECT_TRUE (lastLogLine().startsWith ("GET " + service->serviceUrl() + "/catalog -> "));
}

TEST (ServiceClient, PostBodyArrivesAsValidJsonAndTheExcerptCanBeLeftOut)
{
    LocalService service;
    // Both values hold a quote, and the password also holds a backslash and a newline. They must
    // arrive as JSON that parses back to the same strings.
    const auto body = jsonObjectOfStrings ({ { "account", utf8 ("用户\"名") }, { "password", "a\\b\"c\n" } });
    // With true as the last argument, the log line stops at "chars:" with no space and no excerpt.
    const auto reply = servicePost (service->serviceUrl() + "/login", body, {}, true);

    const auto seen = service->lastRequest ("/api/hub/login");
    EXPECT_EQ (seen.method, "POST");
    EXPECT_EQ (seen.headers.count ("x-hub-token"), 0u);
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (seen.body, parsed).wasOk()) << seen.body;
    EXPECT_EQ (parsed["account"].toString(), utf8 ("用户\"名"));
    EXPECT_EQ (parsed["password"].toString(), "a\\b\"c\n");

    // The count is still logged, taken from the length of the reply returned.
    EXPECT_EQ (lastLogLine(), "POST " + service->serviceUrl() + "/login -> " + juce::String (reply.length()) + " chars:");
}

TEST (ServiceClient, UnreachableServiceLogsOneFailLineAndReturnsNothing)
{
    // A port nothing listens on: the connection is refused at once.
    const juce::String url ("http://127.0.0.1:9/api/hub");
    EXPECT_EQ (serviceGet (url + "/catalog?platform=linux", "t"), "");
    // A failed request logs the method, then FAIL, then the URL without its query. No character
    // count follows.
    EXPECT_EQ (lastLogLine(), "GET FAIL " + url + "/catalog");
    EXPECT_EQ (servicePost (url + "/login", "{}", {}), "");
    EXPECT_EQ (lastLogLine(), "POST FAIL " + url + "/login");
}

namespace
{
/** A listening socket whose queue is full: a new connection attempt hangs until the
    client's connection time-out. */
struct FullBacklog
{
    // The accept queue is never served, so connections beyond the backlog are left waiting.
    int listener = -1;
    // Non-blocking client sockets whose connects fill the queue. They stay open until the
    // destructor runs.
    std::vector<int> fillers;
    int port = 0;

    FullBacklog()
    {
        // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back
        // into address.
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (listener, (sockaddr*) &address, sizeof (address));
        ::listen (listener, 0);
        socklen_t length = sizeof (address);
        ::getsockname (listener, (sockaddr*) &address, &length);
        port = ntohs (address.sin_port);

        // Four non-blocking connects to a listener with backlog 0 that never accepts. connect
        // returns at once, and the handshakes fill the queue.
        for (int i = 0; i < 4; ++i)
        {
            const int s = ::socket (AF_INET, SOCK_STREAM, 0);
            ::fcntl (s, F_SETFL, O_NONBLOCK);
            ::connect (s, (sockaddr*) &address, sizeof (address));
            fillers.push_back (s);
        }
        // The 200 ms pause gives those handshakes time to complete before the client under test
        // connects.
        juce::Thread::sleep (200);
    }

    ~FullBacklog()
    {
        // The fillers are closed first, then the listener.
        for (int s : fillers)
            ::close (s);
        ::close (listener);
    }
};
} // namespace

TEST (ServiceClient, ConnectionAttemptGivesUpAfterEightSeconds)
{
    FullBacklog backlog;
    const auto url = "http://127.0.0.1:" + juce::String (backlog.port) + "/api/hub";

    // getMillisecondCounter is an unsigned 32-bit counter. The difference is taken in unsigned
    // arithmetic and compared with unsigned limits.
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (serviceGet (url + "/news", {}), "");
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    // Gave up at the time-out: not before it, and long before libcurl's own five minutes
    // (with room for a loaded machine).
    EXPECT_GE (elapsed, 7800u);
    EXPECT_LT (elapsed, 20000u);
    EXPECT_EQ (lastLogLine(), "GET FAIL " + url + "/news");
}

TEST (ServiceClient, ServerThatNeverAnswersIsGivenUp)
{
    LocalService service;
    // The server holds its reply for 30 s, longer than the 20 s upper bound. A pass therefore
    // shows the client stopped waiting on its own.
    service->setReplyDelay (30000);
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (serviceGet (service->serviceUrl() + "/news", {}), "");
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    EXPECT_GE (elapsed, 7500u) << "gave up before the stall limit";
    EXPECT_LT (elapsed, 20000u) << "a silent server held the request until it answered";
    EXPECT_EQ (lastLogLine(), "GET FAIL " + service->serviceUrl() + "/news");
}

TEST (ServiceClient, Utf16ReplyWithByteOrderMarkIsDecoded)
{
    LocalService service;
    juce::MemoryOutputStream utf16;
    // 0xFF 0xFE is the little-endian UTF-16 byte order mark.
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);
    // juce::String iterates code points. Every character here lies in the Basic Multilingual
    // Plane, so each one is a single 16-bit unit, and writeShort writes it little-endian.
    for (auto c : utf8 ("{\"ok\":true,\"t\":\"动态\"}"))
        utf16.writeShort ((short) c);
    // Served from a file of the site, byte for byte.
    auto file = service.dataFolder().getChildFile ("update/utf16.json");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (utf16.getData(), utf16.getDataSize());

    // The file is fetched from the site URL as a static file, not through the service API. The
    // client must detect the byte order mark and decode UTF-16 into the same text.
    const auto reply = serviceGet (service->siteUrl() + "/update/utf16.json", {});
    EXPECT_EQ (reply, utf8 ("{\"ok\":true,\"t\":\"动态\"}"));
}

//==============================================================================
namespace
{
struct TestCertificate
{
    // The temporary file is used only for its unique path. A folder is created at that path and
    // removed by the destructor.
    juce::TemporaryFile folderName;
    juce::File folder { folderName.getFile() };
    juce::File certificate, key;

    TestCertificate()
    {
        folder.createDirectory();
        certificate = folder.getChildFile ("cert.pem");
        key = folder.getChildFile ("key.pem");
        juce::ChildProcess openssl;
        openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                           "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                           key.getFullPathName(), "-out", certificate.getFullPathName() });
        // Waits at most 30 s. If openssl is missing or fails, no certificate file exists and the
        // test stops at its first check.
        openssl.waitForProcessToFinish (30000);
    }

    ~TestCertificate() { folder.deleteRecursively(); }
};
} // namespace

TEST (ServiceClient, HttpsWithTheDevelopmentCertificateBundle)
{
    TestCertificate cert;
    ASSERT_TRUE (cert.certificate.existsAsFile()) << "openssl could not make a certificate";
    // Given a certificate and key, the local service serves HTTPS, as the next line checks.
    LocalService service (LocalService::Data {}, cert.certificate, cert.key);
    ASSERT_TRUE (service->serviceUrl().startsWith ("https://127.0.0.1:"));

    // Not trusted by the system: the request fails.
    http::setCertificateBundle ({});
    EXPECT_EQ (serviceGet (service->serviceUrl() + "/news", {}), "");
    EXPECT_EQ (lastLogLine(), "GET FAIL " + service->serviceUrl() + "/news");

    // Trusted through the bundle: a full sign-in round trip over TLS.
    http::setCertificateBundle (cert.certificate);
    const auto reply = parseServiceReply (servicePost (
        service->serviceUrl() + "/login",
        jsonObjectOfStrings ({ { "account", TestAccounts::account }, { "password", TestAccounts::password } }), {}, true));
    // The bundle is reset before the checks, so later tests run with the default trust whatever
    // the outcome here.
    http::setCertificateBundle ({});
    EXPECT_TRUE ((bool) reply["ok"]);
    // A successful sign-in must carry a token of 48 characters.
    EXPECT_EQ (reply["token"].toString().length(), 48);
}

TEST (ServiceClient, WhichRedirectsAreFollowed)
{
    using http::RedirectPolicy;
    struct Case
    {
        RedirectPolicy policy;
        const char *from, *to;
        bool allowed;
    };
    for (auto c :
         { Case { RedirectPolicy::sameOrigin, "https://hub.example/api/hub/login", "https://hub.example/v2/login", true },
           Case { RedirectPolicy::sameOrigin, "https://hub.example/a", "https://HUB.example:443/b", true },
           Case { RedirectPolicy::sameOrigin, "https://hub.example/a", "http://hub.example/a", false },
           Case { RedirectPolicy::sameOrigin, "https://hub.example/a", "https://evil.example/a", false },
           Case { RedirectPolicy::sameOrigin, "http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false },
           Case { RedirectPolicy::sameOrigin, "https://hub.example/a", "https://hub.example@evil.example/a", false },
           Case { RedirectPolicy::sameOrigin, "https://hub.example/a", "/relative", false },
           Case { RedirectPolicy::secureOrLoopback, "https://cdn.example/p.zip", "https://other.example/p.zip", true },
           Case { RedirectPolicy::secureOrLoopback, "https://cdn.example/p.zip", "http://cdn.example/p.zip", false },
           Case { RedirectPolicy::secureOrLoopback, "http://127.0.0.1:1/p.zip", "http://localhost:2/p.zip", true },
           Case { RedirectPolicy::secureOrLoopback, "http://127.0.0.1:1/p.zip", "http://10.0.0.1/p.zip", false },
           Case { RedirectPolicy::secureOrLoopback, "http://127.0.0.1:1/p.zip", "ftp://127.0.0.1/p.zip", false } })
        EXPECT_EQ (http::redirectAllowed (c.policy, c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST (ServiceClient, TheTokenAndTheBodyNeverFollowARedirectAway)
{
    PackageServer service, elsewhere;
    // A 307 keeps the method and body when followed, so following this one would resend the
    // password to the other server.
    service.serve ("/api/hub/login", { 307, "", true, -1, -1, 0, 0, elsewhere.url ("/steal").toStdString() });
    service.serve ("/api/hub/catalog", { 302, "", true, -1, -1, 0, 0, elsewhere.url ("/steal").toStdString() });
    // A redirect within the same server is followed, as the last check shows.
    service.serve ("/api/hub/news", { 302, "", true, -1, -1, 0, 0, "/api/hub/news-moved" });
    service.serve ("/api/hub/news-moved", { 200, R"({"ok":true,"news":[]})", true, -1, -1, 0, 0, {}, "application/json" });

    EXPECT_EQ (servicePost (service.url ("/api/hub/login"), R"({"password":"secret"})", {}), "");
    EXPECT_EQ (serviceGet (service.url ("/api/hub/catalog"), "the-token"), "");
    // The other server received no request at all: neither the body nor the token was sent there.
    EXPECT_EQ (elsewhere.requestCount ("/steal"), 0) << "neither the password nor the token left";

    EXPECT_EQ (serviceGet (service.url ("/api/hub/news"), {}), R"({"ok":true,"news":[]})") << "at home it is followed";
}

TEST (ServiceClient, RepliesHaveASizeLimit)
{
    PackageServer service;
    // 9 MiB is refused and 7 MiB is accepted, so the size limit lies between the two.
    service.serve ("/big", { 200, std::string (9 * 1024 * 1024, ' ') });
    service.serve ("/fine", { 200, std::string (7 * 1024 * 1024, ' ') });

    EXPECT_EQ (serviceGet (service.url ("/big"), {}), "");
    EXPECT_EQ (lastLogLine(), "GET FAIL " + service.url ("/big"));
    // The body is all ASCII spaces, so its character count equals its byte count.
    EXPECT_EQ (serviceGet (service.url ("/fine"), {}).length(), 7 * 1024 * 1024);

    // Compressed replies are not asked for, so what arrives is what is counted.
    EXPECT_FALSE (makeServiceRequest ("GET", service.url ("/fine"), {}, {})
                      .headers.joinIntoString ("\n")
                      .containsIgnoreCase ("Accept-Encoding"));
}
