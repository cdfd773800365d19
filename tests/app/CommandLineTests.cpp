// The command-line hub `tavikhub`, run as a program against the local service, with
// the private HOME of the tests.

#include "catalogue/InstallState.h"
#include "service/HubLog.h"
#include "service/RememberedSignIn.h"
#include "service/Text.h"
#include "support/PackageServer.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// The child receives a copy of this process's own environment, read through environ.
extern char** environ;

namespace
{
struct ProgramRun
{
    int status = -1;
    juce::String out, err;
};

/** Runs the program with these arguments and this standard input, with the test's
    environment plus the given variables. */
ProgramRun runProgram (const juce::StringArray& args, const std::string& input,
                       const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
                       const std::function<void (pid_t)>& whileRunning = {})
{
    // The program is the tavikhub binary in the build directory, and it is also passed as argv[0].
    const auto program = juce::File (TAVIKHUB_BINARY_DIR).getChildFile ("tavikhub").getFullPathName().toStdString();

    std::vector<std::string> argStrings { program };
    for (auto& a : args)
        argStrings.push_back (a.toStdString());
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e)
        envStrings.emplace_back (*e);
    for (auto& [name, value] : extraEnvironment)
        envStrings.push_back (name + "=" + value);

    // Pointers are taken only after both string vectors are complete, so no later push can move
    // the characters they point into.
    std::vector<char*> argv, envp;
    for (auto& s : argStrings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    for (auto& s : envStrings)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    int in[2], out[2], err[2];
    if (::pipe (in) != 0 || ::pipe (out) != 0 || ::pipe (err) != 0)
        return {};

    // In the child, the three pipe ends become stdin, stdout and stderr. Every original descriptor
    // is then closed so that only the dup'd ones stay open. If execve returns, the child exits
    // with 127.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2 (in[0], 0);
        ::dup2 (out[1], 1);
        ::dup2 (err[1], 2);
        for (int fd : { in[0], in[1], out[0], out[1], err[0], err[1] })
            ::close (fd);
        ::execve (program.c_str(), argv.data(), envp.data());
        ::_exit (127);
    }

    ::close (in[0]);
    ::close (out[1]);
    ::close (err[1]);
    // The parent closes its copy of stdin's write end after writing, so the program sees end of
    // input. With no input it reads an empty password at once.
    if (! input.empty()) [[maybe_unused]]
        auto written = ::write (in[1], input.data(), input.size());
    ::close (in[1]);

    std::string collected[2];
    // The parent already closed its write ends of stdout and stderr. Once the child closes them
    // too, read returns 0 and the loop can end.
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    int open = 2;
    bool told = false;
    // The first poll waits at most 50 ms when a callback is given, so the callback starts early.
    // After that, each poll waits up to 60 s for output.
    while (open > 0 && ::poll (fds, 2, whileRunning && ! told ? 50 : 60000) >= 0)
    {
        if (whileRunning && ! told)
        {
            // The callback runs once, on this thread; reading resumes only after it returns.
            whileRunning (pid);
            told = true;
        }
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && fds[i].revents != 0)
            {
                char buffer[4096];
                const auto n = ::read (fds[i].fd, buffer, sizeof (buffer));
                // A read of 0 bytes (end of file) or an error closes that stream. Its fd is set to
                // -1, which poll ignores, and the loop stops once both streams are closed.
                if (n > 0)
                    collected[i].append (buffer, (size_t) n);
                else
                {
                    ::close (fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
    }

    int status = 0;
    ::waitpid (pid, &status, 0);
    // Only a normal exit yields its code; death by a signal is reported as -1.
    return { WIFEXITED (status) ? WEXITSTATUS (status) : -1,
             juce::String::fromUTF8 (collected[0].data(), (int) collected[0].size()),
             juce::String::fromUTF8 (collected[1].data(), (int) collected[1].size()) };
}

struct CommandLineHub : public ::testing::Test
{
    // Each test gets its own local service, whose request log and overrides start fresh.
    LocalService service;

    ProgramRun run (const juce::StringArray& args, const std::string& input = {},
                    const std::function<void (pid_t)>& whileRunning = {})
    {
        // The environment variables point the program at this test's service instead of any
        // default address.
        return runProgram (args, input,
                           { { "TAVIKHUB_SERVICE_URL", service->serviceUrl().toStdString() },
                             { "TAVIKHUB_SITE_URL", service->siteUrl().toStdString() } },
                           whileRunning);
    }

    // A password followed by a newline, as typed at a prompt.
    static std::string line (const char* password) { return std::string (password) + "\n"; }
};
} // namespace

TEST_F (CommandLineHub, LoginChecksThePasswordFromStandardInput)
{
    // A wrong password exits with 1, prints one line on stderr and nothing on stdout.
    auto wrong = run ({ "login", "--account", TestAccounts::account }, line ("wrong"));
    EXPECT_EQ (wrong.status, 1);
    EXPECT_EQ (wrong.err, utf8 ("账号或密码错误\n"));
    EXPECT_EQ (wrong.out, "");

    auto right = run ({ "login", "--account", TestAccounts::quotedAccount }, line (TestAccounts::quotedPassword));
    EXPECT_EQ (right.status, 0) << right.err;
    EXPECT_EQ (right.out, utf8 ("已登录：bob\n"));
    // The quote and backslash in the password arrive escaped in the JSON login body.
    EXPECT_EQ (service->lastRequest ("/api/hub/login").body, R"({"account":"bob","password":"pa\"ss\\word"})");
    EXPECT_FALSE (RememberedSignIn::file().exists()) << "nothing remembered without --remember";
}

