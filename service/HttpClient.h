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
struct Request
{
    juce::String method { "GET" };
    juce::String url;
    juce::StringArray headers; ///< "Name: value" lines
    std::string body;          ///< sent as it is; a POST may have an empty body
    int connectTimeoutMs = 8000;
    /** A transfer that moves no byte for this long is given up (0: never). */
    int stallTimeoutMs = 0;
    int maxRedirects = 5;
};

struct Response
{
    bool connected = false; ///< false: no connection, time-out, TLS failure or cancelled
    int status = 0;
    long long contentLength = -1; ///< announced length, -1 when none
    std::string body;             ///< collected when no sink was given
    juce::String error;           ///< libcurl's reason when not connected
};

/** Receives the body as it arrives; return false to stop the transfer. */
using BodySink = std::function<bool (const char* data, size_t size, long long contentLength)>;

Response perform (const Request& request, const BodySink& sink = {});

/** A bundle of certificate authorities to trust instead of the system's, for
    development and tests against a local HTTPS service. Empty: the system's. */
void setCertificateBundle (const juce::File& bundle);
juce::File certificateBundle();
} // namespace http
