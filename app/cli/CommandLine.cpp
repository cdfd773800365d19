#include "app/cli/CommandLine.h"

#include "app/DispatchQueue.h"
#include "app/HubSession.h"
#include "catalogue/InstallState.h"
#include "service/SignIn.h"
#include "service/Text.h"

#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace
{
enum ExitStatus
{
    done = 0,
    failed = 1,
    wrongUse = 2
};

/** The texts of --help, one per command; "" is the program's own. */
juce::String helpText (const juce::String& command)
{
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

    if (command == "news")
        return utf8 ("用法：tavikhub news [--json] [--account 账号]\n\n登录后显示厂商动态。\n\n") + signInOptions +
               utf8 ("  --json           以 JSON 输出\n");

    return utf8 ("用法：tavikhub <命令> [选项]\n\n"
                 "Tavik 软件管理器的命令行版本，与窗口共用设置、数据文件夹、记住的登录和日志。\n\n"
                 "命令：\n"
                 "  login    登录并检查账号（可记住登录）\n"
                 "  list     列出产品目录及安装状态\n"
                 "  news     显示厂商动态\n\n"
                 "需要服务的命令都会先登录：给出 --account 时密码从标准输入读取，否则使用记住的登录。\n"
                 "每个命令都有 --help。\n");
}

struct Options
{
    juce::String command;
    juce::String account;
    bool remember = false;
    bool json = false;
    bool help = false;
    juce::String error; ///< wrong use, already worded
};

Options parseArguments (const juce::StringArray& args)
{
    Options o;
    const juce::StringArray commands { "login", "list", "news", "help" };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        if (a == "--help" || a == "-h")
            o.help = true;
        else if (o.command.isEmpty() && ! a.startsWith ("-"))
        {
            if (! commands.contains (a))
                return { {}, {}, false, false, false, utf8 ("未知的命令：") + a };
            o.command = a;
        }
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

    if (o.command == "help")
    {
        o.command.clear();
        o.help = true;
    }
    return o;
}

/** JSON text of strings, arrays and objects, with Chinese left as UTF-8 (the
    framework's writer escapes every non-ASCII character). */
juce::String jsonText (const juce::var& v, const juce::String& indent = {})
{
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
    stream << text.toRawUTF8() << std::flush;
}

/** Hears the outcome of one sign-in attempt. */
struct SignInOutcome : public HubSession::Listener
{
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

int CommandLine::run (const juce::StringArray& args)
{
    const auto options = parseArguments (args);
    if (options.error.isNotEmpty())
    {
        print (err, options.error + utf8 ("（tavikhub --help 查看用法）\n"));
        return wrongUse;
    }
    if (options.help || options.command.isEmpty())
    {
        print (options.help ? out : err, helpText (options.command));
        return options.help ? done : wrongUse;
    }

    // Sign in first: with the account given, or as remembered.
    juce::String account, password;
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

    DispatchQueue queue;
    HubSession session (settings, platform, queue.dispatcher());
    if (options.command == "login" && options.remember)
        session.setRememberSignIn ([] { return true; });

    SignInOutcome outcome;
    session.addListener (&outcome);

    if (session.signIn (account, password) != HubSession::SignInStart::started)
    {
        print (err, SignInText::missingFields() + "\n");
        return failed;
    }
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

    // news
    if (! session.newsFetched())
    {
        print (err, utf8 ("无法获取动态：") + SignInText::networkError() + "\n");
        return failed;
    }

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
        const auto badge = item.type == "promo" ? utf8 ("惠") : item.type == "update" ? utf8 ("更") : utf8 ("新");
        print (out, "[" + badge + "] " + item.title + "\n    " + item.body + "\n");
    }
    if (session.getNews().empty())
        print (out, utf8 ("暂无动态\n"));
    return done;
}

std::optional<juce::String> readPasswordFromStandardInput()
{
    termios saved {};
    const bool terminal = ::isatty (STDIN_FILENO) == 1 && ::tcgetattr (STDIN_FILENO, &saved) == 0;

    if (terminal)
    {
        std::cerr << juce::String (juce::CharPointer_UTF8 ("密码：")).toRawUTF8() << std::flush;
        auto quiet = saved;
        quiet.c_lflag &= ~(tcflag_t) ECHO;
        ::tcsetattr (STDIN_FILENO, TCSAFLUSH, &quiet);
    }

    std::string line;
    const bool got = static_cast<bool> (std::getline (std::cin, line));

    if (terminal)
    {
        ::tcsetattr (STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << std::endl;
    }

    if (! got && line.empty())
        return std::nullopt;
    if (! line.empty() && line.back() == '\r')
        line.pop_back();
    return juce::String::fromUTF8 (line.data(), (int) line.size());
}
