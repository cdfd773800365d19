/*
 * Runs one tavikhub command per process. parseArguments turns the arguments into Options, and run
 * either prints help or a usage error, or signs in. Sign-in uses the given account with a password
 * from readPassword, or else the remembered sign-in. It drives a HubSession by pumping a
 * DispatchQueue until a listener it registered reports the outcome. After that, list and news
 * print the session's fetched data as text or as JSON from jsonText, and uninstall acts product by
 * product. Install and upgrade pass a product list to install, which starts downloads, redraws
 * progress while waiting and turns SIGINT or SIGTERM into cancelling them.
 */
#include "app/cli/CommandLine.h"

#include "app/DispatchQueue.h"
#include "app/HubSession.h"
#include "catalogue/InstallState.h"
#include "service/SignIn.h"
#include "service/Text.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <map>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace
{
// Statuses returned by run; install also returns 130 when a signal interrupted it.
enum ExitStatus
{
    done = 0,
    failed = 1,
    wrongUse = 2
};

/** The texts of --help, one per command; "" is the program's own. */
juce::String helpText (const juce::String& command)
{
    // Option text shared by every command that signs in, appended after that command's own usage.
    const auto signInOptions = utf8 ("  --account 账号   用这个账号登录，密码从标准输入读取（终端上提示输入且不回显）；\n"
                                     "                   省略时使用记住的登录\n");

    if (command == "login")
        return utf8 ("用法：tavikhub login [--account 账号] [--remember]\n\n"
                     "登录厂商账号并检查账号和密码。密码从不出现在命令行上。\n\n") +
               signInOptions + utf8 ("  --remember       登录成功后记住账号和密码，与窗口的“记住密码”相同\n");

    if (command == "list")
        return utf8 ("用法：tavikhub list [--json] [--account 账号]\n\n"
                     "登录后列出产品目录的两个部分（大件软件、音频插件）和每个产品在本机的状态。\n\n") +
               signInOptions + utf8 ("  --json           以 JSON 输出\n");

    if (command == "install")
        return utf8 ("用法：tavikhub install <产品 ID>… [--account 账号]\n\n"
                     "登录后下载并安装这些产品（两个同时进行，其余排队），已是最新版本的跳过。\n"
                     "在终端上显示进度条；按 Ctrl-C 取消全部下载并删除未完成的文件。\n\n") +
               signInOptions;

    if (command == "uninstall")
        return utf8 ("用法：tavikhub uninstall <产品 ID>… [--account 账号]\n\n"
                     "登录后卸载这些产品：插件删除其 VST3 包，程序交给它的卸载程序，没有卸载程序时删除其文件夹。\n\n") +
               signInOptions;

    if (command == "upgrade")
        return utf8 ("用法：tavikhub upgrade --all [--account 账号]\n\n"
                     "登录后把所有可升级的产品下载并安装为目录里的新版本。\n\n") +
               signInOptions + utf8 ("  --all            升级全部可升级的产品（必须给出）\n");

    if (command == "news")
        return utf8 ("用法：tavikhub news [--json] [--account 账号]\n\n登录后显示厂商动态。\n\n") + signInOptions +
               utf8 ("  --json           以 JSON 输出\n");

    // Any other command gets the general usage, including the empty one left when help was asked
    // for without a command.
    return utf8 ("用法：tavikhub <命令> [选项]\n\n"
                 "Tavik 软件管理器的命令行版本，与窗口共用设置、数据文件夹、记住的登录和日志。\n\n"
                 "命令：\n"
                 "  login    登录并检查账号（可记住登录）\n"
                 "  list     列出产品目录及安装状态\n"
                 "  news     显示厂商动态\n"
                 "  install    下载并安装产品\n"
                 "  uninstall  卸载产品\n"
                 "  upgrade    升级全部可升级的产品（--all）\n\n"
                 "需要服务的命令都会先登录：给出 --account 时密码从标准输入读取，否则使用记住的登录。\n"
                 "每个命令都有 --help。\n");
}

// Everything parseArguments gathered; a non-empty error makes run stop with wrongUse before any
// other field is used.
struct Options
{
    // Empty when no command was given, or after the help command was turned into the help flag.
    juce::String command;
    // Collected only for install and uninstall.
    juce::StringArray productIds;
    bool all = false;
    juce::String account;
    bool remember = false;
    bool json = false;
    bool help = false;
    juce::String error; ///< wrong use, already worded
};

// Scans left to right, and the first argument without a leading dash becomes the command. Most
// options are accepted only once that command is known, so --json before list is an unknown
// option. For example, install a b --account=x gives command install, ids a and b, and account x.
// The first error stops the scan and returns the partly filled Options.
Options parseArguments (const juce::StringArray& args)
{
    Options o;
    const juce::StringArray commands { "login", "list", "news", "install", "uninstall", "upgrade", "help" };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        // Accepted anywhere, before or after the command.
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (o.command.isEmpty() && ! a.startsWith ("-"))
        {
            if (! commands.contains (a))
            {
                o.error = utf8 ("未知的命令：") + a;
                return o;
            }
            o.command = a;
        }
        else if ((o.command == "install" || o.command == "uninstall") && ! a.startsWith ("-"))
            o.productIds.add (a);
        else if (a == "--all" && o.command == "upgrade")
            o.all = true;
        else if ((a == "--account" || a.startsWith ("--account=")) && o.command != "help")
        {
            o.account = a.startsWith ("--account=") ? a.fromFirstOccurrenceOf ("=", false, false)
                                                    : (i + 1 < args.size() ? args[++i] : juce::String());
            if (o.account.trim().isEmpty())
                o.error = utf8 ("--account 需要一个账号");
        }
        else if (a == "--remember" && o.command == "login")
            o.remember = true;
        else if (a == "--json" && (o.command == "list" || o.command == "news"))
            o.json = true;
        else
            o.error = utf8 ("未知的选项：") + a;

        if (o.error.isNotEmpty())
            return o;
    }

    // The help command becomes the help flag with no command, so run prints the general usage.
    if (o.command == "help")
    {
        o.command.clear();
        o.help = true;
    }
    // Required arguments are checked only after the scan and not when help was asked for, so
    // install --help shows the usage instead of an error.
    if ((o.command == "install" || o.command == "uninstall") && o.productIds.isEmpty() && ! o.help)
        o.error = o.command + utf8 (" 需要至少一个产品 ID");
    if (o.command == "upgrade" && ! o.all && ! o.help)
        o.error = utf8 ("upgrade 需要 --all");
    return o;
}

