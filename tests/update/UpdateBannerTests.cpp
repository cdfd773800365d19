// The window's side of the self-update: the check it starts, the banner, and the
// update button applying the staged package.

#include "app/HubWindow.h"
#include "app/Palette.h"
#include "service/Text.h"
#include "support/GuiTestSupport.h"
#include "support/ZipWriter.h"
#include "update/UpdateApply.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
struct UpdateBanner : public ::testing::Test
{
    LocalService service;
    const juce::File site = service.dataFolder().getChildFile ("update");
    const juce::File staging = hubupdate::updateStagingFolder();
    std::unique_ptr<HubWindow> hub;

    /** The web site announces a version with a package made of these entries. */
    void publish (const juce::String& version, const ZipWriter& package, const juce::String& name = "hub.zip")
    {
        ASSERT_TRUE (package.writeTo (site.getChildFile (name)));
        site.getChildFile ("tavikhub.json")
            .replaceWithText (R"({"version":")" + version + R"(","linux":")" + service->siteUrl() + "/update/" + name + R"("})");
    }

    static ZipWriter programPackage()
    {
        juce::MemoryBlock program;
        juce::File (TAVIKHUB_UPDATE_STANDIN).loadFileAsData (program);
        return ZipWriter {}.file ("TavikPluginHub", std::string (static_cast<const char*> (program.getData()), program.getSize()),
                                  0100755);
    }

    void openWindow()
    {
        hub = std::make_unique<HubWindow> (service.settings());
        hub->setSize (1180, 780);
    }

    /** Waits for the window's first check to end and its message to arrive. */
    void waitForTheCheck()
    {
        ASSERT_TRUE (pumpUntil ([] { return ! hubupdate::isUpdateCheckRunning(); }));
        pumpFor (100);
    }
};
} // namespace

TEST_F (UpdateBanner, AStagedUpdateShowsTheButtonInBothViewsAndTheStatusInTheCard)
{
    publish ("9.0.0", programPackage());
    openWindow();
    ASSERT_TRUE (pumpUntil ([&] { return hub->updateButton.isVisible(); }));

    EXPECT_EQ (hub->updateButton.getButtonText(), utf8 ("立即更新到 9.0.0"));
    EXPECT_EQ (hub->statusLabel.getText(), utf8 ("发现新版本 9.0.0，已自动下载完成，点右上「立即更新」生效"));
    EXPECT_TRUE (staging.getChildFile ("update-9.0.0.zip").existsAsFile());

    // The card's status points to the top right: the button is there in the sign-in view.
    EXPECT_EQ (hub->updateButton.getBounds(), juce::Rectangle<int> (1180 - 24 - 170, 12, 170, 40));
    auto image = render (*hub);
    saveArtifact (image, "update-banner-sign-in");
    EXPECT_GT (countPixels (image, hub->updateButton.getBounds(), Palette::accentDeep, 10), 2000);

    // Signed in, the header gives it its place; signing out does not hide it.
    ASSERT_TRUE (signIn (*hub));
    EXPECT_EQ (hub->updateButton.getBounds(), juce::Rectangle<int> (632, 12, 170, 40));
    image = render (*hub);
    saveArtifact (image, "update-banner-signed-in");
    EXPECT_GT (countPixels (image, hub->updateButton.getBounds(), Palette::accentDeep, 10), 2000);
    EXPECT_GT (countPixels (image, hub->updateButton.getBounds(), Palette::white, 10), 30) << "its white text";
    hub->signOut();
    EXPECT_TRUE (hub->updateButton.isVisible());
}

TEST_F (UpdateBanner, TheRunningVersionOrNoManifestShowsNothing)
{
    publish (TAVIKHUB_VERSION, programPackage());
    openWindow();
    waitForTheCheck();
    EXPECT_FALSE (hub->updateButton.isVisible());
    EXPECT_EQ (hub->statusLabel.getText(), "");

    site.getChildFile ("tavikhub.json").deleteFile();
    hub->scheduleUpdateChecks();
    waitForTheCheck();
    EXPECT_FALSE (hub->updateButton.isVisible());
    EXPECT_FALSE (staging.getChildFile ("update-" TAVIKHUB_VERSION ".zip").exists());
}

TEST_F (UpdateBanner, TheButtonAppliesThePackageAndQuitsOrSaysWhyNot)
{
    // A program folder of the test's own; the quit is recorded.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("hub");
    folder.createDirectory();
    const auto program = folder.getChildFile ("TavikPluginHub");
    program.replaceWithText ("#!/bin/sh\n");

    publish ("9.0.0", programPackage(), "hub.deb");
    openWindow();
    hub->programFile = program;
    int quits = 0;
    hub->onUpdateApplied = [&] { ++quits; };
    ASSERT_TRUE (pumpUntil ([&] { return hub->updateButton.isVisible(); }));

    // A .deb is staged but not applied: the text says so and the button stays.
    const auto banner = hub->statusLabel.getText();
    hub->updateButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return hub->statusLabel.getText() != banner; }));
    EXPECT_EQ (hub->statusLabel.getText(), utf8 ("不支持的更新包类型"));
    EXPECT_EQ (quits, 0);
    EXPECT_TRUE (hub->updateButton.isVisible());

    // A newer version as a ZIP: the next check stages it, the click applies it and the
    // new program starts.
    publish ("9.1.0", programPackage());
    hub->scheduleUpdateChecks();
    ASSERT_TRUE (pumpUntil ([&] { return hub->updateButton.getButtonText().endsWith ("9.1.0"); }));
    hub->updateButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return quits == 1; }));
    EXPECT_EQ (hub->statusLabel.getText(), hubupdate::ApplyText::applying());
    EXPECT_TRUE (hubupdate::backupFileOf (program).existsAsFile());
    EXPECT_TRUE (waitUntil ([&] { return folder.getChildFile ("marker").existsAsFile(); }, 10000));
}
