// How much of a core the hub uses while nothing happens: the real window on the
// screen (run under Xvfb), the framework's own message loop, the local demo service.
// The process's CPU time (getrusage) is read over 30 s for a bare window of the
// framework (the floor: every window on Linux runs a display-rate timer), then over
// 30 s with the hub signed out, and 30 s signed in with no download.
//
//   xvfb-run -a tavikhub-bench-idle [seconds]

#include "app/HubTypeface.h"
#include "app/HubWindow.h"
#include "service/demo/DemoService.h"

#include <sys/resource.h>

#include <iostream>

void installXErrorHandler();

namespace
{
double cpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

double floorPercent = 0.0;

/** Measures CPU over a span of the message loop, then runs next. */
void measure (const char* what, int seconds, std::function<void()> next)
{
    const double start = cpuSeconds();
    juce::Timer::callAfterDelay (seconds * 1000,
                                 [=]
                                 {
                                     const double percent = 100.0 * (cpuSeconds() - start) / seconds;
                                     std::cout << "idle, " << what << ": " << juce::String (percent, 2) << " % of a core over "
                                               << seconds << " s";
                                     if (floorPercent > 0.0)
                                         std::cout << "; above the bare window: " << juce::String (percent - floorPercent, 2)
                                                   << " % (goal < 0.5 %), ratio " << juce::String (percent / floorPercent, 2);
                                     else
                                         floorPercent = percent;
                                     std::cout << std::endl;
                                     next();
                                 });
}
} // namespace

int main (int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi (argv[1]) : 30;

    juce::TemporaryFile dataName ("idle");
    const auto data = dataName.getFile();
    data.createDirectory();
    juce::File (TAVIKHUB_DEMO_DATA).copyDirectoryTo (data);
    DemoService service ({ data, 0 });
    if (! service.start())
        return 1;

    int status = 0;
    installXErrorHandler(); // bare Xvfb has no window manager
    {
        juce::ScopedJuceInitialiser_GUI gui;
        HubDefaultLookAndFeel lookAndFeel;

        juce::DocumentWindow window ("Tavik", juce::Colours::white, 0);
        juce::Component bare;
        bare.setSize (1180, 780);
        window.setContentNonOwned (&bare, true);
        window.setVisible (true);
        std::unique_ptr<HubWindow> hub;

        measure ("a bare window of the framework", seconds,
                 [&]
                 {
                     hub = std::make_unique<HubWindow> (HubSettings { service.serviceUrl(), service.siteUrl() });
                     window.setContentNonOwned (hub.get(), true);
                     juce::Timer::callAfterDelay (
                         2000,
                         [&]
                         {
                             measure ("hub signed out", seconds,
                                      [&]
                                      {
                                          hub->accountEditor.setText ("demo", false);
                                          hub->passwordEditor.setText ("tavik2026", false);
                                          hub->attemptSignIn();
                                          // Let the sign-in and its first repaint settle before measuring.
                                          juce::Timer::callAfterDelay (
                                              5000,
                                              [&]
                                              {
                                                  if (! hub->isSignedIn())
                                                      status = 1;
                                                  measure ("hub signed in", seconds,
                                                           [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
                                              });
                                      });
                         });
                 });

        juce::MessageManager::getInstance()->runDispatchLoop();
        window.clearContentComponent();
        hub.reset();
    }
    service.stop();
    data.deleteRecursively();
    return status;
}
