// tavikhub: the hub on the command line.

#include "app/cli/CommandLine.h"
#include "service/Text.h"

#include <cstring>

#include <iostream>

#include <unistd.h>

// Passes the arguments without the program name, converted from raw bytes. It also tells
// CommandLine whether standard output is a terminal, which chooses redrawn progress or plain
// lines; run's result becomes the exit status.
int main (int argc, char** argv)
{
    auto& platform = Platform::get();
    platform.prepareProcess();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (textFromBytes (argv[i], std::strlen (argv[i])));

    CommandLine cli (HubSettings::fromEnvironment(), platform, std::cout, std::cerr, readPasswordFromStandardInput,
                     ::isatty (STDOUT_FILENO) == 1);
    return cli.run (args);
}
