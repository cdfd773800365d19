#pragma once

#include <juce_core/juce_core.h>

/** The built-in addresses of the vendor's service and web site. */
struct HubSettings
{
    juce::String serviceUrl; ///< base URL of the web service, ends in "/api/hub"
    juce::String siteUrl;    ///< the vendor web site, without a trailing slash

    /** The built-in values; TAVIKHUB_SERVICE_URL and TAVIKHUB_SITE_URL override them
        for development and the tests. */
    static HubSettings fromEnvironment();

    juce::String sitePage (const juce::String& path) const { return siteUrl + path; }
};
