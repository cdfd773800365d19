// The demo VST3 plugin this repository builds, packaged, installed by the hub and
// loaded from the VST3 folder the way a host does.

#include "downloads/PackageInstaller.h"
#include "platform/LinuxPlatform.h"
#include "support/PackageServer.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#ifdef TAVIKHUB_DEMO_PLUGIN_LIBRARY

// The library path is three levels inside the bundle, so three getParentDirectory calls give the
// bundle folder.
TEST (Vst3Hosting, TheInstalledDemoPluginLoadsInAHost)
{
    // .../Tavik Demo Gain.vst3/Contents/x86_64-linux/Tavik Demo Gain.so
    const auto bundle = juce::File (TAVIKHUB_DEMO_PLUGIN_LIBRARY).getParentDirectory().getParentDirectory().getParentDirectory();
    ASSERT_TRUE (bundle.getFileName().endsWith (".vst3")) << bundle.getFullPathName();

    ZipWriter zip;
    // Every file of the built bundle goes into the archive with its stat mode, under a "Tavik Demo
    // Gain/" folder, so the installer has to find the bundle inside a sub-folder.
    for (auto& f : bundle.findChildFiles (juce::File::findFiles, true))
    {
        struct stat info
        {
        };
        ::stat (f.getFullPathName().toRawUTF8(), &info);
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        zip.entries.push_back ({ ("Tavik Demo Gain/" + bundle.getFileName() + "/" + f.getRelativePathFrom (bundle)).toStdString(),
                                 std::string ((const char*) data.getData(), data.getSize()), (unsigned) info.st_mode, -1, true });
    }
    const auto archive = juce::File::createTempFile (".zip");
    ASSERT_TRUE (zip.writeTo (archive));
    juce::MemoryBlock bytes;
    archive.loadFileAsData (bytes);
    archive.deleteFile();

    PackageServer server;
    server.serve ("/gain.zip", { 200, std::string ((const char*) bytes.getData(), bytes.getSize()) });

    LinuxPlatform platform;
    PackageInstaller installer (platform);
    DownloadManager manager (platform.tempFolder());
    manager.installStep = [&] (DownloadManager& m, DownloadManager::Task::Ptr task, const juce::File& package)
    { installer.install (m, task, package); };

    // The catalogue id differs from the bundle's name; the bundle is installed under its own
    // folder name, as checked below.
    auto task = manager.addTask ("velvet-reverb", "Velvet Reverb", "1.2.0", server.url ("/gain.zip"), true);
    ASSERT_TRUE (waitUntil ([&] { return ! task->isActive(); }, 30000));
    ASSERT_EQ (task->state.load(), DownloadManager::Task::Done) << task->errorText;

    const auto installed = platform.vst3Folder().getChildFile (bundle.getFileName());
    ASSERT_TRUE (installed.isDirectory());

    juce::ChildProcess probe;
    // The probe loads the installed bundle as a host would, must exit with 0, and prints key=value
    // lines that are checked for name, vendor, format and instance.
    ASSERT_TRUE (probe.start (juce::StringArray { TAVIKHUB_VST3_PROBE, installed.getFullPathName() }));
    const auto output = probe.readAllProcessOutput();
    EXPECT_EQ (probe.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("name=Tavik Demo Gain\n")) << output;
    EXPECT_TRUE (output.contains ("vendor=Tavik Audio\n")) << output;
    EXPECT_TRUE (output.contains ("format=VST3\n")) << output;
    EXPECT_TRUE (output.contains ("instance=Tavik Demo Gain\n")) << output;

    // The plugin went into the real platform's VST3 folder, so it is removed here.
    platform.vst3Folder().deleteRecursively();
}

#endif
