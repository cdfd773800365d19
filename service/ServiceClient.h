#pragma once

#include "service/HttpClient.h"

#include <juce_core/juce_core.h>

/**
    Blocking requests to the vendor's web service. Each sends the JSON content type
    and, when the token is not empty, the "X-Hub-Token" header; reads the whole reply
    as text; logs one line; and returns the text (empty when the request failed).
    The reply is not interpreted here.
*/
juce::String serviceGet (const juce::String& url, const juce::String& token);

juce::String servicePost (const juce::String& url, const juce::String& body, const juce::String& token,
                          bool leaveReplyOutOfLog = false, std::function<bool()> shouldStop = {});

/** A request to the service with the hub's headers and time-outs; serviceGet and
    servicePost send these. */
http::Request makeServiceRequest (const juce::String& method, const juce::String& url, const std::string& body,
                                  const juce::String& token);

/** A JSON object of string members, each value escaped; members keep their order. */
juce::String jsonObjectOfStrings (std::initializer_list<std::pair<const char*, juce::String>> members);

/** Parses a reply; a void var when it is not a JSON object. */
juce::var parseServiceReply (const juce::String& reply);

/** Whether a parsed reply is an object whose "ok" is the JSON value true (not a text or
    a number that reads as true). */
bool isOkReply (const juce::var& reply);

/** A JSON member as text: missing or null give "", numbers their decimal text. */
juce::String memberText (const juce::var& object, const juce::Identifier& name);