/** JSON text of strings, arrays and objects, with Chinese left as UTF-8 (the
    framework's writer escapes every non-ASCII character). */
juce::String jsonText (const juce::var& v, const juce::String& indent = {})
{
    // Arrays and objects recurse with the indent grown by two spaces per level; empty ones print
    // as [] and {}.
    if (auto* array = v.getArray())
    {
        if (array->isEmpty())
            return "[]";
        juce::StringArray parts;
        for (auto& element : *array)
            parts.add (indent + "  " + jsonText (element, indent + "  "));
        return "[\n" + parts.joinIntoString (",\n") + "\n" + indent + "]";
    }

    if (auto* object = v.getDynamicObject())
    {
        juce::StringArray parts;
        // Property names go through the same quoting as values.
        for (auto& property : object->getProperties())
            parts.add (indent + "  " + jsonText (property.name.toString(), indent + "  ") + ": " +
                       jsonText (property.value, indent + "  "));
        return parts.isEmpty() ? "{}" : "{\n" + parts.joinIntoString (",\n") + "\n" + indent + "}";
    }

    juce::String quoted ("\"");
    for (auto p = v.toString().getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '"' || c == '\\')
            quoted << '\\' << juce::String::charToString (c);
        else if (c < 0x20)
            quoted << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            quoted << juce::String::charToString (c);
    }
    return quoted + "\"";
}

