#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

/**
    The hub's one way onto the network: a blocking HTTP request on libcurl.
    Used by the service client, the downloads and the update check.

    A request on a JUCE thread stops early when that thread is asked to exit.
*/
namespace http
{
/** Which redirects a request follows. */
enum class RedirectPolicy
{
    sameOrigin,      ///< the same scheme, host and port only (service requests: they carry the token)
    secureOrLoopback ///< https, or http on a loopback host (package downloads)
};

struct Request
{
    juce::String method { "GET" };
    juce::String url;
    juce::StringArray headers; ///< "Name: value" lines
    std::string body;          ///< sent as it is; a POST may have an empty body
    int connectTimeoutMs = 8000;
    /** A transfer that receives no byte for this long is given up (0: never). Time
        the body sink spends holding the transfer (a paused download) does not count. */
    int stallTimeoutMs = 0;
    int maxRedirects = 5;
    RedirectPolicy redirects = RedirectPolicy::sameOrigin;
    /** A reply collected in memory that grows past this is given up (0: no limit). */
    size_t maxBodyBytes = 0;
    /** Asked at least once a second and before each piece of the body: true gives the
        transfer up (a cancelled download, a closing window). A request on a JUCE
        thread also stops when that thread is asked to exit. */
    std::function<bool()> shouldStop;
    /** The size of the pieces the body arrives in (0: libcurl's default of 16 KiB). */
    int receiveBufferSize = 0;
};

struct Response
{
    bool connected = false; ///< false: no connection, time-out, TLS failure or cancelled
    bool stopped = false;   ///< given up because shouldStop (or the thread) asked to
    bool tooLarge = false;  ///< the reply grew past maxBodyBytes
    int status = 0;
    long long contentLength = -1; ///< announced length, -1 when none
    std::string body;             ///< collected when no sink was given
    juce::String error;           ///< libcurl's reason when not connected
};

/** Receives the body as it arrives, with the reply's status and announced length (-1:
    none); return false to stop the transfer. It may hold the transfer by not
    returning (the connection stays open meanwhile). */
using BodySink = std::function<bool (const char* data, size_t size, long long contentLength, int status)>;

/** Whether an address may be downloaded from and started: "https:", or plain
    "http:" on a loopback host (127.0.0.0/8, ::1, localhost). */
bool isSecureOrLoopback (const juce::String& url);

/** Whether a redirect from one address to another may be followed under a policy. */
bool redirectAllowed (RedirectPolicy policy, const juce::String& from, const juce::String& to);

Response perform (const Request& request, const BodySink& sink = {});

/** A bundle of certificate authorities to trust instead of the system's, for
    development and tests against a local HTTPS service. Empty: the system's. */
void setCertificateBundle (const juce::File& bundle);
juce::File certificateBundle();
} // namespace http