TEST_F (CommandLineHub, NoServiceAndNoPasswordFailWithOneLine)
{
    // This deliberately bypasses the fixture so that the service URL names port 9, where no
    // service is expected to listen.
    auto none = runProgram ({ "login", "--account", "alice" }, line ("secret"),
                            { { "TAVIKHUB_SERVICE_URL", "http://127.0.0.1:9/api/hub" } });
    EXPECT_EQ (none.status, 1);
    EXPECT_EQ (none.err, utf8 ("网络错误，请稍后再试\n"));

    // No input means an empty password, which is rejected before any request, as the count below
    // confirms.
    auto empty = run ({ "login", "--account", "alice" });
    EXPECT_EQ (empty.status, 1);
    EXPECT_EQ (empty.err, utf8 ("请输入账号和密码\n"));
    EXPECT_EQ (service->requestCount ("/api/hub/login"), 0);
}

TEST_F (CommandLineHub, RememberedSignInServesTheNextCommands)
{
    // Without --account and without a remembered sign-in, list fails before contacting the
    // service.
    auto forgotten = run ({ "list" });
    EXPECT_EQ (forgotten.status, 1);
    EXPECT_EQ (forgotten.err, utf8 ("没有记住的登录：请用 --account 指定账号\n"));

    auto login = run ({ "login", "--account", TestAccounts::account, "--remember" }, line (TestAccounts::password));
    ASSERT_EQ (login.status, 0) << login.err;
    // The command line and the window share one remembered sign-in file.
    EXPECT_EQ (RememberedSignIn::load()->account, TestAccounts::account) << "the window's own file";

    auto list = run ({ "list" });
    ASSERT_EQ (list.status, 0) << list.err;
    // The second command signs in again with the remembered account and password.
    EXPECT_EQ (service->lastRequest ("/api/hub/login").body, R"({"account":"alice","password":"secret"})");

    // The token went to the service and nowhere else: not the log, not the data folder.
    const auto token = juce::String (service->lastRequest ("/api/hub/catalog").headers.at ("x-hub-token"));
    ASSERT_TRUE (token.isNotEmpty());
    // Every file under the tests' private HOME is searched recursively for the token text.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File::getSpecialLocation (juce::File::userHomeDirectory), true,
                                                            "*", juce::File::findFiles))
        EXPECT_FALSE (entry.getFile().loadFileAsString().contains (token)) << entry.getFile().getFullPathName();
}