void print (std::ostream& stream, const juce::String& text)
{
    // Flushes after every write, so a progress line redrawn with a carriage return shows at once.
    stream << text.toRawUTF8() << std::flush;
}

/** Hears the outcome of one sign-in attempt. */
struct SignInOutcome : public HubSession::Listener
{
    // Set by either callback; run pumps the queue until this is true.
    bool finished = false;
    bool succeeded = false;
    juce::String failure;

    void signInFailed (const juce::String& message) override
    {
        failure = message;
        finished = true;
    }

    void signedIn() override
    {
        succeeded = true;
        finished = true;
    }
};

/** Hears the ends of downloads. */
struct DownloadOutcomes : public HubSession::Listener
{
    // Set by install before the listener is added; called for each finished download the session
    // reports.
    std::function<void (DownloadManager::Task::Ptr, bool)> onFinished;
    void downloadFinished (DownloadManager::Task::Ptr task, bool ok) override { onFinished (task, ok); }
};

// Written by the signal handler and reset by InterruptGuard; read by install's wait loop.
std::atomic<bool> interrupted { false };

// Only sets the flag; install polls it between passes of the queue.
void onInterrupt (int)
{
    interrupted = true;
}

/** Ctrl-C asks the install to cancel its downloads instead of ending the program. */
struct InterruptGuard
{
    // Clears any earlier interrupt, then routes SIGINT and SIGTERM to onInterrupt and keeps the
    // previous handlers. The zero-initialised sigaction sets no flags.
    InterruptGuard()
    {
        interrupted = false;
        struct sigaction action
        {
        };
        action.sa_handler = onInterrupt;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, &previous);
        sigaction (SIGTERM, &action, &previousTerm);
    }

    // Restores the earlier handlers when install returns, so afterwards the signals act as before.
    ~InterruptGuard()
    {
        sigaction (SIGINT, &previous, nullptr);
        sigaction (SIGTERM, &previousTerm, nullptr);
    }

    struct sigaction previous
    {
    }, previousTerm {};
};

/** A bar of 20 cells for a fraction (clamped). */
juce::String bar (double fraction)
{
    // For example, 0.47 gives 9 filled cells and 11 dashes; values below 0 or above 1 give an
    // empty or a full bar.
    const int filled = juce::jlimit (0, 20, (int) (fraction * 20.0));
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", 20 - filled) + "]";
}

// One catalogue item as a JSON object for list --json. Its local state is one of three fixed
// words, and any state other than installed and upgradeAvailable is written as notInstalled.
juce::var productJson (const HubSession& session, const Item& item)
{
    auto* o = new juce::DynamicObject();
    const auto state = session.itemState (item);
    o->setProperty ("id", item.id);
    o->setProperty ("name", item.name);
    o->setProperty ("desc", item.desc);
    o->setProperty ("version", item.version);
    o->setProperty ("url", item.url);
    o->setProperty ("state", state == ItemState::installed          ? "installed"
                             : state == ItemState::upgradeAvailable ? "upgradeAvailable"
                                                                    : "notInstalled");
    o->setProperty ("installedVersion", installedVersion (item, session.getCatalogue().installsLookup()));
    o->setProperty ("status", stateText (state, item.version));
    return juce::var (o);
}
} // namespace

