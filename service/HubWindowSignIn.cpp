// Sign-in and the session: the worker "hubworker", the remembered sign-in and signing out.

#include "app/HubWindow.h"
#include "app/Text.h"
#include "catalogue/Catalogue.h"
#include "service/RememberedSignIn.h"
#include "service/ServiceClient.h"

// Fills both fields without notifying listeners and ticks the toggle, so the next successful
// sign-in saves the file again; with no usable file the form is left as it is.
void HubWindow::loadRememberedSignIn()
{
    const auto remembered = RememberedSignIn::load();
    if (! remembered)
        return;

    accountEditor.setText (remembered->account, false);
    passwordEditor.setText (remembered->password, false);
    rememberToggle.setToggleState (true, juce::dontSendNotification);
}

void HubWindow::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &accountEditor)
        passwordEditor.grabKeyboardFocus();
    else if (&editor == &passwordEditor)
        attemptSignIn();
}

void HubWindow::attemptSignIn()
{
    // One attempt at a time: a double click sends one request.
    if (isThreadRunning())
        return;

    // The account is trimmed, but the password is kept exactly as typed, spaces included.
    const auto accountText = accountEditor.getText().trim();
    const auto passwordText = passwordEditor.getText();

    if (accountText.isEmpty() || passwordText.isEmpty())
    {
        statusLabel.setText (utf8 ("请输入账号和密码"), juce::dontSendNotification);
        return;
    }

    statusLabel.setText (utf8 ("请稍候…"), juce::dontSendNotification);
    // Kept in members because run() reads them on the worker thread started next.
    account = accountText;
    password = passwordText;
    startThread();
}

// Runs on the worker thread: sign in, then fetch the catalogue and the news, checking for an exit
// request between steps; each change to the window is handed to post as a callback.
void HubWindow::run()
{
    const auto body = jsonObjectOfStrings ({ { "account", account }, { "password", password } });
    // The reply carries the token: it stays out of the log.
    const auto reply = parseServiceReply (servicePost (settings.serviceUrl + "/login", body, {}, true));

    // A reply that is not an object, or whose "ok" is missing or false, fails; the service's
    // "error" text is shown when it has one, otherwise the network-error text.
    if (! reply.isObject() || ! (bool) reply.getProperty ("ok", false))
    {
        auto message = memberText (reply, "error");
        if (message.isEmpty())
            message = utf8 ("网络错误，请稍后再试");
        post ([message] (HubWindow& hub) { hub.onSignInFailed (message); });
        return;
    }

    // The token is kept even when the thread is asked to exit before the catalogue is fetched.
    setToken (memberText (reply, "token"));

    if (threadShouldExit())
        return;
    fetchCatalog();

    if (threadShouldExit())
        return;
    fetchNews (settings.serviceUrl + "/news", this);

    post ([] (HubWindow& hub) { hub.onSignedIn(); });
}

void HubWindow::onSignInFailed (const juce::String& message)
{
    statusLabel.setText (message, juce::dontSendNotification);
}

void HubWindow::onSignedIn()
{
    // The file is written only after a successful sign-in, so a wrong password never replaces the
    // remembered one; an unticked box deletes the file.
    if (rememberToggle.getToggleState())
        RememberedSignIn { account, password }.save();
    else
        RememberedSignIn::forget();

    accountButton.setButtonText (utf8 ("账号：") + account);
    notice.clear();
    showSignInView (false);
    resized();
}

// Only the local token is cleared; no request is sent to the service.
void HubWindow::signOut()
{
    setToken ({});
    showSignInView (true);
    statusLabel.setText (utf8 ("已退出登录"), juce::dontSendNotification);
}
