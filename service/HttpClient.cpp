#include "service/HttpClient.h"

#include "service/Text.h"

#include <curl/curl.h>

#include <mutex>

namespace http
{
namespace
{
std::mutex bundleLock;
juce::File bundleFile;

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    CURL* curl = nullptr;
    const BodySink* sink = nullptr;
    Response* response = nullptr;
    const Request* request = nullptr;
    bool stoppedBySink = false;
    bool stoppedByCaller = false;
    bool tooLarge = false;
    juce::uint32 lastActivity = juce::Time::getMillisecondCounter();

    bool shouldStop()
    {
        if (juce::Thread::currentThreadShouldExit() || (request->shouldStop && request->shouldStop()))
            stoppedByCaller = true;
        return stoppedByCaller;
    }

    int status()
    {
        long code = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &code);
        return (int) code;
    }

    long long announcedLength()
    {
        curl_off_t length = -1;
        if (curl_easy_getinfo (curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            return -1;
        return (long long) length;
    }
};

size_t onBody (char* data, size_t, size_t size, void* user)
{
    auto* t = static_cast<Transfer*> (user);
    if (t->shouldStop())
        return 0; // stops the transfer

    // The body of a redirect is nobody's business.
    if (const auto code = t->status(); code >= 300 && code < 400)
        return size;

    if (*t->sink)
    {
        const bool goOn = (*t->sink) (data, size, t->announcedLength(), t->status());
        t->lastActivity = juce::Time::getMillisecondCounter(); // a hold by the sink is no stall
        if (! goOn)
        {
            t->stoppedBySink = true;
            return 0;
        }
        return size;
    }

    t->lastActivity = juce::Time::getMillisecondCounter();
    const auto limit = t->request->maxBodyBytes;
    if (limit > 0 && t->response->body.size() + size > limit)
    {
        t->tooLarge = true;
        return 0;
    }
    auto& body = t->response->body;
    if (body.empty())
        if (const auto announced = t->announcedLength(); announced > 0 && (limit == 0 || (size_t) announced <= limit))
            body.reserve ((size_t) announced); // one piece of memory for the whole reply
    body.append (data, size);
    return size;
}

int onProgress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Called at least once a second: lets a cancelled job or a closing window end a
    // request promptly, and gives up a transfer that stalls.
    auto* t = static_cast<Transfer*> (user);
    if (t->shouldStop())
        return 1;

    const auto stall = t->request->stallTimeoutMs;
    return stall > 0 && juce::Time::getMillisecondCounter() - t->lastActivity > (juce::uint32) stall ? 1 : 0;
}
} // namespace

void setCertificateBundle (const juce::File& bundle)
{
    std::lock_guard<std::mutex> lock (bundleLock);
    bundleFile = bundle;
}

juce::File certificateBundle()
{
    std::lock_guard<std::mutex> lock (bundleLock);
    return bundleFile;
}

