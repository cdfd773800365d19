// Installing a plugin package of about 2,000 files and 200 MB from a file already
// downloaded, against `unzip -q` into a folder plus `cp -r` of the bundle into place,
// alternately, five times each; prints the ratio of the times.
//
//   tavikhub-bench-install [megabytes] [files]

#include "BenchSupport.h"

#include "downloads/PackageInstaller.h"
#include "platform/LinuxPlatform.h"

int main (int argc, char** argv)
{
    const int megabytes = argc > 1 ? std::atoi (argv[1]) : 200;
    const int files = argc > 2 ? std::atoi (argv[2]) : 2000;
    const int rounds = 5;

    // A private HOME, so the installer's places are the benchmark's own.
    juce::TemporaryFile rootName ("bench");
    const auto root = rootName.getFile();
    const auto home = root.getChildFile ("home");
    home.getChildFile (".cache").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    // The package: Bench.vst3 with files of random bytes in 40 folders.
    const auto source = root.getChildFile ("source");
    const auto resources = source.getChildFile ("Bench.vst3/Contents/Resources");
    source.getChildFile ("Bench.vst3/Contents/x86_64-linux").createDirectory();
    const long long perFile = (long long) megabytes * 1024 * 1024 / files;
    for (int i = 0; i < files; ++i)
    {
        const auto dir = resources.getChildFile ("set" + juce::String (i % 40));
        dir.createDirectory();
        juce::MemoryBlock data ((size_t) perFile);
        juce::Random random (i + 1);
        random.fillBitsRandomly (data.getData(), data.getSize());
        dir.getChildFile ("sample" + juce::String (i) + ".bin").replaceWithData (data.getData(), data.getSize());
    }
    const auto package = root.getChildFile ("bench.zip");
    if (! shell ("cd " + quoted (source) + " && zip -q -r -y " + quoted (package) + " ."))
        return 1;

    LinuxPlatform platform;
    PackageInstaller installer (platform);
    DownloadManager manager (platform.tempFolder());
    const auto vst3 = platform.vst3Folder();
    const auto tools = root.getChildFile ("tools");
    const auto toolsTarget = root.getChildFile ("tools-vst3");
    toolsTarget.createDirectory();

    std::vector<double> hub, pair;
    for (int round = 0; round < rounds; ++round)
    {
        // The installer deletes the package it installed: it works on a copy.
        const auto copy = platform.tempFolder().getChildFile ("bench-copy.zip");
        package.copyFileTo (copy);
        shell ("sync");
        hub.push_back (secondsOf (
            [&]
            {
                DownloadManager::Task::Ptr task (new DownloadManager::Task());
                task->id = "bench";
                task->version = "1";
                installer.installPluginPackage (manager, *task, copy);
                if (task->state != DownloadManager::Task::Done)
                    std::cerr << "install failed: " << task->errorText << std::endl;
            }));
        vst3.getChildFile ("Bench.vst3").deleteRecursively();

        shell ("sync");
        pair.push_back (secondsOf (
            [&]
            {
                shell ("unzip -q " + quoted (package) + " -d " + quoted (tools) + " && cp -r " +
                       quoted (tools.getChildFile ("Bench.vst3")) + " " + quoted (toolsTarget));
            }));
        tools.deleteRecursively();
        toolsTarget.getChildFile ("Bench.vst3").deleteRecursively();
    }

    std::cout << "install " << megabytes << " MB in " << files << " files, median of " << rounds << ": hub "
              << juce::String (median (hub), 3) << " s, unzip + cp -r " << juce::String (median (pair), 3) << " s" << std::endl;
    std::cout << "install time ratio hub/(unzip+cp): " << juce::String (median (hub) / median (pair), 3) << " (goal <= 1.1)"
              << std::endl;
    root.deleteRecursively();
    return 0;
}
