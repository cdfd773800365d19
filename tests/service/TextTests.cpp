// Outside bytes becoming text: malformed UTF-8 from a reply, a file or an archive must
// never reach the framework's string operations as it is (they trust UTF-8 and run
// past their buffers on it). The inputs here include what the fuzzer found.

#include "catalogue/InstallState.h"
#include "downloads/ZipExtraction.h"
#include "news/NewsFeed.h"
#include "service/HubLog.h"
#include "service/RememberedSignIn.h"
#include "service/ServiceClient.h"
#include "service/Text.h"
#include "support/PackageServer.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"

#include <gtest/gtest.h>

namespace
{
// Passes the string's size, so zero bytes inside it reach the decoder instead of ending the text.
juce::String fromBytes (const std::string& bytes)
{
    return textFromBytes (bytes.data(), bytes.size());
}

// U+FFFD; the expected texts below use one per rejected byte.
const juce::String bad = juce::String::charToString ((juce::juce_wchar) 0xfffd);
} // namespace

TEST (OutsideText, MalformedSequencesBecomeReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        juce::String text;
    };
    // Each rejected byte becomes one replacement character, as the overlong, surrogate and
    // past-range rows show with two, three and four. A leading byte-order mark is dropped, and a
    // UTF-16 mark switches to UTF-16 decoding, with a surrogate pair joined into one character.
    for (auto c : { Case { "plain", "plain" }, Case { "\xe4\xb8\xad\xe6\x96\x87", utf8 ("中文") },
                    Case { "\xef\xbb\xbf"
                           "bom",
                           "bom" },
                    Case { "a\xc0\x01z", "a" + bad + juce::String::charToString (1) + "z" }, // what the fuzzer found
                    Case { "\xc0\xaf", bad + bad },                                          // an overlong "/"
                    Case { "\xed\xa0\x80", bad + bad + bad },                                // a surrogate
                    Case { "\xf4\x90\x80\x80", bad + bad + bad + bad },                      // past U+10FFFF
                    Case { "end\xe4\xb8", "end" + bad + bad },                               // cut short
                    Case { std::string ("a\0b", 3), "a" + bad + "b" },
                    Case { std::string ("\xff\xfe"
                                        "a\0\x2d\x4e",
                                        6),
                           utf8 ("a中") }, // UTF-16 little-endian
                    Case { std::string ("\xfe\xff\0a\xd8\x3d\xde\x00", 8), "a" + juce::String::charToString (0x1f600) },
                    Case { std::string ("\xff\xfe\x00\xd8"
                                        "a",
                                        5),
                           bad + bad } }) // lone surrogate, odd byte
    {
        const auto text = fromBytes (c.bytes);
        // Streaming the raw bytes names the failing case in the test output.
        EXPECT_EQ (text, c.text) << c.bytes;
        // Beyond matching the expected text, the result must pass the framework's own UTF-8 check,
        // which is what its string operations rely on.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
    }
    // The check agrees with the decoding: the fuzzer's pair is refused and a complete three-byte
    // character accepted.
    EXPECT_FALSE (isWellFormedUtf8 ("\xc0\x01", 2));
    EXPECT_TRUE (isWellFormedUtf8 ("\xe4\xb8\xad", 3));
}

TEST (OutsideText, TheFuzzersFindingReadsAsANewsReply)
{
    // A news reply whose card action holds "\xc0\x01": splitting the action ran past
    // the string's buffer.
    const std::string reply = "{\"ok\":true,\"news\":[{\"id\":1,\"title\":\"t\",\"action\":\"open:a\xc0\x01:b\"},7]}";
    // Two items means the trailing 7 in the array still yields an item rather than ending the
    // parse.
    const auto items = parseNewsReply (fromBytes (reply));
    ASSERT_EQ (items.size(), 2u);
    // The product id is what lies between the first and second colons, so it carries the
    // replacement character and the kept control character.
    const auto action = parseNewsAction (items[0].action);
    EXPECT_EQ (action.kind, NewsAction::selectProduct);
    EXPECT_EQ (action.productId, "a" + bad + juce::String::charToString (1));
    // The result is not checked: the call passes by returning at all.
    parseNewsAction (fromBytes ("\x7b\x22\x2c\xc0\x01\x7b\x22\xf6\x2f\x6e\x22\x3a\x22\x6f\x70\x65\x6e\x3a"));
}

TEST (OutsideText, RepliesFilesAndArchiveNamesAreCleanedOrRefused)
{
    PackageServer service;
    service.serve ("/news", { 200, "{\"ok\":true,\"news\":[{\"title\":\"x\xc0\x01y\"}]}" });
    // The body arrives through the real HTTP client, so the decoding of replies is tested, not
    // just of strings.
    const auto reply = serviceGet (service.url ("/news"), {});
    EXPECT_EQ (parseNewsReply (reply)[0].title, "x" + bad + juce::String::charToString (1) + "y");
    EXPECT_TRUE (hubLogFile().loadFileAsString().contains ("GET " + service.url ("/news"))) << "the log excerpt was cut safely";

    const auto data = Platform::get().dataFolder();
    data.createDirectory();
    data.getChildFile ("p.ver").replaceWithData ("1.\xc0\x01", 4);
    EXPECT_EQ (readVersionFile ("p"), "1." + bad + juce::String::charToString (1));

    // The account is on the first line and the password on the next; 14 bytes cover both, and the
    // bad byte sits inside the account.
    RememberedSignIn::file().replaceWithData ("al\xffice\r\nsecret", 14);
    const auto remembered = RememberedSignIn::load();
    ASSERT_TRUE (remembered.has_value());
    EXPECT_EQ (remembered->account, "al" + bad + "ice");

    const auto archive = Platform::get().tempFolder().getChildFile ("bad-name.zip");
    ZipWriter().file ("Foo.vst3/\xc0\x01.so", "x").writeTo (archive);
    const auto folder = Platform::get().tempFolder().getChildFile ("bad-name");
    const auto result = extractZip (archive, folder);
    EXPECT_TRUE (result.failed());
    // Failure alone is not enough: the message must begin with the fixed prefix of this kind of
    // refusal.
    EXPECT_TRUE (result.getErrorMessage().startsWith (utf8 ("条目路径不安全"))) << result.getErrorMessage();
    // Cleanup follows the checks, since a failed EXPECT does not stop the test; the earlier ASSERT
    // would skip it.
    folder.deleteRecursively();
    archive.deleteFile();
}
