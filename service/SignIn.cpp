/*
 * Sign-in without a window: the shared texts, the request body and the reading of a "/login"
 * reply, which requestSignIn joins into one blocking call. A reply counts as a sign-in only when
 * "ok" is the JSON true and "token" is a non-empty string. Otherwise the service's "error" string
 * is used, or the network-error text when there is none.
 */
#include "service/SignIn.h"

#include "service/ServiceClient.h"
#include "service/Text.h"

juce::String SignInText::missingFields()
{
    return utf8 ("请输入账号和密码");
}
juce::String SignInText::pleaseWait()
{
    return utf8 ("请稍候…");
}
juce::String SignInText::networkError()
{
    return utf8 ("网络错误，请稍后再试");
}
juce::String SignInText::signedOut()
{
    return utf8 ("已退出登录");
}

juce::String signInRequestBody (const juce::String& account, const juce::String& password)
{
    return jsonObjectOfStrings ({ { "account", account }, { "password", password } });
}

SignInReply parseSignInReply (const juce::String& replyText)
{
    SignInReply result;
    const auto reply = parseServiceReply (replyText);

    // Signed in means holding a token: an "ok" without a token text is no sign-in.
    const auto token = reply.getProperty ("token", {});
    if (isOkReply (reply) && token.isString() && token.toString().isNotEmpty())
    {
        result.ok = true;
        result.token = token.toString();
        return result;
    }

    const auto error = reply.getProperty ("error", {});
    // An "ok" reply without a token keeps the network-error text even if it carries an "error"
    // member.
    if (! isOkReply (reply) && error.isString())
        result.error = error.toString();
    if (result.error.isEmpty())
        result.error = SignInText::networkError();
    return result;
}

SignInReply requestSignIn (const HubSettings& settings, const juce::String& account, const juce::String& password)
{
    return parseSignInReply (servicePost (settings.serviceUrl + "/login", signInRequestBody (account, password), {}, true));
}
