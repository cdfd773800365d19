// The download manager against curl: one 300 MB package from a server on 127.0.0.1,
// fetched alternately by both, five times each; prints the ratio of the throughputs.
//
//   tavikhub-bench-download [megabytes]

#include "BenchSupport.h"

#include "downloads/DownloadManager.h"
#include "service/demo/DemoService.h"

int main (int argc, char** argv)
{
    const int megabytes = argc > 1 ? std::atoi (argv[1]) : 300;
    const int rounds = 5;

    juce::TemporaryFile folderName ("bench");
    const auto folder = folderName.getFile();
    const auto packages = folder.getChildFile ("packages");
    packages.createDirectory();
    folder.getChildFile ("catalog.json").replaceWithText ("{}");
    const auto package = packages.getChildFile ("big.zip");
    if (! shell ("head -c " + std::to_string (megabytes) + "M /dev/urandom > " + quoted (package)))
        return 1;

    DemoService service ({ folder, 0, {}, {}, packages, 0 });
    if (! service.start())
        return 1;
    const auto url = service.siteUrl() + "/packages/big.zip";
    const auto target = folder.getChildFile ("curl-copy");

    DownloadManager manager (folder.getChildFile ("downloads"));
    manager.installStep = [] (DownloadManager& m, DownloadManager::Task::Ptr task, const juce::File& file)
    {
        file.deleteFile();
        m.completeTask (*task);
    };

    std::vector<double> hub, curl;
    for (int round = 0; round < rounds; ++round)
    {
        hub.push_back (secondsOf (
            [&]
            {
                auto task = manager.addTask ("big", "big", "1", url, true);
                while (task->isActive())
                    juce::Thread::sleep (1);
                if (task->state != DownloadManager::Task::Done)
                    std::cerr << "download failed: " << task->errorText << std::endl;
            }));
        curl.push_back (secondsOf ([&] { shell ("curl -s -o " + quoted (target) + " '" + url.toStdString() + "'"); }));
        target.deleteFile();
    }

    const double hubRate = megabytes / median (hub), curlRate = megabytes / median (curl);
    std::cout << "download " << megabytes << " MB, median of " << rounds << ": hub " << juce::String (hubRate, 1)
              << " MB/s, curl " << juce::String (curlRate, 1) << " MB/s" << std::endl;
    std::cout << "download throughput ratio hub/curl: " << juce::String (hubRate / curlRate, 3) << " (goal >= 0.95)" << std::endl;
    service.stop();
    folder.deleteRecursively();
    return 0;
}
