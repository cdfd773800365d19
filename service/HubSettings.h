#pragma once

#include <juce_core/juce_core.h>

/** The built-in addresses of the vendor's service and web site, and the version of
    the running program. */
struct HubSettings
{
    juce::String serviceUrl;                   ///< base URL of the web service, ends in "/api/hub"
    juce::String siteUrl;                      ///< the vendor web site, without a trailing slash
    juce::String version { TAVIKHUB_VERSION }; ///< the running program's version

    /** The built-in values; TAVIKHUB_SERVICE_URL and TAVIKHUB_SITE_URL override them
        for development and the tests. */
    static HubSettings fromEnvironment();

    juce::String sitePage (const juce::String& path) const { return siteUrl + path; }

    /** The vendor's update manifest on its web site. */
    juce::String updateManifestUrl() const { return sitePage ("/update/tavikhub.json"); }
};
