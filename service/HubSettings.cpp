#include "service/HubSettings.h"

namespace
{
juce::String withoutTrailingSlash (juce::String s)
{
    while (s.endsWithChar ('/'))
        s = s.dropLastCharacters (1);
    return s;
}

juce::String environmentOr (const char* name, const char* fallback)
{
    auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    return withoutTrailingSlash (value.isNotEmpty() ? value : juce::String (fallback));
}
} // namespace

HubSettings HubSettings::fromEnvironment()
{
    HubSettings s;
    s.serviceUrl = environmentOr ("TAVIKHUB_SERVICE_URL", TAVIKHUB_DEFAULT_SERVICE_URL);
    s.siteUrl = environmentOr ("TAVIKHUB_SITE_URL", TAVIKHUB_DEFAULT_SITE_URL);
    return s;
}