// tape-echo at 2.0.0 is behind the catalogue's 2.1.0, so it shows as upgradeable; velvet-reverb at
// 1.2.0 matches the offer and shows as installed.
TEST_F (CommandLineHub, ListShowsBothSectionsWithEachState)
{
    // tape-echo installed in an older version, velvet-reverb in the offered one.
    ASSERT_TRUE (writeVersionFile ("tape-echo", "2.0.0"));
    ASSERT_TRUE (writeVersionFile ("velvet-reverb", "1.2.0"));
    // A saved sign-in lets the commands run without --account or standard input.
    ASSERT_TRUE ((RememberedSignIn { TestAccounts::account, TestAccounts::password }).save());

    auto list = run ({ "list" });
    ASSERT_EQ (list.status, 0) << list.err;
    EXPECT_EQ (list.out, utf8 ("大件软件\n"
                               "  工作站 (tavik-studio)  未安装\n"
                               "  交响乐团 (tavik-orchestra)  未安装\n"
                               "  鼓手 (tavik-drumkit)  未安装\n"
                               "音频插件\n"
                               "  丝绒混响 (velvet-reverb)  已安装 v1.2.0\n"
                               "  磁带回声 (tape-echo)  可升级到 v2.1.0\n"));

    // The JSON output carries the same data in machine form, e.g. state "upgradeAvailable"
    // together with installedVersion "2.0.0".
    auto json = run ({ "list", "--json" });
    ASSERT_EQ (json.status, 0) << json.err;
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (json.out, parsed).wasOk()) << json.out;
    ASSERT_EQ (parsed["software"].size(), 3);
    ASSERT_EQ (parsed["plugins"].size(), 2);
    EXPECT_EQ (parsed["software"][0]["name"].toString(), utf8 ("工作站"));
    EXPECT_EQ (parsed["plugins"][0]["state"].toString(), "installed");
    EXPECT_EQ (parsed["plugins"][1]["state"].toString(), "upgradeAvailable");
    EXPECT_EQ (parsed["plugins"][1]["installedVersion"].toString(), "2.0.0");
    EXPECT_EQ (parsed["plugins"][1]["status"].toString(), utf8 ("可升级到 v2.1.0"));
    EXPECT_TRUE (json.out.contains (utf8 ("磁带回声"))) << "Chinese stays readable";
}

TEST_F (CommandLineHub, AFailedCatalogueIsAFailure)
{
    // The catalogue reply is replaced with text that is not JSON.
    service->overrideReply ("/api/hub/catalog", "not json");
    auto list = run ({ "list", "--account", TestAccounts::account }, line (TestAccounts::password));
    EXPECT_EQ (list.status, 1);
    EXPECT_TRUE (list.err.startsWith (utf8 ("无法获取产品目录"))) << list.err;
    EXPECT_EQ (list.out, "");
}

TEST_F (CommandLineHub, NewsAsTextAndJson)
{
    ASSERT_TRUE ((RememberedSignIn { TestAccounts::account, TestAccounts::password }).save());

    auto text = run ({ "news" });
    ASSERT_EQ (text.status, 0) << text.err;
    EXPECT_EQ (text.out, utf8 ("[惠] 冬季特惠\n    全部插件五折\n"
                               "[更] 磁带回声 2.1\n    新增抖动同步\n"
                               "[新] 新品上市\n    丝绒混响\n"));

    auto json = run ({ "news", "--json" });
    ASSERT_EQ (json.status, 0) << json.err;
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (json.out, parsed).wasOk()) << json.out;
    ASSERT_EQ (parsed.size(), 3);
    EXPECT_EQ (parsed[1]["action"].toString(), "open:tape-echo");
    // The news timestamp comes through as the string "3".
    EXPECT_EQ (parsed[2]["ts"].toString(), "3");

    // A reply that parses but says ok false also counts as a failure.
    service->overrideReply ("/api/hub/news", R"({"ok":false})");
    auto failed = run ({ "news" });
    EXPECT_EQ (failed.status, 1);
    EXPECT_TRUE (failed.err.startsWith (utf8 ("无法获取动态"))) << failed.err;
}