// Starts a download for each product the session says needs one, counts products without a package
// as failures and reports up-to-date ones. It then waits for all tasks while showing progress.
// Returns 130 after an interrupt, failed when any download or package failed, else done.
int CommandLine::install (HubSession& session, DispatchQueue& queue, const std::vector<Item>& products)
{
    InterruptGuard guard;
    DownloadOutcomes outcomes;
    std::vector<DownloadManager::Task::Ptr> tasks;
    int failures = 0;
    // Clears the progress line before printing the session's notice, so the notice doesn't land
    // inside a redrawn bar; failed downloads go to err.
    outcomes.onFinished = [&] (DownloadManager::Task::Ptr, bool ok)
    {
        if (! ok)
            ++failures;
        clearProgress();
        print (ok ? out : err, session.getNotice() + "\n");
    };
    session.addListener (&outcomes);

    for (auto& product : products)
    {
        DownloadManager::Task::Ptr started;
        // Only downloadStarted leaves a task to wait for.
        switch (session.primaryAction (product, &started))
        {
        case HubSession::Action::downloadStarted:
            tasks.push_back (started);
            break;
        case HubSession::Action::noPackage:
            ++failures;
            print (err, session.getNotice() + "\n");
            break;
        case HubSession::Action::none:
            print (out, product.name + utf8 (" 已是最新版本 v") + product.version + "\n");
            break;
        }
    }

    // True once no task is active; an empty list counts as ended, so when nothing started there is
    // no wait.
    const auto allEnded = [&tasks] { return std::none_of (tasks.begin(), tasks.end(), [] (auto& t) { return t->isActive(); }); };

    bool cancelled = false;
    // Each pass where runUntil gives up at its 200 limit with the condition still false redraws
    // the progress; an interrupt ends the wait early.
    while (! queue.runUntil ([&] { return allEnded() || (interrupted && ! cancelled); }, 200))
        showProgress (tasks);

    // After an interrupt, every task is cancelled and the queue is pumped until all have ended,
    // with no further redraw.
    if (interrupted && ! cancelled)
    {
        cancelled = true;
        for (auto& t : tasks)
            DownloadManager::cancel (*t);
        queue.runUntil (allEnded);
    }

    // The last results are posted just before their tasks end.
    queue.runPending();
    clearProgress();
    session.removeListener (&outcomes);

    // An interrupt wins over failures, even if the downloads had already ended.
    if (interrupted)
        return 130;
    return failures > 0 ? failed : done;
}

// Builds one line from the active tasks: the name, a bar only while downloading, and the status
// text.
void CommandLine::showProgress (const std::vector<DownloadManager::Task::Ptr>& tasks)
{
    juce::StringArray parts;
    for (auto& t : tasks)
        if (t->isActive())
            parts.add (t->name + " " +
                       (t->state == DownloadManager::Task::Downloading ? bar (t->progress) + " " : juce::String()) +
                       DownloadManager::statusText (*t));
    const auto line = parts.joinIntoString ("   ");

    // On a terminal the carriage return and erase sequence redraw the line in place, and
    // progressShown tells clearProgress there is something to wipe.
    if (outputIsTerminal)
    {
        print (out, "\r\x1b[K" + line);
        progressShown = true;
    }
    else if (line != lastProgressLine)
    {
        // Plain lines for a log or a pipe: only when something changed by a step.
        juce::StringArray coarse;
        // The percent drops to a step of ten: progress 0.47 gives 4 times 10, written 40%. A pipe
        // therefore gets a new line only when a task crosses a step or changes state.
        for (auto& t : tasks)
            if (t->isActive())
                coarse.add (t->name + " " +
                            (t->state == DownloadManager::Task::Downloading ? juce::String ((int) (t->progress * 10.0) * 10) + "%"
                                                                            : DownloadManager::statusText (*t)));
        const auto coarseLine = coarse.joinIntoString ("   ");
        if (coarseLine.isNotEmpty() && coarseLine != lastProgressLine)
            print (out, coarseLine + "\n");
        // Kept for the next call's comparison.
        lastProgressLine = coarseLine;
    }
}

// Wipes the in-place progress line before other output, only when one was drawn.
void CommandLine::clearProgress()
{
    if (progressShown)
        print (out, "\r\x1b[K");
    progressShown = false;
}

