#include "service/demo/DemoService.h"

#include "service/Text.h"

#include <httplib.h>
#include <sodium.h>

#include <condition_variable>
#include <thread>

namespace
{
// A missing file or malformed JSON gives a void var, which callers test with isObject or isArray.
juce::var loadJson (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString());
}

std::string toJson (const juce::var& v)
{
    return juce::JSON::toString (v, true).toStdString();
}

// The error shape the client reads: "ok" false and an "error" text.
juce::var failure (const juce::String& message)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("ok", false);
    o->setProperty ("error", message);
    return juce::var (o);
}

/** A package file's SHA-256 in hex, remembered while the file stays the same. */
juce::String packageChecksum (const juce::File& file)
{
    static std::mutex cacheLock;
    static std::map<juce::String, std::pair<juce::String, juce::String>> cache; // path -> (size+time, hash)

    // The stamp is the size and the modification time in milliseconds; when either changes, the
    // cached entry no longer matches and the file is hashed again.
    const auto stamp = juce::String (file.getSize()) + "/" + juce::String (file.getLastModificationTime().toMilliseconds());
    {
        // The lock is released while hashing, so two requests may hash the same file at once; the
        // later result is the one stored.
        std::lock_guard<std::mutex> l (cacheLock);
        if (auto it = cache.find (file.getFullPathName()); it != cache.end() && it->second.first == stamp)
            return it->second.second;
    }

    juce::FileInputStream in (file);
    // An unreadable file gives an empty checksum and is not cached.
    if (! in.openedOk())
        return {};
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init (&hash);
    juce::HeapBlock<char> buffer (1 << 16);
    for (int n; (n = in.read (buffer.get(), 1 << 16)) > 0;)
        crypto_hash_sha256_update (&hash, reinterpret_cast<const unsigned char*> (buffer.get()), (unsigned long long) n);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final (&hash, digest);
    // Group size 0 gives no separators, so the 32-byte digest becomes 64 lowercase hex digits.
    const auto hex = juce::String::toHexString (digest, (int) sizeof (digest), 0).toLowerCase();

    std::lock_guard<std::mutex> l (cacheLock);
    cache[file.getFullPathName()] = { stamp, hex };
    return hex;
}
} // namespace

// Shared by every request thread and the owner's calls; each field is used under lock, and wake
// waits on that same mutex.
struct DemoService::State
{
    mutable std::mutex lock;
    // Each successful login adds one entry; no route removes a token.
    std::map<juce::String, juce::String> tokens; // token -> account
    // Requests per exact path without the query, counted before any override or route answers.
    std::map<juce::String, int> counts;
    // Only the latest request per path is kept.
    std::map<juce::String, SeenRequest> last;
    // A canned body and content type for a path, served ahead of every route and method.
    std::map<juce::String, std::pair<juce::String, juce::String>> overrides; // path -> body, type
    juce::StringArray reports;
    // Keyed by account, then platform, then package id, with the version as value.
    juce::var installs; // loaded once, then changed by reports
    // Applied to every request before it is answered.
    int delayMs = 0;
    // Set by stop and not cleared afterwards.
    bool stopping = false;
    std::condition_variable wake; // ends held replies when the service stops
};

// Loads installs.json once. When it is missing or not an object, an empty object is used instead,
// so the install route always finds an object at the root.
DemoService::DemoService (Options o)
    : options (std::move (o)),
      state (std::make_unique<State>())
{
    state->installs = loadJson (options.dataFolder.getChildFile ("installs.json"));
    if (! state->installs.isObject())
        state->installs = juce::var (new juce::DynamicObject());
}

DemoService::~DemoService()
{
    stop();
}

juce::String DemoService::siteUrl() const
{
    // TLS is used only when both certificate and key are given, which is the same test start uses,
    // so the scheme matches the server that was built. The port is whatever start bound.
    const bool tls = options.certificate != juce::File() && options.privateKey != juce::File();
    return juce::String (tls ? "https" : "http") + "://127.0.0.1:" + juce::String (boundPort);
}