bool isSecureOrLoopback (const juce::String& url)
{
    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (! url.contains ("://"))
        return false;
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;

    // The authority: after "://", up to the path, query or fragment; without user info.
    auto authority = url.fromFirstOccurrenceOf ("://", false, false);
    for (auto stop : { "/", "?", "#" })
        authority = authority.upToFirstOccurrenceOf (stop, false, false);
    authority = authority.fromLastOccurrenceOf ("@", false, false);

    juce::String host;
    if (authority.startsWithChar ('['))
        host = authority.substring (1).upToFirstOccurrenceOf ("]", false, false);
    else
        host = authority.upToFirstOccurrenceOf (":", false, false);
    host = host.toLowerCase();

    if (host == "localhost" || host == "::1")
        return true;

    juce::StringArray parts;
    parts.addTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

namespace
{
/** "scheme://host:port" in lower case, with the scheme's port when none is given. */
juce::String originOf (const juce::String& url)
{
    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    auto authority = url.fromFirstOccurrenceOf ("://", false, false);
    for (auto stop : { "/", "?", "#" })
        authority = authority.upToFirstOccurrenceOf (stop, false, false);
    authority = authority.fromLastOccurrenceOf ("@", false, false).toLowerCase();

    const bool hasPort = authority.startsWithChar ('[') ? authority.fromLastOccurrenceOf ("]", false, false).startsWithChar (':')
                                                        : authority.containsChar (':');
    if (! hasPort)
        authority << (scheme == "https" ? ":443" : ":80");
    return scheme + "://" + authority;
}

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/** One exchange, without following a redirect. */
Response performOnce (const Request& request, const juce::String& url, const juce::String& method, const std::string& body,
                      const BodySink& sink, juce::String& redirectTo)
{
    Response response;
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        response.error = "curl_easy_init failed";
        return response;
    }

    Transfer transfer;
    transfer.curl = curl;
    transfer.sink = &sink;
    transfer.response = &response;
    transfer.request = &request;
    curl_slist* headerList = nullptr;
    for (auto& h : request.headers)
        headerList = curl_slist_append (headerList, h.toRawUTF8());

    // curl adds an "Expect: 100-continue" wait to larger POSTs; the service never needs it.
    headerList = curl_slist_append (headerList, "Expect:");

    const std::string address = url.toStdString();
    curl_easy_setopt (curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectTimeoutMs);
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L); // perform decides about each redirect
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_USERAGENT, "TavikPluginHub/" TAVIKHUB_VERSION);
    // No Accept-Encoding: replies come as they are, so their size is what arrives.
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &transfer);
    if (request.receiveBufferSize > 0)
        curl_easy_setopt (curl, CURLOPT_BUFFERSIZE, (long) request.receiveBufferSize);

    const auto bundle = certificateBundle();
    std::string bundlePath = bundle.getFullPathName().toStdString();
    if (bundle != juce::File())
        curl_easy_setopt (curl, CURLOPT_CAINFO, bundlePath.c_str());

    if (method == "POST")
    {
        curl_easy_setopt (curl, CURLOPT_POST, 1L);
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.size());
    }
    else if (method != "GET")
    {
        curl_easy_setopt (curl, CURLOPT_CUSTOMREQUEST, method.toRawUTF8());
    }

    const CURLcode result = curl_easy_perform (curl);

    long status = 0;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = (int) status;
    response.contentLength = transfer.announcedLength();

    char* location = nullptr;
    if (isRedirect (response.status) && curl_easy_getinfo (curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr)
        redirectTo = textFromBytes (location, std::strlen (location));

    // A transfer that got an answer and was then stopped by its reader still counts as
    // connected; everything else that failed did not produce a usable reply.
    response.connected = ((result == CURLE_OK) || (transfer.stoppedBySink && status > 0)) && ! transfer.tooLarge;
    response.stopped = transfer.stoppedByCaller;
    response.tooLarge = transfer.tooLarge;
    if (transfer.tooLarge)
        response.error = "reply larger than " + juce::String ((juce::int64) request.maxBodyBytes) + " bytes";
    else if (! response.connected)
        response.error = curl_easy_strerror (result);

    curl_slist_free_all (headerList);
    curl_easy_cleanup (curl);
    return response;
}
} // namespace

bool redirectAllowed (RedirectPolicy policy, const juce::String& from, const juce::String& to)
{
    if (! to.contains ("://"))
        return false;
    if (policy == RedirectPolicy::sameOrigin)
        return originOf (from) == originOf (to);
    return isSecureOrLoopback (to);
}

Response perform (const Request& request, const BodySink& sink)
{
    initialiseCurl();

    auto url = request.url;
    auto method = request.method;
    auto body = request.body;

    for (int hop = 0;; ++hop)
    {
        juce::String redirectTo;
        auto response = performOnce (request, url, method, body, sink, redirectTo);
        if (redirectTo.isEmpty())
            return response;

        // A redirect is followed only where the request may go: the token and a body
        // never leave the service's origin, a package never leaves https (or loopback).
        if (hop >= request.maxRedirects || ! redirectAllowed (request.redirects, url, redirectTo))
        {
            Response refused;
            refused.status = response.status;
            refused.error = "redirect to " + redirectTo + " not followed";
            return refused;
        }

        // 301, 302 and 303 turn a POST into a GET without its body; 307 and 308 keep both.
        if (response.status != 307 && response.status != 308 && method == "POST")
        {
            method = "GET";
            body.clear();
        }
        url = redirectTo;
    }
}
} // namespace http