int CommandLine::run (const juce::StringArray& args)
{
    const auto options = parseArguments (args);
    // Usage errors go to err with a hint and status 2 before anything signs in.
    if (options.error.isNotEmpty())
    {
        print (err, options.error + utf8 ("（tavikhub --help 查看用法）\n"));
        return wrongUse;
    }
    // Asked-for help goes to out with status 0; no command at all prints the general usage to err
    // with status 2.
    if (options.help || options.command.isEmpty())
    {
        print (options.help ? out : err, helpText (options.command));
        return options.help ? done : wrongUse;
    }

    // Sign in first: with the account given, or as remembered.
    juce::String account, password;
    // A given account takes its password from readPassword. With no reader, or nothing read, the
    // password stays empty.
    if (options.account.isNotEmpty())
    {
        account = options.account;
        if (auto typed = readPassword ? readPassword() : std::nullopt)
            password = *typed;
    }
    else if (auto remembered = RememberedSignIn::load())
    {
        account = remembered->account;
        password = remembered->password;
    }
    else
    {
        print (err, utf8 ("没有记住的登录：请用 --account 指定账号\n"));
        return failed;
    }

    // The session gets this queue's dispatcher, and every wait below pumps the queue with
    // runUntil.
    DispatchQueue queue;
    HubSession session (settings, platform, queue.dispatcher());
    // Only login with --remember installs a callback that always answers yes.
    if (options.command == "login" && options.remember)
        session.setRememberSignIn ([] { return true; });

    SignInOutcome outcome;
    // Added before signIn so the outcome delivered while the queue runs is heard.
    session.addListener (&outcome);

    // Any start result other than started is reported with the missing-fields text.
    if (session.signIn (account, password) != HubSession::SignInStart::started)
    {
        print (err, SignInText::missingFields() + "\n");
        return failed;
    }
    // Blocks until signedIn or signInFailed sets finished.
    queue.runUntil ([&] { return outcome.finished; });
    session.removeListener (&outcome);

    if (! outcome.succeeded)
    {
        print (err, outcome.failure + "\n");
        return failed;
    }

    if (options.command == "login")
    {
        print (out,
               utf8 ("已登录：") + session.getAccount() + (options.remember ? utf8 ("（已记住登录）\n") : juce::String ("\n")));
        return done;
    }

    if (options.command == "list")
    {
        // A catalogue that was not fetched is a failure, unlike an empty one, which prints a
        // notice below.
        if (! session.catalogueFetched())
        {
            print (err, utf8 ("无法获取产品目录：") + SignInText::networkError() + "\n");
            return failed;
        }

        const auto software = session.getCatalogue().getSoftware();
        const auto plugins = session.getCatalogue().getPlugins();

        if (options.json)
        {
            auto* root = new juce::DynamicObject();
            // Two arrays, under software and plugins, each item built by productJson.
            for (auto [name, list] : { std::pair { "software", &software }, std::pair { "plugins", &plugins } })
            {
                juce::Array<juce::var> array;
                for (auto& item : *list)
                    array.add (productJson (session, item));
                root->setProperty (name, array);
            }
            print (out, jsonText (juce::var (root)) + "\n");
            return done;
        }

        // The text form follows the session's display list: header rows print alone, and product
        // rows print indented with id and state.
        for (auto& row : session.getDisplayList())
        {
            if (row.isHeader)
                print (out, row.name + "\n");
            else
                print (out, "  " + row.name + " (" + row.id + ")  " + stateText (session.itemState (row), row.version) + "\n");
        }
        if (session.getDisplayList().empty())
            print (out, utf8 ("产品目录是空的\n"));
        return done;
    }

    if (options.command == "install" || options.command == "uninstall" || options.command == "upgrade")
    {
        if (! session.catalogueFetched())
        {
            print (err, utf8 ("无法获取产品目录：") + SignInText::networkError() + "\n");
            return failed;
        }

        // Any unknown ID stops the whole command before anything is installed or uninstalled.
        std::vector<Item> products;
        for (auto& id : options.productIds)
        {
            auto product = session.getCatalogue().findProduct (id);
            if (! product)
            {
                print (err, utf8 ("目录里没有这个产品：") + id + "\n");
                return failed;
            }
            products.push_back (*product);
        }

        // Products not installed are only reported, and the command returns done whatever the
        // session's notices say.
        if (options.command == "uninstall")
        {
            for (auto& product : products)
            {
                if (! session.isInstalled (product))
                {
                    print (out, product.name + utf8 (" 未安装\n"));
                    continue;
                }
                session.uninstall (product);
                print (out, session.getNotice() + "\n");
            }
            return done;
        }

        // The parser gives upgrade no IDs, so the list is built from software, then plugins, whose
        // state is upgradeAvailable.
        if (options.command == "upgrade")
        {
            auto catalogue = session.getCatalogue().getSoftware();
            for (auto& p : session.getCatalogue().getPlugins())
                catalogue.push_back (p);
            for (auto& p : catalogue)
                if (session.itemState (p) == ItemState::upgradeAvailable)
                    products.push_back (p);
            if (products.empty())
            {
                print (out, utf8 ("没有可升级的产品\n"));
                return done;
            }
        }
        // Install and upgrade share the download path.
        return install (session, queue, products);
    }

    // news
    if (! session.newsFetched())
    {
        print (err, utf8 ("无法获取动态：") + SignInText::networkError() + "\n");
        return failed;
    }

    // Six fields per news item, all written as strings by jsonText.
    if (options.json)
    {
        juce::Array<juce::var> array;
        for (auto& item : session.getNews())
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("id", item.id);
            o->setProperty ("type", item.type);
            o->setProperty ("title", item.title);
            o->setProperty ("body", item.body);
            o->setProperty ("action", item.action);
            o->setProperty ("ts", item.ts);
            array.add (juce::var (o));
        }
        print (out, jsonText (array) + "\n");
        return done;
    }

    for (auto& item : session.getNews())
    {
        // The badge is chosen by type: promo and update each have their own, and any other type
        // gets the third.
        const auto badge = item.type == "promo" ? utf8 ("惠") : item.type == "update" ? utf8 ("更") : utf8 ("新");
        print (out, "[" + badge + "] " + item.title + "\n    " + item.body + "\n");
    }
    if (session.getNews().empty())
        print (out, utf8 ("暂无动态\n"));
    return done;
}

