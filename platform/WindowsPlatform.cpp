/*
 * Implements the Windows platform through shell and COM calls: most special folders come from
 * known-folder lookups, pages and files open through the shell's "open" verb, shortcuts are saved
 * as shell links, and secrets are protected with DPAPI for the current user and stored as Base64.
 * Failures give an empty File, false, an empty string or nothing.
 */
#include "platform/WindowsPlatform.h"

#include <dpapi.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#pragma comment(lib, "crypt32.lib")
#pragma comment(lib, "ole32.lib")
#pragma comment(lib, "shell32.lib")

namespace
{
// Gives an empty File when the lookup fails; the buffer is freed either way, and CoTaskMemFree
// accepts nullptr.
juce::File knownFolder (REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    juce::File result;
    if (SUCCEEDED (SHGetKnownFolderPath (id, 0, nullptr, &path)))
        result = juce::File (juce::String (path));
    CoTaskMemFree (path);
    return result;
}

bool shellOpen (const juce::String& target)
{
    auto result =
        reinterpret_cast<INT_PTR> (ShellExecuteW (nullptr, L"open", target.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW signals success with a value above 32; smaller values are error codes.
    return result > 32;
}
} // namespace

juce::File WindowsPlatform::tempFolder() const
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File WindowsPlatform::programFilesFolder() const
{
    return knownFolder (FOLDERID_ProgramFilesX64);
}

juce::File WindowsPlatform::startMenuFolder() const
{
    return knownFolder (FOLDERID_CommonPrograms);
}

juce::File WindowsPlatform::desktopFolder() const
{
    return knownFolder (FOLDERID_PublicDesktop);
}

bool WindowsPlatform::openWebPage (const juce::String& url)
{
    return shellOpen (url);
}

bool WindowsPlatform::startFile (const juce::File& file)
{
    // A missing file returns false without involving the shell.
    return file.exists() && shellOpen (file.getFullPathName());
}

// The display name is unused: the shortcut's visible name is the link file's own name.
bool WindowsPlatform::createShortcut (const juce::File& link, const juce::File& target, const juce::File& workingFolder,
                                      const juce::String&)
{
    // The shell link object of the calling thread's single-threaded apartment; it is not
    // shut down again afterwards.
    CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED);

    IShellLinkW* shellLink = nullptr;
    if (FAILED (CoCreateInstance (CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**) &shellLink)))
        return false;

    shellLink->SetPath (target.getFullPathName().toWideCharPointer());
    shellLink->SetWorkingDirectory (workingFolder.getFullPathName().toWideCharPointer());

    bool saved = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED (shellLink->QueryInterface (IID_IPersistFile, (void**) &file)))
    {
        saved = SUCCEEDED (file->Save (link.getFullPathName().toWideCharPointer(), TRUE));
        file->Release();
    }
    shellLink->Release();
    return saved;
}

juce::String WindowsPlatform::protectSecret (const juce::String& plain)
{
    // The UTF-8 bytes without a terminator are protected; CRYPTPROTECT_UI_FORBIDDEN makes DPAPI
    // fail rather than prompt.
    DATA_BLOB in { (DWORD) plain.getNumBytesAsUTF8(), (BYTE*) plain.toRawUTF8() };
    DATA_BLOB out {};
    if (! CryptProtectData (&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    auto text = juce::Base64::toBase64 (out.pbData, out.cbData);
    // The system allocates the output, so it is freed with LocalFree once copied into Base64.
    LocalFree (out.pbData);
    return text;
}

std::optional<juce::String> WindowsPlatform::unprotectSecret (const juce::String& base64)
{
    juce::MemoryOutputStream decoded;
    // Undecodable or empty input returns nothing before DPAPI is called.
    if (! juce::Base64::convertFromBase64 (decoded, base64.trim()) || decoded.getDataSize() == 0)
        return std::nullopt;

    DATA_BLOB in { (DWORD) decoded.getDataSize(), (BYTE*) decoded.getData() };
    DATA_BLOB out {};
    if (! CryptUnprotectData (&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    // Exactly cbData bytes are read, since the protected text had no terminator.
    auto text = juce::String::fromUTF8 ((const char*) out.pbData, (int) out.cbData);
    LocalFree (out.pbData);
    return text;
}

std::unique_ptr<Platform> createNativePlatform()
{
    return std::make_unique<WindowsPlatform>();
}