TEST_F (CommandLineHub, HelpAndWrongUse)
{
    // Each subcommand's --help exits with 0 and prints a usage line that starts with that command.
    for (auto command : { "login", "list", "news" })
    {
        auto help = run ({ command, "--help" });
        EXPECT_EQ (help.status, 0) << command;
        EXPECT_TRUE (help.out.startsWith (utf8 ("用法：tavikhub ") + command)) << help.out;
    }
    for (auto args : { juce::StringArray ("--help"), juce::StringArray ("help") })
    {
        auto help = run (args);
        EXPECT_EQ (help.status, 0);
        EXPECT_TRUE (help.out.contains ("login") && help.out.contains ("list") && help.out.contains ("news"));
    }

    struct Case
    {
        juce::StringArray args;
        const char* error;
    };
    // Misuse exits with 2, unlike runtime failures, which exit with 1. It writes only to stderr,
    // and each case's message prefix is checked.
    for (auto c : { Case { {}, "用法：" }, Case { { "bogus" }, "未知的命令：bogus" },
                    Case { { "login", "--password", "secret" }, "未知的选项：--password" },
                    Case { { "list", "--remember" }, "未知的选项：--remember" },
                    Case { { "list", "--account" }, "--account 需要一个账号" } })
    {
        auto wrong = run (c.args);
        EXPECT_EQ (wrong.status, 2) << c.args.joinIntoString (" ");
        EXPECT_TRUE (wrong.err.startsWith (utf8 (c.error))) << wrong.err;
        EXPECT_EQ (wrong.out, "");
    }
    // None of the wrong uses reached the service.
    EXPECT_EQ (service->requestCount ("/api/hub/login"), 0);
}

//==============================================================================
namespace
{
/** The command line against a catalogue whose packages come from a package server. */
struct CommandLineInstalls : public CommandLineHub
{
    PackageServer packages;

    // The zip is written to a temporary file and read back, because the archive bytes are needed
    // as a string body.
    static std::string archive (const ZipWriter& zip)
    {
        const auto file = juce::File::createTempFile (".zip");
        zip.writeTo (file);
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        file.deleteFile();
        return std::string ((const char*) data.getData(), data.getSize());
    }

    void SetUp() override
    {
        ZipWriter plugin;
        // 0100755 is the Unix mode of a regular file with rwxr-xr-x permissions, so the installed
        // files stay executable.
        plugin.file ("Velvet Reverb.vst3/Contents/x86_64-linux/Velvet Reverb.so", "so", 0100755);
        plugin.file ("Velvet Reverb.vst3/Contents/Resources/presets.bin", PackageServer::bytes (300000));
        packages.serve ("/velvet.zip", { 200, archive (plugin) });
        // The cancellation test installs from /slow.zip and waits until more than 20000 of its
        // bytes have been sent.
        packages.serve ("/slow.zip", { 200, archive (plugin), true, -1, -1, 100000 });

        ZipWriter program;
        program.file ("TavikStudio", "#!/bin/sh\necho studio\n", 0100755);
        packages.serve ("/studio.zip", { 200, archive (program) });

        // The catalogue first offers the plugin at 1.2.0. The remembered sign-in below lets every
        // command run unprompted.
        serveCatalogue ("/velvet.zip", "1.2.0");
        ASSERT_TRUE ((RememberedSignIn { TestAccounts::account, TestAccounts::password }).save());
    }

    void TearDown() override
    {
        // Removing the install, data and temp folders keeps one test's installs from leaking into
        // the next.
        for (auto f : { Platform::get().vst3Folder(), Platform::get().programFilesFolder(), Platform::get().dataFolder(),
                        Platform::get().tempFolder() })
            f.deleteRecursively();
    }

    void serveCatalogue (const std::string& pluginPath, const juce::String& pluginVersion)
    {
        // This replaces the service's own catalogue with one plugin and one program, both pointing
        // at the package server. Calling it again swaps in a new offer.
        service->overrideReply ("/api/hub/catalog",
                                utf8 (R"({"ok":true,"plugins":[{"id":"velvet-reverb","name":"丝绒混响","version":")") +
                                    pluginVersion + R"(","url":")" + packages.url (pluginPath) +
                                    R"("}],"software":[{"id":"tavik-studio","name":"S","version":"2.4.0","url":")" +
                                    packages.url ("/studio.zip") + R"("}]})");
    }
};
} // namespace

