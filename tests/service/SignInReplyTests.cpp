// The sign-in reply and request, and the remembered sign-in file, without a window.

#include "service/RememberedSignIn.h"
#include "service/SignIn.h"
#include "service/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST (SignInReply, RepliesOfEveryShape)
{
    // The text shown for any reply that carries no usable error of its own.
    const auto networkError = utf8 ("网络错误，请稍后再试");
    struct Case
    {
        const char* reply;
        bool ok;
        juce::String token, error;
    };
    // Non-JSON, empty, an array, ok false without error, and an empty error all give the network
    // error. A non-empty error is taken even without "ok". ok true with a token succeeds, and any
    // error beside it is dropped.
    for (auto c : { Case { "<html>502 Bad Gateway</html>", false, {}, networkError }, Case { "", false, {}, networkError },
                    Case { "[1,2]", false, {}, networkError }, Case { R"({"ok":false})", false, {}, networkError },
                    Case { R"({"ok":false,"error":""})", false, {}, networkError },
                    Case { R"({"error":"账号已停用"})", false, {}, utf8 ("账号已停用") },
                    Case { R"({"ok":false,"error":"服务维护中"})", false, {}, utf8 ("服务维护中") },
                    Case { R"({"ok":true,"token":"abc"})", true, "abc", {} },
                    Case { R"({"ok":true,"token":"abc","error":"ignored"})", true, "abc", {} } })
    {
        // The literals hold UTF-8 Chinese bytes, so they are wrapped in CharPointer_UTF8 to be
        // read as UTF-8.
        const auto reply = parseSignInReply (juce::CharPointer_UTF8 (c.reply));
        EXPECT_EQ (reply.ok, c.ok) << c.reply;
        EXPECT_EQ (reply.token, c.token) << c.reply;
        EXPECT_EQ (reply.error, c.error) << c.reply;
    }
}

TEST (SignInReply, RequestBodyEscapesEveryValueInOrder)
{
    // Compact JSON with no spaces, account first. A password of only spaces is kept as is.
    EXPECT_EQ (signInRequestBody ("alice", "  "), R"({"account":"alice","password":"  "})");

    const auto body = signInRequestBody (utf8 ("张三"), "pa\"ss\\word\n");
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (body, parsed).wasOk()) << body;
    EXPECT_EQ (parsed["account"].toString(), utf8 ("张三"));
    EXPECT_EQ (parsed["password"].toString(), "pa\"ss\\word\n");
    // The account key comes before the password key in the text, whatever the values hold.
    EXPECT_LT (body.indexOf ("account"), body.indexOf ("password"));
}

//==============================================================================
TEST (RememberedSignIn, IncompleteFilesGiveNothing)
{
    auto file = RememberedSignIn::file();
    file.getParentDirectory().createDirectory();
    // One line only, a blank account, an empty file and an empty account line each give no value.
    // An account of only spaces counts as missing.
    for (auto content : { "only-one-line", "   \r\npassword", "", "\npassword" })
    {
        // The parent folder is created above, because each test starts without a data folder and
        // the write needs it.
        file.replaceWithText (content);
        EXPECT_FALSE (RememberedSignIn::load().has_value()) << content;
    }
}

TEST (RememberedSignIn, LineEndingsOfEveryKindAreAccepted)
{
    auto file = RememberedSignIn::file();
    file.getParentDirectory().createDirectory();
    // CR LF, LF and a bare CR each separate the account from the password.
    for (auto separator : { "\r\n", "\n", "\r" })
    {
        file.replaceWithText (juce::String ("carol") + separator + "pw1");
        auto loaded = RememberedSignIn::load();
        ASSERT_TRUE (loaded.has_value()) << separator;
        EXPECT_EQ (loaded->account, "carol");
        EXPECT_EQ (loaded->password, "pw1");
    }
}

TEST (RememberedSignIn, SavedProtectedAndReadBack)
{
    ASSERT_TRUE ((RememberedSignIn { utf8 ("张三"), "pa\"ss\\word" }).save());
    const auto text = RememberedSignIn::file().loadFileAsString();
    // The account is stored in the clear on the first line, ended by CR LF. The password is not
    // stored as typed.
    EXPECT_TRUE (text.startsWith (utf8 ("张三\r\n")));
    EXPECT_FALSE (text.contains ("pa\"ss"));

    const auto loaded = RememberedSignIn::load();
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->password, "pa\"ss\\word");

    EXPECT_TRUE (RememberedSignIn::forget());
    EXPECT_FALSE (RememberedSignIn::file().exists());
    // Removing a file that is already gone still reports success.
    EXPECT_TRUE (RememberedSignIn::forget()) << "nothing to delete is no failure";
}

TEST (RememberedSignIn, AProtectedPasswordThatNoLongerOpensIsNotUsedAsThePassword)
{
    // Saved protected, then the per-user key is lost (a new machine, a new user).
    ASSERT_TRUE ((RememberedSignIn { "alice", "secret" }).save());
    const auto saved = RememberedSignIn::file().loadFileAsString();
    // The per-user key lives in the home folder. Without it, the stored password can no longer be
    // opened.
    const auto key = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/TavikHub/secret.key");
    ASSERT_TRUE (key.existsAsFile());
    ASSERT_TRUE (key.deleteFile());

    const auto loaded = RememberedSignIn::load();
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->account, "alice");
    // The account is kept and the password comes back empty. The sealed text is never handed out
    // as the password.
    EXPECT_EQ (loaded->password, "") << "the sealed text is no password";
    EXPECT_EQ (RememberedSignIn::file().loadFileAsString(), saved) << "nothing is written back";

    // The older clear-text form is still taken and protected at once.
    RememberedSignIn::file().replaceWithText ("carol\r\nplain pass");
    const auto plain = RememberedSignIn::load();
    ASSERT_TRUE (plain.has_value());
    EXPECT_EQ (plain->password, "plain pass");
    EXPECT_FALSE (RememberedSignIn::file().loadFileAsString().contains ("plain pass"));
}
