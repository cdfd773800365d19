#include "support/TestSupport.h"

#include "app/HubWindow.h"

#include <cstdlib>

namespace
{
const char* const environmentNames[] = { "HOME",           "XDG_DATA_HOME",        "XDG_CONFIG_HOME",
                                         "XDG_CACHE_HOME", "TAVIKHUB_SERVICE_URL", "TAVIKHUB_SITE_URL" };

void setEnvironment (const char* name, const juce::String& value)
{
    if (value.isEmpty())
        ::unsetenv (name);
    else
        ::setenv (name, value.toRawUTF8(), 1);
}
} // namespace

TestHome::TestHome()
{
    for (auto* name : environmentNames)
        saved.emplace_back (name,
                            juce::String (juce::CharPointer_UTF8 (std::getenv (name) != nullptr ? std::getenv (name) : "")));

    char pattern[] = "/tmp/tavikhub-test-XXXXXX";
    root = juce::File (juce::String (::mkdtemp (pattern)));
    home = root.getChildFile ("home");
    dataHome = home.getChildFile (".local/share");
    configHome = home.getChildFile (".config");
    cacheHome = home.getChildFile (".cache");
    for (auto& f : { dataHome, configHome, cacheHome })
        f.createDirectory();

    setEnvironment ("HOME", home.getFullPathName());
    setEnvironment ("XDG_DATA_HOME", dataHome.getFullPathName());
    setEnvironment ("XDG_CONFIG_HOME", configHome.getFullPathName());
    setEnvironment ("XDG_CACHE_HOME", cacheHome.getFullPathName());
    setEnvironment ("TAVIKHUB_SERVICE_URL", {});
    setEnvironment ("TAVIKHUB_SITE_URL", {});
}

TestHome::~TestHome()
{
    for (auto& [name, value] : saved)
        setEnvironment (name.toRawUTF8(), value);
    root.deleteRecursively();
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
juce::String LocalService::defaultCatalog()
{
    return juce::CharPointer_UTF8 (R"({
      "software": [
        { "id": "tavik-studio", "name": "工作站", "desc": "音乐制作", "version": "2.4.0", "url": "studio.zip" },
        { "id": "tavik-orchestra", "name": "交响乐团", "desc": "管弦乐音色库", "version": "1.8.2", "url": "orchestra.zip" },
        { "id": "tavik-drumkit", "name": "鼓手", "desc": "原声鼓组", "version": "3.0.1", "url": "drumkit.zip" }
      ],
      "plugins": [
        { "id": "velvet-reverb", "name": "丝绒混响", "desc": "算法混响", "version": "1.2.0", "url": "velvet.zip" },
        { "id": "tape-echo", "name": "磁带回声", "desc": "磁带延迟", "version": "2.1.0", "url": "tape.zip" }
      ]
    })");
}

juce::String LocalService::defaultNews()
{
    return juce::CharPointer_UTF8 (R"({ "news": [
        { "id": "1", "type": "promo", "title": "冬季特惠", "body": "全部插件五折", "action": "promo", "ts": 1 },
        { "id": "2", "type": "update", "title": "磁带回声 2.1", "body": "新增抖动同步", "action": "open:tape-echo", "ts": 2 },
        { "id": "3", "type": "new", "title": "新品上市", "body": "丝绒混响", "action": "open:velvet-reverb", "ts": 3 }
    ] })");
}

LocalService::LocalService()
    : LocalService (Data {})
{
}

LocalService::LocalService (Data data, juce::File certificate, juce::File privateKey)
    : folderName ("service"),
      folder (folderName.getFile())
{
    folder.createDirectory();

    juce::Array<juce::var> accounts;
    for (auto [account, password] : { std::pair { TestAccounts::account, TestAccounts::password },
                                      std::pair { TestAccounts::quotedAccount, TestAccounts::quotedPassword } })
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("account", account);
        o->setProperty ("passwordHash", DemoService::hashPassword (password, true));
        accounts.add (juce::var (o));
    }
    folder.getChildFile ("accounts.json").replaceWithText (juce::JSON::toString (juce::var (accounts)));
    folder.getChildFile ("catalog.json").replaceWithText (data.catalog.isNotEmpty() ? data.catalog : defaultCatalog());
    folder.getChildFile ("news.json").replaceWithText (data.news.isNotEmpty() ? data.news : defaultNews());
    folder.getChildFile ("packages").createDirectory();
    folder.getChildFile ("update").createDirectory();
    folder.getChildFile ("installs.json").replaceWithText (data.installs.isNotEmpty() ? data.installs : "{}");

    service = std::make_unique<DemoService> (DemoService::Options { folder, 0, certificate, privateKey });
    if (! service->start())
        throw std::runtime_error ("the local service did not start");
}

LocalService::~LocalService()
{
    service.reset();
    folder.deleteRecursively();
}

HubSettings LocalService::settings() const
{
    return { service->serviceUrl(), service->siteUrl() };
}

//==============================================================================
bool signIn (HubWindow& hub, const juce::String& account, const juce::String& password)
{
    hub.accountEditor.setText (account, false);
    hub.passwordEditor.setText (password, false);
    hub.attemptSignIn();
    return pumpUntil ([&] { return ! hub.isSigningIn() && hub.listViewport.isVisible(); }, 15000);
}

juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

void saveArtifact (const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File (TAVIKHUB_TEST_ARTIFACTS);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (closeTo (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance)
{
    return area.getIntersection (image.getBounds()).getWidth() * area.getIntersection (image.getBounds()).getHeight() -
           countPixels (image, area, background, tolerance);
}

namespace
{
void sendMouse (juce::Component& component, juce::Point<int> down, juce::Point<int> up, bool rightButton, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto mods = rightButton ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)
                                  : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::getCurrentTime();

    juce::MouseEvent press (source, down.toFloat(), mods, 1.0f, 0, 0, 0, 0, &component, &component, now, down.toFloat(), now, 1,
                            false);
    component.mouseDown (press);
    juce::MouseEvent release (source, up.toFloat(), mods, 1.0f, 0, 0, 0, 0, &component, &component, now, down.toFloat(), now, 1,
                              dragged);
    component.mouseUp (release);
}
} // namespace

void clickAt (juce::Component& component, juce::Point<int> position, bool rightButton)
{
    sendMouse (component, position, position, rightButton, false);
}

void dragFromTo (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
{
    sendMouse (component, from, to, false, true);
}
