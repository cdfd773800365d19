/*
 * Wraps http::perform for the vendor's service. makeServiceRequest fixes the headers, time-outs,
 * same-origin redirects and an 8 MiB reply cap. The private request helper sends that request,
 * decodes the body with textFromBytes and writes one log line per call. The log line drops the
 * query string and, unless asked not to, carries the first 120 characters of the reply. The
 * remaining helpers build JSON request bodies and read members out of parsed replies without
 * failing on unexpected shapes.
 */
#include "service/ServiceClient.h"

#include "service/HttpClient.h"
#include "service/HubLog.h"
#include "service/Text.h"

namespace
{
constexpr int connectionTimeoutMs = 8000;
constexpr int excerptLength = 120;
// Far above any reply of the service (a catalogue of 5,000 products is under 2 MiB).
constexpr size_t maxReplyBytes = 8 * 1024 * 1024;

juce::String withoutQuery (const juce::String& url)
{
    return url.upToFirstOccurrenceOf ("?", false, false);
}

juce::String request (const char* method, const juce::String& url, const std::string& body, const juce::String& token,
                      bool leaveReplyOutOfLog, std::function<bool()> shouldStop = {})
{
    auto req = makeServiceRequest (method, url, body, token);
    req.shouldStop = std::move (shouldStop);
    const auto response = http::perform (req);

    // Any failure to connect yields an empty string, which parseServiceReply turns into a void
    // var, so callers see the failure without a separate flag.
    if (! response.connected)
    {
        appendLog (juce::String (method) + " FAIL " + withoutQuery (url));
        return {};
    }

    // UTF-8, or UTF-16 when the body starts with a byte-order mark; malformed bytes
    // become U+FFFD.
    const auto reply = textFromBytes (response.body.data(), response.body.size());

    auto line = juce::String (method) + " " + withoutQuery (url) + " -> " + juce::String (reply.length()) + " chars:";
    if (! leaveReplyOutOfLog)
        line << " " << reply.substring (0, excerptLength);
    appendLog (line);

    return reply;
}
} // namespace

http::Request makeServiceRequest (const juce::String& method, const juce::String& url, const std::string& body,
                                  const juce::String& token)
{
    http::Request req;
    req.method = method;
    req.url = url;
    req.body = body;
    req.connectTimeoutMs = connectionTimeoutMs;
    // A server that accepts and then says nothing must not hold the caller for ever.
    req.stallTimeoutMs = connectionTimeoutMs;
    // The token and the body go to the service's own origin only, and a reply has a size.
    req.redirects = http::RedirectPolicy::sameOrigin;
    req.maxBodyBytes = maxReplyBytes;
    req.headers.add ("Content-Type: application/json");
    if (token.isNotEmpty())
        req.headers.add ("X-Hub-Token: " + token);
    return req;
}

juce::String serviceGet (const juce::String& url, const juce::String& token)
{
    return request ("GET", url, {}, token, false);
}

juce::String servicePost (const juce::String& url, const juce::String& body, const juce::String& token, bool leaveReplyOutOfLog,
                          std::function<bool()> shouldStop)
{
    return request ("POST", url, body.toStdString(), token, leaveReplyOutOfLog, std::move (shouldStop));
}

juce::String jsonObjectOfStrings (std::initializer_list<std::pair<const char*, juce::String>> members)
{
    juce::String json ("{");
    bool first = true;
    // Names also go through the JSON encoder, so quotes in them are escaped; an empty list gives
    // "{}".
    for (auto& [name, value] : members)
    {
        if (! first)
            json << ",";
        first = false;
        json << juce::JSON::toString (juce::var (juce::String (name))) << ":" << juce::JSON::toString (juce::var (value));
    }
    return json + "}";
}

juce::var parseServiceReply (const juce::String& reply)
{
    juce::var parsed;
    if (juce::JSON::parse (reply, parsed).failed() || ! parsed.isObject())
        return {};
    return parsed;
}

bool isOkReply (const juce::var& reply)
{
    if (! reply.isObject())
        return false;
    // A string "true" or the number 1 fails here, where a plain bool cast would pass.
    const auto ok = reply.getProperty ("ok", {});
    return ok.isBool() && (bool) ok;
}

juce::String memberText (const juce::var& object, const juce::Identifier& name)
{
    if (! object.isObject())
        return {};

    const auto value = object.getProperty (name, juce::var());
    if (value.isVoid() || value.isUndefined())
        return {};
    if (value.isBool())
        return (bool) value ? "true" : "false";
    if (value.isDouble())
    {
        // 2.0 reads back as "2", 1.5 as "1.5".
        const double d = value;
        // The 9e15 bound stays below 2^53, where doubles still hold every integer exactly, and
        // keeps the int64 cast in range; larger or fractional values use String's double form.
        if (d == std::floor (d) && std::abs (d) < 9.0e15)
            return juce::String ((juce::int64) d);
        return juce::String (d);
    }
    // Nested values come back as JSON text on one line.
    if (value.isObject() || value.isArray())
        return juce::JSON::toString (value, true);
    // Strings and integers fall through to var's own text conversion.
    return value.toString();
}
