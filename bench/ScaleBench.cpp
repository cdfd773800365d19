// What a large catalogue costs: the demo's 13 products against the same with 5,000
// more plugins, side by side in one run.
//
// Two measures of the real window (run under Xvfb), each in a fresh program, as a user
// meets them: the program's CPU time (getrusage) from Return on the sign-in card until
// the signed-in view is settled and painted, and for 20 wheel-scroll steps of the
// product list, each painted. The goal for both ratios: at most 2.0.
//
// Two parts of that work, measured alone in this process: the catalogue fetch (reply
// parsing, the installation state of every product, the display list) on the thread's
// CPU time, and one paint of the list as its viewport shows it.
//
//   xvfb-run -a tavikhub-bench-scale [rounds]

#include "app/HubTypeface.h"
#include "app/HubWindow.h"
#include "bench/BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "platform/Platform.h"
#include "service/SignIn.h"

#include <sys/resource.h>

#include <iomanip>
#include <iostream>
#include <map>

void installXErrorHandler();

namespace juce
{
// The framework's own step of its message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int extraPlugins = 5000;
constexpr const char* account = "demo";
constexpr const char* password = "tavik2026";

double cpuSeconds (int who)
{
    rusage usage {};
    ::getrusage (who, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

/** Runs the message loop for a while. */
void pumpFor (int milliseconds);

/** Runs the message loop until the condition holds, sleeping between messages. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::dispatchNextMessageOnSystemQueue (false);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    pumpUntil ([end] { return juce::Time::getMillisecondCounter() > end; });
}

//==============================================================================
/** The demo service in a process of its own, so its work is not counted. */
class ServiceProcess
{
public:
    explicit ServiceProcess (int extra)
    {
        if (! process.start (juce::StringArray { TAVIKHUB_DEMO_SERVICE, "--data", TAVIKHUB_DEMO_DATA, "--port", "0",
                                                 "--extra-plugins", juce::String (extra) }))
            return;

        // Byte by byte: the framework's read waits until its buffer is full.
        std::string output;
        char c = 0;
        while (output.find ('\n') == std::string::npos && process.readProcessOutput (&c, 1) == 1)
            output += c;
        site = juce::String (output)
                   .fromFirstOccurrenceOf ("listening on ", false, false)
                   .upToFirstOccurrenceOf ("\n", false, false)
                   .trim();
    }

    ~ServiceProcess() { process.kill(); }

    HubSettings settings() const { return { site + "/api/hub", site }; }
    bool ok() const { return site.isNotEmpty(); }

private:
    juce::ChildProcess process;
    juce::String site;
};

//==============================================================================
/** One fresh program: the window, the sign-in, then 20 wheel steps; prints both
    CPU times. */
int measureWindow (const HubSettings& settings)
{
    installXErrorHandler(); // bare Xvfb has no window manager
    juce::ScopedJuceInitialiser_GUI gui;
    HubDefaultLookAndFeel lookAndFeel;

    juce::DocumentWindow window ("Tavik", juce::Colours::white, 0);
    auto hub = std::make_unique<HubWindow> (settings);
    window.setContentNonOwned (hub.get(), true);
    window.centreWithSize (1180, 780);
    window.setVisible (true);

    if (window.getPeer() == nullptr)
        return 1;
    // Let the sign-in card settle on the screen.
    pumpFor (1500);

    hub->accountEditor.setText (account, false);
    hub->passwordEditor.setText (password, false);

    const double signInStart = cpuSeconds (RUSAGE_SELF);
    hub->attemptSignIn();
    if (! pumpUntil ([&] { return hub->isSignedIn() && hub->getSession().getNewsFetchCount() > 0; }))
        return 1;
    // The window paints at the display's pace: give it a few frames to show the view.
    pumpFor (250);
    const double signIn = cpuSeconds (RUSAGE_SELF) - signInStart;

    auto& viewport = hub->listViewport;
    const auto centre = viewport.getLocalBounds().getCentre().toFloat();
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (source, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &viewport, &viewport, now, centre, now, 0,
                                  false);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -50.0f / 256.0f; // one notch of an X11 wheel, downwards

    const double scrollStart = cpuSeconds (RUSAGE_SELF);
    int travelled = 0;
    for (int step = 0; step < 20; ++step)
    {
        // A brisk turn of the wheel: a notch every 40 ms, each shown before the next.
        // A short list turns back at its end, so every step moves it.
        const int before = viewport.getViewPositionY();
        viewport.mouseWheelMove (event, wheel);
        if (viewport.getViewPositionY() == before)
        {
            wheel.deltaY = -wheel.deltaY;
            viewport.mouseWheelMove (event, wheel);
        }
        travelled += std::abs (viewport.getViewPositionY() - before);
        pumpFor (40);
    }
    const double scroll = cpuSeconds (RUSAGE_SELF) - scrollStart;

    std::cout << "signin " << signIn << "\nscroll " << scroll << "\nscrolled " << travelled << std::endl;

    window.clearContentComponent();
    hub.reset();
    return 0;
}

/** Runs measureWindow in a fresh process of this program. */
std::map<juce::String, double> runWindow (const juce::String& self, const HubSettings& settings)
{
    juce::ChildProcess child;
    std::map<juce::String, double> result;
    if (! child.start (juce::StringArray { self, "--window", settings.serviceUrl, settings.siteUrl },
                       juce::ChildProcess::wantStdOut))
        return result;

    juce::StringArray lines;
    lines.addLines (child.readAllProcessOutput());
    for (auto& line : lines)
        if (line.containsChar (' '))
            result[line.upToFirstOccurrenceOf (" ", false, false)] =
                line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
    return result;
}

//==============================================================================
/** The catalogue fetch alone, on this thread's CPU time. */
double measureFetch (const HubSettings& settings, const juce::String& token, Catalogue& catalogue, std::vector<Item>& rows)
{
    const double start = cpuSeconds (RUSAGE_THREAD);
    auto fetched = catalogue.fetch (settings.serviceUrl, Platform::get().platformName(), token);
    const double seconds = cpuSeconds (RUSAGE_THREAD) - start;
    rows = std::move (fetched.displayList);
    return seconds;
}

/** One paint of the list as a 560 x 660 viewport shows it, scrolled to the middle;
    the mean of 50, since one is below the clock's resolution. */
double measurePaint (const std::vector<Item>& rows)
{
    ItemsPage page;
    juce::Viewport viewport;
    viewport.setViewedComponent (&page, false);
    viewport.setSize (560, 660);
    page.setRows (rows);
    page.setBounds (0, 0, 550, page.contentHeight());
    viewport.setViewPosition (0, page.contentHeight() / 2);

    juce::Image image (juce::Image::ARGB, 560, 660, true);
    constexpr int paints = 50;
    const double start = cpuSeconds (RUSAGE_THREAD);
    for (int i = 0; i < paints; ++i)
    {
        juce::Graphics g (image);
        viewport.paintEntireComponent (g, true);
    }
    return (cpuSeconds (RUSAGE_THREAD) - start) / paints;
}

juce::String ms (double seconds)
{
    return juce::String (seconds * 1000.0, 1) + " ms";
}

void report (const char* what, const std::vector<double>& small, const std::vector<double>& large, bool goal)
{
    const double a = median (small), b = median (large);
    std::cout << std::left << std::setw (44) << what << " 13: " << std::setw (10) << ms (a) << " 5013: " << std::setw (10)
              << ms (b) << " ratio " << juce::String (a > 0.0 ? b / a : 0.0, 2) << (goal ? "  (goal <= 2.0)" : "") << std::endl;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    if (args[0] == "--window")
        return measureWindow ({ args[1], args[2] });

    const int rounds = args.isEmpty() ? 5 : juce::jmax (1, args[0].getIntValue());

    // Everything the hub writes goes into a home of its own.
    juce::TemporaryFile homeName ("scale");
    const auto home = homeName.getFile();
    for (auto [variable, folder] : { std::pair { "HOME", "" },
                                     { "XDG_DATA_HOME", ".local/share" },
                                     { "XDG_CONFIG_HOME", ".config" },
                                     { "XDG_CACHE_HOME", ".cache" } })
    {
        const auto path = home.getChildFile (folder);
        path.createDirectory();
        ::setenv (variable, path.getFullPathName().toRawUTF8(), 1);
    }

    ServiceProcess smallService (0), largeService (extraPlugins);
    if (! smallService.ok() || ! largeService.ok())
    {
        std::cerr << "the demo service did not start" << std::endl;
        return 1;
    }

    std::cout << "scale: the demo catalogue (13 products) against 5,000 more plugins; medians of " << rounds << " rounds"
              << std::endl;

    std::map<juce::String, std::vector<double>> small, large;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        for (int round = 0; round < rounds; ++round)
            for (auto* service : { &smallService, &largeService })
            {
                auto measured = runWindow (self, service->settings());
                if (measured.count ("signin") == 0)
                {
                    std::cerr << "a window run failed" << std::endl;
                    return 1;
                }
                auto& into = service == &smallService ? small : large;
                into["signin"].push_back (measured["signin"]);
                into["scroll"].push_back (measured["scroll"]);
                into["scrolled"].push_back (measured["scrolled"]);
            }

        for (auto* service : { &smallService, &largeService })
        {
            auto& into = service == &smallService ? small : large;
            const auto reply = requestSignIn (service->settings(), account, password);
            if (! reply.ok)
                return 1;
            Catalogue catalogue;
            std::vector<Item> rows;
            for (int round = 0; round < rounds; ++round)
            {
                into["fetch"].push_back (measureFetch (service->settings(), reply.token, catalogue, rows));
                into["paint"].push_back (measurePaint (rows));
            }
        }
    }

    report ("window: sign-in, Return to the settled view", small["signin"], large["signin"], true);
    report ("window: 20 wheel-scroll steps of the list", small["scroll"], large["scroll"], true);
    std::cout << "(the wheel moved the list by " << median (small["scrolled"]) << " and " << median (large["scrolled"])
              << " pixels)" << std::endl;
    report ("alone: catalogue fetch, states, display list", small["fetch"], large["fetch"], false);
    report ("alone: one paint of the visible list", small["paint"], large["paint"], false);

    home.deleteRecursively();
    return 0;
}
