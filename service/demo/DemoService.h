#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>

namespace httplib
{
class Server;
}

/**
    A small, real vendor service for development, the demo and the tests. It speaks
    the hub's protocol over HTTP (or HTTPS with a given certificate), on 127.0.0.1
    only, from a data folder:

      accounts.json   [{ "account", "passwordHash" (libsodium pwhash string) }]
      catalog.json    { "plugins": [...], "software": [...] }; an entry's "url" is
                      a text or an object per platform value; a relative address
                      names a file of packages/
      installs.json   { account: { platform: { productId: version } } }
      news.json       { "news": [...] }
      update/         the web site's update manifest and packages (unless the
                      options give an update package)
      packages/       the product packages (or Options::packagesFolder); the catalogue
                      gives each existing package's "sha256"

    The service lives under "/api/hub"; the web site's pages and the update manifest
    under "/".
*/
class DemoService
{
public:
    struct Options
    {
        juce::File dataFolder;
        int port = 0;                       ///< 0 picks a free port
        juce::File certificate, privateKey; ///< both set: HTTPS
        juce::File packagesFolder;          ///< where packages/ is served from; empty: the data folder's
        int packageBytesPerSecond = 0;      ///< a speed limit for packages (0: none), to watch a download
        int extraPlugins = 0;               ///< generated plugins added to the catalogue, to see a large one
        /** A package of the hub itself and its version: the web site then announces it
            in its update manifest and serves it. Empty: update/ of the data folder
            is served as it is. */
        juce::File updatePackage;
        juce::String updateVersion;
    };

    /** The generated plugin of that number (1, 2, ...): an entry of the catalogue
        without a package. */
    static juce::var generatedPlugin (int number);

    explicit DemoService (Options options);
    ~DemoService();

    /** Binds to 127.0.0.1 and starts serving; false when it could not bind. */
    bool start();
    void stop();

    int port() const noexcept { return boundPort; }
    juce::String siteUrl() const;    ///< "http://127.0.0.1:PORT"
    juce::String serviceUrl() const; ///< siteUrl() + "/api/hub"

    /** One request as the service saw it. */
    struct SeenRequest
    {
        juce::String method, path, query, body;
        std::map<std::string, std::string> headers; ///< names in lower case
    };

    /** How many requests reached a path (e.g. "/api/hub/login"). */
    int requestCount (const juce::String& path) const;
    /** The latest request to a path. */
    SeenRequest lastRequest (const juce::String& path) const;
    /** The installation reports received, in order, as "account platform id version". */
    juce::StringArray installationReports() const;

    /** Answers a path with this raw body (status 200) instead of its own reply,
        to play a misbehaving service. An empty override body is sent as it is. */
    void overrideReply (const juce::String& path, const juce::String& body, const juce::String& contentType = "application/json");
    void clearOverrides();
    /** Holds every reply for this long before sending it. */
    void setReplyDelay (int milliseconds);

    /** A libsodium password hash for accounts.json. */
    static juce::String hashPassword (const juce::String& password, bool fast = false);

private:
    struct State;
    void installRoutes();

    Options options;
    std::unique_ptr<httplib::Server> server;
    std::unique_ptr<State> state;
    std::thread thread;
    int boundPort = 0;
};
