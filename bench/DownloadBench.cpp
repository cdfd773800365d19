// The download manager against curl: one 300 MB package from a server on 127.0.0.1,
// fetched alternately by both, five times each; prints the ratio of the throughputs.
//
//   tavikhub-bench-download [megabytes]

#include "BenchSupport.h"

#include "downloads/DownloadManager.h"

int main (int argc, char** argv)
{
    const int megabytes = argc > 1 ? std::atoi (argv[1]) : 300;
    const int rounds = 9;

    juce::TemporaryFile folderName ("bench");
    const auto folder = folderName.getFile();
    const auto packages = folder.getChildFile ("packages");
    packages.createDirectory();
    folder.getChildFile ("catalog.json").replaceWithText ("{}");
    const auto package = packages.getChildFile ("big.zip");
    if (! shell ("head -c " + std::to_string (megabytes) + "M /dev/urandom > " + quoted (package)))
        return 1;

    // The server runs as a process of its own, the same for both clients.
    juce::ChildProcess server;
    if (! server.start (juce::StringArray { TAVIKHUB_DEMO_SERVICE, "--data", folder.getFullPathName(), "--packages",
                                            packages.getFullPathName(), "--port", "0" },
                        juce::ChildProcess::wantStdOut))
        return 1;
    juce::String site;
    for (juce::String line; site.isEmpty();)
    {
        char c = 0;
        if (server.readProcessOutput (&c, 1) != 1)
            return 1;
        if (c != '\n')
            line += c;
        else if (line.startsWith ("listening on "))
            site = line.fromFirstOccurrenceOf ("listening on ", false, false);
        else
            line.clear();
    }
    const auto url = site + "/packages/big.zip";
    const auto target = folder.getChildFile ("curl-copy");

    DownloadManager manager (folder.getChildFile ("downloads"));
    // The received file is removed after the clock stopped, as curl's is.
    juce::File received;
    manager.installStep = [&received] (DownloadManager& m, DownloadManager::Task::Ptr task, const juce::File& file)
    {
        received = file;
        m.completeTask (*task);
    };

    // The clock stops when the manager says the task ended: no polling competes with it.
    juce::WaitableEvent ended;
    manager.onFinished = [&ended] (DownloadManager::Task::Ptr, bool) { ended.signal(); };

    std::vector<double> hub, curl;
    for (int round = 0; round < rounds; ++round)
    {
        hub.push_back (secondsOf (
            [&]
            {
                auto task = manager.addTask ("big", "big", "1", url, true);
                ended.wait (-1);
                if (task->state != DownloadManager::Task::Done)
                    std::cerr << "download failed: " << task->errorText << std::endl;
            }));
        received.deleteFile();
        curl.push_back (secondsOf ([&] { shell ("curl -s -o " + quoted (target) + " '" + url.toStdString() + "'"); }));
        target.deleteFile();
    }

    const double hubRate = megabytes / median (hub), curlRate = megabytes / median (curl);
    std::cout << "download " << megabytes << " MB, median of " << rounds << ": hub " << juce::String (hubRate, 1)
              << " MB/s, curl " << juce::String (curlRate, 1) << " MB/s" << std::endl;
    std::cout << "download throughput ratio hub/curl: " << juce::String (hubRate / curlRate, 3) << " (goal >= 0.95)" << std::endl;
    server.kill();
    folder.deleteRecursively();
    return 0;
}
