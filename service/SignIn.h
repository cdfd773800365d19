#pragma once

#include "service/HubSettings.h"

#include <juce_core/juce_core.h>

/** The texts of signing in, shared by the window and the command line. */
namespace SignInText
{
juce::String missingFields(); ///< "请输入账号和密码"
juce::String pleaseWait();    ///< "请稍候…"
juce::String networkError();  ///< "网络错误，请稍后再试"
juce::String signedOut();     ///< "已退出登录"
} // namespace SignInText

/** What the service answered to a sign-in. */
struct SignInReply
{
    bool ok = false;
    juce::String token;
    juce::String error; ///< the text to show when not ok; never empty then
};

/** The request body: "account" then "password", both JSON-escaped. */
juce::String signInRequestBody (const juce::String& account, const juce::String& password);

/** Reads a "/login" reply. Anything but an object with "ok" true fails, with the
    reply's "error" text or the network error. */
SignInReply parseSignInReply (const juce::String& replyText);

/** Sends the sign-in request and reads its reply; blocks for the request. The reply
    holds the token, so it stays out of the log. */
SignInReply requestSignIn (const HubSettings& settings, const juce::String& account, const juce::String& password);