juce::String DemoService::serviceUrl() const
{
    return siteUrl() + "/api/hub";
}

bool DemoService::start()
{
    // libsodium must be initialised before randombytes, hashing and verification are used; calling
    // sodium_init again returns without failing.
    if (sodium_init() < 0)
        return false;

    if (options.certificate != juce::File() && options.privateKey != juce::File())
        server = std::make_unique<httplib::SSLServer> (options.certificate.getFullPathName().toRawUTF8(),
                                                       options.privateKey.getFullPathName().toRawUTF8());
    else
        server = std::make_unique<httplib::Server>();

    // False when the server could not be set up, for example when the TLS certificate or key
    // cannot be loaded.
    if (! server->is_valid())
        return false;

    // The library's default also sets SO_REUSEPORT, which lets a second service bind a
    // port that is already serving and take part of its connections.
    server->set_socket_options (
        [] (socket_t sock)
        {
            int yes = 1;
            ::setsockopt (sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*> (&yes), sizeof (yes));
        });

    installRoutes();

    // Port 0 asks for any free port and remembers the one chosen; a fixed port that cannot be
    // bound gives -1.
    if (options.port == 0)
        boundPort = server->bind_to_any_port ("127.0.0.1");
    else
        boundPort = server->bind_to_port ("127.0.0.1", options.port) ? options.port : -1;

    if (boundPort <= 0)
        return false;

    // Wait until it serves, or until listening ended without ever serving.
    auto listening = std::make_shared<std::atomic<bool>> (true);
    // The shared flag outlives start if needed and lets the wait loop below end when
    // listen_after_bind returns without the server ever running, so start cannot spin for ever.
    thread = std::thread (
        [this, listening]
        {
            server->listen_after_bind();
            *listening = false;
        });
    while (! server->is_running() && *listening)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Listening already ended, so the join returns at once.
    if (! server->is_running())
    {
        thread.join();
        return false;
    }
    return true;
}

// Sets stopping and wakes every waiter first, so delayed replies and throttled downloads end
// before server->stop waits for them, then joins the listen thread. The destructor calls this too;
// on a second call the thread is no longer joinable.
void DemoService::stop()
{
    {
        // Set under the lock so that the wait predicates, checked under the same lock, cannot miss
        // it.
        std::lock_guard<std::mutex> l (state->lock);
        state->stopping = true;
    }
    state->wake.notify_all();

    if (server != nullptr)
        server->stop();
    if (thread.joinable())
        thread.join();
}

// Zero for a path never requested; the path must match exactly, without the query.
int DemoService::requestCount (const juce::String& path) const
{
    std::lock_guard<std::mutex> l (state->lock);
    auto it = state->counts.find (path);
    return it == state->counts.end() ? 0 : it->second;
}

// A default SeenRequest when the path was never requested.
DemoService::SeenRequest DemoService::lastRequest (const juce::String& path) const
{
    std::lock_guard<std::mutex> l (state->lock);
    auto it = state->last.find (path);
    return it == state->last.end() ? SeenRequest {} : it->second;
}

juce::StringArray DemoService::installationReports() const
{
    std::lock_guard<std::mutex> l (state->lock);
    return state->reports;
}

// Takes effect from the next request to that path.
void DemoService::overrideReply (const juce::String& path, const juce::String& body, const juce::String& contentType)
{
    std::lock_guard<std::mutex> l (state->lock);
    state->overrides[path] = { body, contentType };
}

void DemoService::clearOverrides()
{
    std::lock_guard<std::mutex> l (state->lock);
    state->overrides.clear();
}

// Read by each request as it arrives, so a change applies to requests that start afterwards.
void DemoService::setReplyDelay (int milliseconds)
{
    std::lock_guard<std::mutex> l (state->lock);
    state->delayMs = milliseconds;
}

