#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The remembered sign-in "login.save": the account on line 1 and the password,
    protected for this user on this machine, as Base64 on line 2. Files whose line 2
    still holds the password in clear text are read and rewritten protected; a
    protected password that cannot be opened (another user or machine, a lost key)
    gives the account with an empty password and leaves the file alone.
*/
struct RememberedSignIn
{
    juce::String account;
    juce::String password;

    static juce::File file();

    /** Nothing when there is no usable file. */
    static std::optional<RememberedSignIn> load();

    /** Replaces the file as a whole; false when it could not be written. */
    bool save() const;

    /** Deletes the file; true when it is gone. */
    static bool forget();
};
