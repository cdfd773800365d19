#include "service/RememberedSignIn.h"

#include "platform/Platform.h"
#include "service/Text.h"

namespace
{
/** Whether a line holds a protected password rather than the older clear text: strict
    Base64 of at least a nonce, a tag and one byte. A clear-text password of that shape
    is far less likely than a protected one that no longer opens (another machine, a
    lost key). */
bool looksProtected (const juce::String& line)
{
    const auto text = line.trim();
    if (text.length() < 56 || text.length() % 4 != 0)
        return false;
    const auto body = text.trimCharactersAtEnd ("=");
    if (text.length() - body.length() > 2)
        return false;
    return body.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}
} // namespace

juce::File RememberedSignIn::file()
{
    return Platform::get().dataFolder().getChildFile ("login.save");
}

std::optional<RememberedSignIn> RememberedSignIn::load()
{
    const auto f = file();
    if (! f.existsAsFile())
        return std::nullopt;

    juce::StringArray lines;
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    lines.addLines (textFromBytes (bytes.getData(), bytes.getSize())); // splits at CR LF, LF or CR
    if (lines.size() < 2 || lines[0].trim().isEmpty())
        return std::nullopt;

    RememberedSignIn remembered { lines[0].trim(), {} };

    if (auto password = Platform::get().unprotectSecret (lines[1]))
    {
        remembered.password = *password;
    }
    else if (looksProtected (lines[1]))
    {
        // Protected, but not for this user on this machine: the account is still
        // remembered, the password is not guessed at and the file stays as it is.
        remembered.password.clear();
    }
    else
    {
        // The older form kept the password in clear text: protect it now.
        remembered.password = lines[1];
        remembered.save();
    }

    return remembered;
}

bool RememberedSignIn::save() const
{
    auto& platform = Platform::get();
    const auto protectedPassword = platform.protectSecret (password);
    if (protectedPassword.isEmpty())
        return false;

    const auto target = file();
    target.getParentDirectory().createDirectory();

    // Written next to the target and moved over it, so a reader never sees half a file.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        platform.makePrivate (temp.getFile());
        out.writeText (account + "\r\n" + protectedPassword, false, false, nullptr);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

bool RememberedSignIn::forget()
{
    const auto f = file();
    return ! f.exists() || f.deleteFile();
}