// Example: 10 gives the id "gen-plugin-00010", the kind at index 10 % 8 = 2, and version "1.3.1",
// since 10 % 7 = 3 and 10 % 3 = 1.
juce::var DemoService::generatedPlugin (int number)
{
    static const char* const kinds[] = { "混响", "延迟", "压缩器", "均衡器", "合唱", "失真", "限制器", "相位器" };
    const auto serial = juce::String (number).paddedLeft ('0', 5);

    auto* o = new juce::DynamicObject();
    o->setProperty ("id", "gen-plugin-" + serial);
    o->setProperty ("name", utf8 ("生成") + utf8 (kinds[number % 8]) + " " + serial);
    o->setProperty ("desc", utf8 ("演示大目录用的插件，没有安装包"));
    o->setProperty ("version", "1." + juce::String (number % 7) + "." + juce::String (number % 3));
    return juce::var (o);
}

// Produces the crypto_pwhash string that the login route verifies against the "passwordHash" of
// accounts.json; fast uses the cheapest limits. Empty on failure.
juce::String DemoService::hashPassword (const juce::String& password, bool fast)
{
    if (sodium_init() < 0)
        return {};

    char hash[crypto_pwhash_STRBYTES];
    const auto opslimit = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto memlimit = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str (hash, password.toRawUTF8(), password.getNumBytesAsUTF8(), opslimit, memlimit) != 0)
        return {};
    return hash;
}