// Prompts on standard error, so standard output stays free for lists and JSON.
std::optional<juce::String> readPasswordFromStandardInput()
{
    termios saved {};
    // Counts as a terminal only when the settings could be read, since they are needed to restore
    // echo.
    const bool terminal = ::isatty (STDIN_FILENO) == 1 && ::tcgetattr (STDIN_FILENO, &saved) == 0;

    if (terminal)
    {
        std::cerr << juce::String (juce::CharPointer_UTF8 ("密码：")).toRawUTF8() << std::flush;
        auto quiet = saved;
        // Only echo is cleared; TCSAFLUSH also discards input typed before the prompt.
        quiet.c_lflag &= ~(tcflag_t) ECHO;
        ::tcsetattr (STDIN_FILENO, TCSAFLUSH, &quiet);
    }

    std::string line;
    const bool got = static_cast<bool> (std::getline (std::cin, line));

    if (terminal)
    {
        ::tcsetattr (STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed, so a newline ends the prompt line.
        std::cerr << std::endl;
    }

    // End of input with nothing read gives no password; a last line without a newline is still
    // used.
    if (! got && line.empty())
        return std::nullopt;
    // Drops the carriage return of input that ends lines with CR LF.
    if (! line.empty() && line.back() == '\r')
        line.pop_back();
    return textFromBytes (line.data(), line.size());
}
