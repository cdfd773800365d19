// tavikhub-demo-service: the local vendor service for development and the demo.
//
//   tavikhub-demo-service --data DIR [--port N] [--cert FILE --key FILE]
//                         [--packages DIR] [--package-rate BYTES_PER_SECOND]
//                         [--extra-plugins N] [--update-package ZIP --update-version VERSION]
//   tavikhub-demo-service --hash-password PASSWORD

#include "platform/Platform.h"
#include "service/demo/DemoService.h"

#include <csignal>
#include <iostream>

namespace
{
volatile std::sig_atomic_t stopRequested = 0;

void onSignal (int)
{
    stopRequested = 1;
}

juce::String option (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {})
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    // Each argument is converted from UTF-8, so non-ASCII paths and passwords reach the options
    // intact.
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // Hashing needs no data folder, so it prints the hash and exits before any option or
    // catalog.json check.
    if (args.contains ("--hash-password"))
    {
        std::cout << DemoService::hashPassword (option (args, "--hash-password")) << std::endl;
        return 0;
    }

    DemoService::Options options;
    // Relative paths resolve against the working directory; an absolute path is taken as it is.
    // Without --data the working directory itself is the data folder.
    options.dataFolder = juce::File::getCurrentWorkingDirectory().getChildFile (option (args, "--data", "."));
    options.port = option (args, "--port", "0").getIntValue();
    if (args.contains ("--packages"))
        options.packagesFolder = juce::File::getCurrentWorkingDirectory().getChildFile (option (args, "--packages"));
    options.packageBytesPerSecond = option (args, "--package-rate", "0").getIntValue();
    if (args.contains ("--update-package"))
    {
        options.updatePackage = juce::File::getCurrentWorkingDirectory().getChildFile (option (args, "--update-package"));
        options.updateVersion = option (args, "--update-version");
    }
    // jlimit clamps the count, so a negative value becomes 0 and anything above a million becomes
    // 1000000.
    options.extraPlugins = juce::jlimit (0, 1000000, option (args, "--extra-plugins", "0").getIntValue());
    // --key is read only together with --cert; if --key is missing, privateKey resolves to the
    // working directory itself.
    if (args.contains ("--cert"))
    {
        options.certificate = juce::File::getCurrentWorkingDirectory().getChildFile (option (args, "--cert"));
        options.privateKey = juce::File::getCurrentWorkingDirectory().getChildFile (option (args, "--key"));
    }

    // A missing catalogue exits with 2, which keeps it apart from a failure to listen, which exits
    // with 1.
    if (! options.dataFolder.getChildFile ("catalog.json").existsAsFile())
    {
        std::cerr << "no catalog.json in " << options.dataFolder.getFullPathName() << std::endl;
        return 2;
    }

    Platform::get().prepareProcess();
    DemoService service (options);
    if (! service.start())
    {
        // With --port omitted, this prints port 0 rather than the free port it tried.
        std::cerr << "could not listen on 127.0.0.1:" << options.port << std::endl;
        return 1;
    }

    std::cout << "listening on " << service.siteUrl() << std::endl << "service " << service.serviceUrl() << std::endl;

    // The handlers only set the flag, so the loop below notices a signal within about 100 ms and
    // then stops the service normally.
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
    while (! stopRequested)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

    service.stop();
    return 0;
}