void DemoService::installRoutes()
{
    auto& s = *server;
    // Handlers capture the raw State pointer. The destructor's stop joins the server thread before
    // the unique_ptr frees State.
    auto* st = state.get();
    const auto data = options.dataFolder;

    // Every request is counted and remembered; an override answers in place of the route.
    s.set_pre_routing_handler (
        [st] (const httplib::Request& req, httplib::Response& res)
        {
            // Records the request under the lock, then waits out the delay. wait_for releases the
            // lock while it waits, so other requests and the owner's calls go on meanwhile, and
            // stop ends the wait early.
            int delay = 0;
            std::optional<std::pair<juce::String, juce::String>> override;
            {
                std::lock_guard<std::mutex> l (st->lock);
                const juce::String path (req.path);
                st->counts[path]++;

                SeenRequest seen;
                seen.method = req.method;
                seen.path = path;
                juce::StringArray query;
                for (auto& [k, v] : req.params)
                    query.add (juce::String (k) + "=" + juce::String (juce::CharPointer_UTF8 (v.c_str())));
                seen.query = query.joinIntoString ("&");
                // Header names are lowercased; a header sent twice keeps only one value.
                for (auto& [k, v] : req.headers)
                    seen.headers[juce::String (k).toLowerCase().toStdString()] = v;
                st->last[path] = seen;

                delay = st->delayMs;
                if (auto it = st->overrides.find (path); it != st->overrides.end())
                    override = it->second;
            }

            if (delay > 0)
            {
                std::unique_lock<std::mutex> l (st->lock);
                st->wake.wait_for (l, std::chrono::milliseconds (delay), [st] { return st->stopping; });
            }

            if (override)
            {
                // The override's body and type replace the route's answer, whatever the method.
                res.set_content (override->first.toStdString(), override->second.toStdString());
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

    // The body is read only once a route takes the request.
    s.set_post_routing_handler (
        [st] (const httplib::Request& req, httplib::Response&)
        {
            std::lock_guard<std::mutex> l (st->lock);
            // Decoded with textFromBytes, so the record shows the body as sent, with bad bytes as
            // U+FFFD.
            st->last[juce::String (req.path)].body = textFromBytes (req.body.data(), req.body.size());
        });

    // A missing or unknown X-Hub-Token gives an empty account, which the routes answer with 401;
    // tokens are never empty, so an absent header cannot match.
    auto accountFor = [st] (const httplib::Request& req) -> juce::String
    {
        const auto token = req.get_header_value ("X-Hub-Token");
        std::lock_guard<std::mutex> l (st->lock);
        auto it = st->tokens.find (juce::String (token));
        return it == st->tokens.end() ? juce::String() : it->second;
    };

    s.Post ("/api/hub/login",
            [st, data] (const httplib::Request& req, httplib::Response& res)
            {
                juce::var body;
                // A malformed or non-object body is a 400 with the error shape; a wrong account or
                // password still answers 200, with "ok" false.
                if (juce::JSON::parse (textFromBytes (req.body.data(), req.body.size()), body).failed() || ! body.isObject())
                {
                    res.status = 400;
                    res.set_content (toJson (failure (utf8 ("请求格式错误"))), "application/json");
                    return;
                }

                const auto account = body.getProperty ("account", {}).toString();
                const auto password = body.getProperty ("password", {}).toString();

                bool verified = false;
                // accounts.json is read on every login, so it may change between requests. Every
                // entry with the account is checked, and the last one decides.
                if (auto accounts = loadJson (data.getChildFile ("accounts.json")); accounts.isArray())
                    for (auto& a : *accounts.getArray())
                        if (a.getProperty ("account", {}).toString() == account)
                        {
                            const auto hash = a.getProperty ("passwordHash", {}).toString();
                            // crypto_pwhash_str_verify returns 0 only when the password matches
                            // the stored hash string.
                            verified = crypto_pwhash_str_verify (hash.toRawUTF8(), password.toRawUTF8(),
                                                                 password.getNumBytesAsUTF8()) == 0;
                        }

                if (! verified)
                {
                    res.set_content (toJson (failure (utf8 ("账号或密码错误"))), "application/json");
                    return;
                }

                // 24 random bytes become a 48-digit hex token.
                unsigned char raw[24];
                randombytes_buf (raw, sizeof (raw));
                const auto token = juce::String::toHexString (raw, sizeof (raw), 0);
                {
                    std::lock_guard<std::mutex> l (st->lock);
                    // Earlier tokens of the same account stay valid.
                    st->tokens[token] = account;
                }

                auto* o = new juce::DynamicObject();
                o->setProperty ("ok", true);
                o->setProperty ("token", token);
                res.set_content (toJson (juce::var (o)), "application/json");
            });

    const auto packages = options.packagesFolder != juce::File() ? options.packagesFolder : data.getChildFile ("packages");

    // The catalogue is rebuilt from catalog.json on each request.
    s.Get ("/api/hub/catalog",
           [this, st, data, packages, accountFor, extraPlugins = options.extraPlugins] (const httplib::Request& req,
                                                                                        httplib::Response& res)
           {
               const auto account = accountFor (req);
               if (account.isEmpty())
               {
                   res.status = 401;
                   res.set_content (toJson (failure (utf8 ("登录已过期，请重新登录"))), "application/json");
                   return;
               }

               // Without a platform parameter, per-platform lookups use the key "none".
               const juce::String platform (req.get_param_value ("platform"));
               const auto catalog = loadJson (data.getChildFile ("catalog.json"));

               // Package addresses per platform; relative ones point at this service's packages/.
               auto entriesFor = [&] (const char* member)
               {
                   // Copies only id, name, desc and version, then resolves the url: an object is
                   // indexed by platform, and a plain string applies to every platform. Example:
                   // {"linux":"a.zip"} for platform linux gives "<site>/packages/a.zip", plus
                   // "sha256" when packages/a.zip exists. A value containing "://" passes
                   // unchanged, and an empty one leaves the url out.
                   juce::Array<juce::var> out;
                   if (auto list = catalog.getProperty (member, {}); list.isArray())
                       for (auto& e : *list.getArray())
                       {
                           auto* o = new juce::DynamicObject();
                           for (auto key : { "id", "name", "desc", "version" })
                               if (e.hasProperty (key))
                                   o->setProperty (key, e.getProperty (key, {}));

                           auto url = e.getProperty ("url", {});
                           if (url.isObject())
                               url = url.getProperty (juce::Identifier (platform.isNotEmpty() ? platform : "none"), {});
                           auto address = url.toString();
                           if (address.isNotEmpty() && ! address.contains ("://"))
                           {
                               if (auto package = packages.getChildFile (address); package.existsAsFile())
                                   o->setProperty ("sha256", packageChecksum (package));
                               address = siteUrl() + "/packages/" + address;
                           }
                           if (address.isNotEmpty())
                               o->setProperty ("url", address);
                           out.add (juce::var (o));
                       }
                   return out;
               };

               auto plugins = entriesFor ("plugins");
               // Generated plugins, numbered from 1, follow the file's own plugins.
               for (int n = 1; n <= extraPlugins; ++n)
                   plugins.add (generatedPlugin (n));

               auto* reply = new juce::DynamicObject();
               reply->setProperty ("ok", true);
               reply->setProperty ("plugins", plugins);
               reply->setProperty ("software", entriesFor ("software"));
               {
                   std::lock_guard<std::mutex> l (st->lock);
                   // A var copy of installs would share its objects, so the reply gets a JSON
                   // round-trip copy instead.
                   auto mine = st->installs.getProperty (juce::Identifier (account), {})
                                   .getProperty (juce::Identifier (platform.isNotEmpty() ? platform : "none"), {});
                   // A copy of its own: reports change the map while the reply is written.
                   reply->setProperty ("installs", mine.isObject() ? juce::JSON::parse (juce::JSON::toString (mine, true))
                                                                   : juce::var (new juce::DynamicObject()));
               }
               res.set_content (toJson (juce::var (reply)), "application/json");
           });

    s.Get ("/api/hub/news",
           [data] (const httplib::Request&, httplib::Response& res)
           {
               // When news.json is missing or has no "news" member, the reply carries an empty
               // list.
               auto news = loadJson (data.getChildFile ("news.json"));
               auto* reply = new juce::DynamicObject();
               reply->setProperty ("ok", true);
               reply->setProperty ("news", news.getProperty ("news", juce::Array<juce::var>()));
               res.set_content (toJson (juce::var (reply)), "application/json");
           });

    s.Post ("/api/hub/installed",
            [st, accountFor] (const httplib::Request& req, httplib::Response& res)
            {
                const auto account = accountFor (req);
                if (account.isEmpty())
                {
                    res.status = 401;
                    res.set_content (toJson (failure (utf8 ("登录已过期，请重新登录"))), "application/json");
                    return;
                }

                juce::var body;
                // The parse result is not checked: a bad body leaves a void var, so the id is
                // empty and the request gets the 400 below.
                juce::JSON::parse (textFromBytes (req.body.data(), req.body.size()), body);
                const auto platform = juce::String (req.get_param_value ("platform"));
                const auto id = body.getProperty ("pluginId", {}).toString();
                const auto version = body.getProperty ("version", {}).toString();
                if (id.isEmpty() || platform.isEmpty())
                {
                    res.status = 400;
                    res.set_content (toJson (failure (utf8 ("请求格式错误"))), "application/json");
                    return;
                }

                {
                    std::lock_guard<std::mutex> l (st->lock);
                    // Example of a report line: "acct linux rev-1 1.2.0".
                    st->reports.add (account + " " + platform + " " + id + " " + version);

                    // The root is always an object, because the constructor ensures it.
                    auto* root = st->installs.getDynamicObject();
                    auto perAccount = root->getProperty (juce::Identifier (account));
                    // A var holding a DynamicObject shares that object, so the levels created here
                    // and the setProperty below change installs itself.
                    if (! perAccount.isObject())
                        root->setProperty (juce::Identifier (account), perAccount = juce::var (new juce::DynamicObject()));
                    auto perPlatform = perAccount.getProperty (juce::Identifier (platform), {});
                    if (! perPlatform.isObject())
                        perAccount.getDynamicObject()->setProperty (juce::Identifier (platform),
                                                                    perPlatform = juce::var (new juce::DynamicObject()));
                    // A later report for the same id replaces its version.
                    perPlatform.getDynamicObject()->setProperty (juce::Identifier (id), version);
                }

                auto* reply = new juce::DynamicObject();
                reply->setProperty ("ok", true);
                res.set_content (toJson (juce::var (reply)), "application/json");
            });

    // The web site: a few pages, the update manifest and the downloads.
    for (auto page : { std::pair<const char*, const char*> { "/register", "注册 Tavik 账号" },
                       { "/account", "我的 Tavik 账号" },
                       { "/plugins", "Tavik 音频插件" } })
    {
        // Each page is a fixed HTML document with the title as both title and heading.
        const std::string title = page.second;
        s.Get (page.first,
               [title] (const httplib::Request&, httplib::Response& res)
               {
                   res.set_content ("<!doctype html><meta charset=\"utf-8\"><title>" + title + "</title><h1>" + title + "</h1>",
                                    "text/html; charset=utf-8");
               });
    }

    // Packages: plain files of one folder, at the speed the options allow.
    s.Get (R"(/packages/([^/]+))",
           [st, packages, rate = options.packageBytesPerSecond] (const httplib::Request& req, httplib::Response& res)
           {
               // The pattern takes one path segment as the name.
               const auto name = textFromBytes (req.matches[1].str().data(), req.matches[1].str().size());
               const auto file = packages.getChildFile (name);
               // A name that is empty, "." or "..", or that holds "/", gets the same 404 as a
               // missing file.
               if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/') || ! file.existsAsFile())
               {
                   res.status = 404;
                   res.set_content ("<html><body>404 Not Found</body></html>", "text/html");
                   return;
               }

               // Shared by every call of the provider and kept alive as long as the provider is.
               auto in = std::make_shared<juce::FileInputStream> (file);
               res.set_content_provider (
                   (size_t) file.getSize(), "application/zip",
                   [st, in, rate] (size_t offset, size_t length, httplib::DataSink& sink)
                   {
                       // Example: at 200000 bytes a second each piece is 200000 / 20 = 10000
                       // bytes, followed by a 50 ms pause. Pieces are never smaller than 4096
                       // bytes, and without a rate they are 64 KiB with no pause.
                       const size_t step = rate > 0 ? std::max<size_t> (4096, (size_t) rate / 20) : (1 << 16);
                       std::vector<char> buffer (std::min (step, length));
                       // The provider is asked for an offset on each call, so the stream is
                       // positioned again every time.
                       in->setPosition ((juce::int64) offset);
                       const auto n = in->read (buffer.data(), (int) buffer.size());
                       // Returning false ends the response, at end of file or when the client no
                       // longer takes data.
                       if (n <= 0 || ! sink.write (buffer.data(), (size_t) n))
                           return false;
                       if (rate > 0)
                       {
                           std::unique_lock<std::mutex> l (st->lock);
                           // Waiting on wake rather than sleeping lets stop end a throttled
                           // download at once.
                           st->wake.wait_for (l, std::chrono::milliseconds (50), [st] { return st->stopping; });
                           return ! st->stopping;
                       }
                       return true;
                   });
           });
    // Without an update package, /update serves the files of the data folder's "update" directory
    // as they are.
    if (options.updatePackage == juce::File())
    {
        s.set_mount_point ("/update", data.getChildFile ("update").getFullPathName().toStdString());
        return;
    }

    // The hub's own update: a manifest naming this service's copy of the package.
    const auto update = options.updatePackage;
    const auto packageName = update.getFileName();
    // The manifest names only a "linux" package, at this service's address, with the file name
    // URL-escaped.
    s.Get ("/update/tavikhub.json",
           [this, version = options.updateVersion, packageName] (const httplib::Request&, httplib::Response& res)
           {
               auto* manifest = new juce::DynamicObject();
               manifest->setProperty ("version", version);
               manifest->setProperty ("linux", siteUrl() + "/update/" + juce::URL::addEscapeChars (packageName, false));
               res.set_content (toJson (juce::var (manifest)), "application/json");
           });
    s.Get ("/update/" + juce::URL::addEscapeChars (packageName, false).toStdString(),
           [update] (const httplib::Request&, httplib::Response& res)
           {
               // The package is read whole on each request; a file that cannot be read gives a 404
               // with no body.
               juce::MemoryBlock bytes;
               if (! update.loadFileAsData (bytes))
               {
                   res.status = 404;
                   return;
               }
               res.set_content (static_cast<const char*> (bytes.getData()), bytes.getSize(), "application/zip");
           });
}