TEST_F (CommandLineInstalls, InstallUpgradeAndUninstall)
{
    // One install command can take several ids, and it prints a completion line for each.
    auto install = run ({ "install", "velvet-reverb", "tavik-studio" });
    ASSERT_EQ (install.status, 0) << install.err;
    EXPECT_TRUE (install.out.contains (utf8 ("丝绒混响 安装完成 ✓（宿主里扫描即可看到）\n"))) << install.out;
    EXPECT_TRUE (install.out.contains (utf8 ("S 安装完成 ✓（开始菜单/桌面/启动台可打开）\n"))) << install.out;
    EXPECT_FALSE (install.out.contains ("\r")) << "plain lines when the output is not a terminal";
    EXPECT_TRUE (Platform::get().vst3Folder().getChildFile ("Velvet Reverb.vst3").isDirectory());
    EXPECT_TRUE (Platform::get().programFilesFolder().getChildFile ("Tavik Studio/TavikStudio").existsAsFile());

    // A second install of the same version downloads nothing and reports that it is up to date.
    auto again = run ({ "install", "velvet-reverb" });
    EXPECT_EQ (again.status, 0);
    EXPECT_EQ (again.out, utf8 ("丝绒混响 已是最新版本 v1.2.0\n"));

    // The catalogue offers a newer version: upgrade --all takes it, and only it.
    serveCatalogue ("/velvet.zip", "1.3.0");
    auto upgrade = run ({ "upgrade", "--all" });
    ASSERT_EQ (upgrade.status, 0) << upgrade.err;
    EXPECT_TRUE (upgrade.out.contains (utf8 ("丝绒混响 安装完成"))) << upgrade.out;
    EXPECT_FALSE (upgrade.out.contains ("S ")) << upgrade.out;
    EXPECT_EQ (readVersionFile ("velvet-reverb"), "1.3.0");
    // Right after the upgrade, nothing is left to upgrade.
    EXPECT_EQ (run ({ "upgrade", "--all" }).out, utf8 ("没有可升级的产品\n"));

    auto uninstall = run ({ "uninstall", "velvet-reverb", "tavik-studio" });
    ASSERT_EQ (uninstall.status, 0) << uninstall.err;
    // The program has no uninstaller of its own, so its folder is deleted directly.
    EXPECT_EQ (uninstall.out, utf8 ("丝绒混响 已卸载\nS 已移除（未找到官方卸载器，直接删除目录）\n"));
    EXPECT_FALSE (Platform::get().vst3Folder().getChildFile ("Velvet Reverb.vst3").exists());

    auto unknown = run ({ "install", "no-such-product" });
    EXPECT_EQ (unknown.status, 1);
    EXPECT_EQ (unknown.err, utf8 ("目录里没有这个产品：no-such-product\n"));
}

TEST_F (CommandLineInstalls, CtrlCCancelsAndRemovesThePartialFile)
{
    serveCatalogue ("/slow.zip", "1.2.0");
    // The callback blocks the reader until the download is under way, then sends SIGINT as Ctrl-C
    // would.
    auto cancelled = run ({ "install", "velvet-reverb" }, {},
                          [&] (pid_t pid)
                          {
                              // Once bytes flow, the user presses Ctrl-C.
                              waitUntil ([&] { return packages.bytesSent ("/slow.zip") > 20000; }, 10000);
                              ::kill (pid, SIGINT);
                          });
    // 130 is 128 plus SIGINT's number 2. Since runProgram reports death by a signal as -1, this
    // shows the program caught the interrupt and exited by itself.
    EXPECT_EQ (cancelled.status, 130);
    EXPECT_TRUE (cancelled.err.contains (utf8 ("丝绒混响  已取消"))) << cancelled.err;
    // The partial download file, named tavikhub-*, is removed from the temp folder, and nothing is
    // installed.
    EXPECT_TRUE (Platform::get().tempFolder().findChildFiles (juce::File::findFiles, false, "tavikhub-*").isEmpty())
        << "the partial download is gone";
    EXPECT_FALSE (Platform::get().vst3Folder().getChildFile ("Velvet Reverb.vst3").exists());
}
