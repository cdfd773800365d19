// The hub's own files as someone else may have left them: the installed-version file
// (and the version comparison it feeds) and the remembered sign-in.

#include "FuzzSupport.h"

#include "catalogue/InstallState.h"
#include "platform/Platform.h"
#include "service/RememberedSignIn.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzHome();
    if (size == 0)
        return 0;

    const auto folder = Platform::get().dataFolder();
    folder.createDirectory();

    if (data[0] % 2 == 0)
    {
        folder.getChildFile ("fuzz.ver").replaceWithData (data + 1, size - 1);
        const auto version = readVersionFile ("fuzz");
        const int c = compareVersions (version, "1.2.3");
        if (c != -compareVersions ("1.2.3", version) || compareVersions (version, version) != 0)
            std::abort(); // the comparison must be antisymmetric and reflexive
        folderKey (version);
    }
    else
    {
        RememberedSignIn::file().replaceWithData (data + 1, size - 1);
        if (auto remembered = RememberedSignIn::load())
            if (remembered->account.isEmpty() || remembered->account != remembered->account.trim())
                std::abort(); // a remembered account is never empty and always trimmed
    }
    return 0;
}
