/*
 * Keeps the process's current platform: a test replacement when one is set, otherwise one native
 * instance made on first use.
 */
#include "platform/Platform.h"

#include <atomic>

namespace
{
// Null means the native platform is current.
std::atomic<Platform*> replacementPlatform { nullptr };

Platform& nativePlatform()
{
    static const std::unique_ptr<Platform> instance = createNativePlatform();
    return *instance;
}
} // namespace

Platform& Platform::get()
{
    if (auto* p = replacementPlatform.load())
        return *p;

    return nativePlatform();
}

void Platform::setInstance (Platform* replacement)
{
    replacementPlatform = replacement;
}
