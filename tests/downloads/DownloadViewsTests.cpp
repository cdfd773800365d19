// The detail panel's button, the download badge, the task pop-up and the product menu,
// drawn into images and checked by pixels; and a download driven through the window.

#include "app/HubWindow.h"
#include "app/Palette.h"
#include "catalogue/InstallState.h"
#include "catalogue/RowButton.h"
#include "service/Text.h"
#include "support/GuiTestSupport.h"
#include "support/PackageServer.h"
#include "support/SignedInHub.h"
#include "support/ZipWriter.h"

#include <gtest/gtest.h>

using Task = DownloadManager::Task;

namespace
{
// The colour the tests expect for the text on an accent-filled face.
const juce::Colour nearBlack { 0xff161006 };

// A progress of -1 draws the plain face, while 0 and above draw the progress bar.
juce::Image renderButton (ItemState look, double progress)
{
    RowButton button;
    button.setSize (150, 46);
    button.look = look;
    button.progress = progress;
    return render (button);
}

// Each entry reads "id text", so one comparison checks both the ids and the labels of a menu.
juce::StringArray itemsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        texts.add (juce::String (i.getItem().itemID) + " " + i.getItem().text);
    return texts;
}
} // namespace

TEST (DownloadViews, ButtonFacesByState)
{
    struct Case
    {
        ItemState look;
        juce::Colour fill, text;
    };
    for (auto c : { Case { ItemState::notInstalled, Palette::accent, nearBlack },
                    Case { ItemState::upgradeAvailable, Palette::accent, nearBlack },
                    Case { ItemState::installed, Palette::fieldFill, Palette::success } })
    {
        const auto image = renderButton (c.look, -1.0);
        saveArtifact (image, "row-button-" + juce::String ((int) c.look));
        // (12,8) lies inside the face but left of the centred text, so it reads the fill alone.
        EXPECT_TRUE (closeTo (image.getPixelAt (12, 8), c.fill, 2)) << (int) c.look;
        EXPECT_GT (countPixels (image, { 40, 8, 70, 30 }, c.text, 60), 15) << "the face's text";
        // The 150×46 button has 6900 pixels, so more than 3000 in accent means the whole face is
        // accent; only the two accent cases should show that.
        EXPECT_EQ (countPixels (image, { 0, 0, 150, 46 }, Palette::accent, 2) > 3000, c.fill == Palette::accent);
    }
    // Install and upgrade share a fill colour, so only their text tells them apart.
    EXPECT_NE (RowButton::faceText (ItemState::notInstalled), RowButton::faceText (ItemState::upgradeAvailable));
    EXPECT_EQ (RowButton::faceText (ItemState::notInstalled), utf8 ("安 装"));
    EXPECT_EQ (RowButton::faceText (ItemState::upgradeAvailable), utf8 ("升 级"));
    EXPECT_EQ (RowButton::faceText (ItemState::installed), utf8 ("已安装"));
}

TEST (DownloadViews, ProgressFaceDrawsTheBarToItsFraction)
{
    // Track from x = 8.5 to 141.5 at y 20..26; the bar covers progress of it.
    auto barEnd = [] (const juce::Image& image)
    {
        // A column counts only when rows 21 and 25 are both accent, so the bar spanning the
        // track's height is measured, not text drawn in accent.
        int last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (closeTo (image.getPixelAt (x, 21), Palette::accent, 40) &&
                closeTo (image.getPixelAt (x, 25), Palette::accent, 40))
                last = x;
        return last;
    };

    const auto quarter = renderButton (ItemState::notInstalled, 0.25);
    saveArtifact (quarter, "row-button-progress");
    EXPECT_TRUE (closeTo (quarter.getPixelAt (4, 4), Palette::fieldFill, 2)) << "the cream face";
    // 133 / 4 is 33 in integer maths, so a quarter bar should end near x 41, within 3 pixels.
    EXPECT_NEAR (barEnd (quarter), 8 + 133 / 4, 3);
    EXPECT_GT (countPixels (quarter, { 50, 8, 50, 30 }, Palette::textPrimary, 60), 10) << "the percentage";

    // At 0 no column is accent on both rows, so barEnd keeps its -1.
    EXPECT_EQ (barEnd (renderButton (ItemState::notInstalled, 0.0)), -1);
    // 1.08 reaches beyond the track's end at 141.5, so a progress over 1 is drawn as given.
    EXPECT_GT (barEnd (renderButton (ItemState::notInstalled, 1.08)), 141) << "past the track, not clamped";
}

TEST (DownloadViews, TheButtonTakesNoClickWhileItShowsABar)
{
    RowButton button;
    button.setSize (150, 46);
    int left = 0, right = 0;
    button.onClick = [&] { ++left; };
    button.onRightClick = [&] { ++right; };

    // A new button shows no bar, so these clicks reach their handlers.
    clickAt (button, { 20, 20 });
    clickAt (button, { 20, 20 }, true);
    // The drag must not count as a click, so left stays at 1.
    dragFromTo (button, { 20, 20 }, { 60, 20 });
    EXPECT_EQ (left, 1);
    EXPECT_EQ (right, 1);

    // 0.0 already shows a bar, so from here neither click reaches a handler and the sum stays at
    // 2.
    button.progress = 0.0;
    clickAt (button, { 20, 20 });
    clickAt (button, { 20, 20 }, true);
    EXPECT_EQ (left + right, 2);
}

TEST (DownloadViews, DetailPanelPlacesItsButton)
{
    DetailPanel panel;
    panel.setSize (554, 660);
    panel.refresh();
    EXPECT_FALSE (panel.actionButton.isVisible()) << "no product, no button";

    panel.item.id = "x";
    panel.item.name = "X";
    panel.hasItem = true;
    panel.setState (ItemState::upgradeAvailable);
    panel.setProgress (0.4);
    panel.refresh();
    EXPECT_TRUE (panel.actionButton.isVisible());
    // The button gets the same 150×46 that the render tests use, and the panel hands its state and
    // progress on to it.
    EXPECT_EQ (panel.actionButton.getBounds(), juce::Rectangle<int> (24, 446, 150, 46));
    EXPECT_EQ (panel.actionButton.look, ItemState::upgradeAvailable);
    EXPECT_EQ (panel.actionButton.progress, 0.4);
}

TEST (DownloadViews, BadgeTextsAndBar)
{
    DownloadBadge badge;
    badge.setSize (190, 48);

    // No tasks and a progress of -1 give the idle look: no bar, the text on the left half and a
    // dash on the right.
    badge.setValues (0, -1.0);
    auto idle = render (badge);
    EXPECT_EQ (countPixels (idle, idle.getBounds(), Palette::accent, 2), 0) << "no fill without progress";
    EXPECT_GT (countPixels (idle, { 0, 0, 95, 16 }, Palette::textSecondary, 60), 10) << "无下载任务";
    EXPECT_GT (countPixels (idle, { 95, 0, 95, 16 }, Palette::accentDeep, 60), 2) << "—";

    badge.setValues (2, 0.25);
    auto busy = render (badge);
    saveArtifact (busy, "download-badge");
    int filled = 0;
    // Row 30 runs through the bar; at 0.25 about a quarter of the 190 columns, 47, should be
    // accent.
    for (int x = 0; x < 190; ++x)
        filled += closeTo (busy.getPixelAt (x, 30), Palette::accent, 20) ? 1 : 0;
    EXPECT_NEAR (filled, 190 / 4, 4);
}

TEST (DownloadViews, TaskPopRowsStatesAndMenus)
{
    PackageServer server;
    server.serve ("/ok.zip", { 200, PackageServer::bytes (5000) });
    server.serve ("/slow.zip", { 200, PackageServer::bytes (2000000), true, -1, -1, 100000 });
    // Locals are destroyed in reverse order, so the pop goes before the manager it reads and the
    // server goes last.
    DownloadManager manager (Platform::get().tempFolder().getChildFile ("pop-test"));

    TaskPop pop (manager);
    pop.setSize (350, 200);
    auto empty = render (pop);
    EXPECT_GT (countPixels (empty, { 16, 34, 318, 158 }, Palette::textMuted, 60), 20) << "暂无任务";

    auto done = manager.addTask ("a", "Done one", "1", server.url ("/ok.zip"), true);
    // /missing.zip is never served, and the test expects this task to fail with the generic
    // failure text.
    auto failed = manager.addTask ("b", "Failed one", "1", server.url ("/missing.zip"), true);
    // The first two must end before the third is added, which fixes the row order as done, failed,
    // running.
    ASSERT_TRUE (waitUntil ([&] { return ! done->isActive() && ! failed->isActive(); }));
    auto running = manager.addTask ("c", "Running one", "1", server.url ("/slow.zip"), true);
    ASSERT_TRUE (waitUntil ([&] { return running->progress > 0.01; }));
    DownloadManager::togglePause (*running);

    const auto image = render (pop);
    saveArtifact (image, "task-pop");
    // Each row's bar sits 21 pixels below the row's top and is 6 high; the done row at 34 shows a
    // full green bar.
    EXPECT_GT (countPixels (image, { 16, 34 + 21, 318, 6 }, Palette::success, 30), 300) << "the done row's bar";
    EXPECT_GT (countPixels (image, { 16, 34, 318, 20 }, Palette::success, 60), 5) << "完成 ✓";
    // The failed task reached no progress, so its row at 78 has red status text but no red bar.
    EXPECT_EQ (countPixels (image, { 16, 78 + 21, 318, 6 }, Palette::error, 30), 0) << "a failed task at 0% has no red bar";
    EXPECT_GT (countPixels (image, { 16, 78, 318, 20 }, Palette::error, 60), 5) << "失败 下载失败";
    EXPECT_GT (countPixels (image, { 16, 122, 318, 20 }, Palette::accentDeep, 60), 5) << "已暂停 …%";
    EXPECT_EQ (DownloadManager::statusText (*failed), utf8 ("失败 下载失败"));

    // Rows are 44 high from y = 34; finished tasks have no menu.
    EXPECT_EQ (pop.taskAt (20), nullptr);
    // Rows cover 34–77, 78–121 and 122–165; 121 is the failed row's last pixel, and 166 falls
    // below the last row.
    EXPECT_EQ (pop.taskAt (34).get(), done.get());
    EXPECT_EQ (pop.taskAt (34 + 44 + 43).get(), failed.get());
    EXPECT_EQ (pop.taskAt (34 + 88).get(), running.get());
    EXPECT_EQ (pop.taskAt (34 + 132), nullptr);
    EXPECT_EQ (itemsOf (TaskPop::menuFor (*running)), juce::StringArray (utf8 ("1 继续下载"), utf8 ("2 取消下载")));

    // apply takes the menu's ids: 1 toggles pause and 2 cancels.
    TaskPop::apply (*running, 1);
    EXPECT_FALSE (running->paused);
    EXPECT_EQ (itemsOf (TaskPop::menuFor (*running)), juce::StringArray (utf8 ("1 暂停下载"), utf8 ("2 取消下载")));
    TaskPop::apply (*running, 2);
    ASSERT_TRUE (waitUntil ([&] { return ! running->isActive(); }));
    EXPECT_EQ (running->errorText, utf8 ("已取消"));
}

//==============================================================================
namespace
{
/** Signed in to a service whose catalogue points at a slow package server. */
struct WindowDownloads : public SignedInHub
{
    PackageServer packages;

    void SetUp() override
    {
        auto zipFile = juce::File::createTempFile (".zip");
        ZipWriter zip;
        // 0100755 marks a regular file with rwxr-xr-x permissions; the 600000-byte preset makes
        // the package big enough that the throttled download can be watched.
        zip.file ("Velvet Reverb.vst3/Contents/x86_64-linux/Velvet Reverb.so", "so", 0100755);
        zip.file ("Velvet Reverb.vst3/Contents/Resources/presets.bin", PackageServer::bytes (600000));
        zip.writeTo (zipFile);
        juce::MemoryBlock data;
        zipFile.loadFileAsData (data);
        zipFile.deleteFile();
        packages.serve ("/velvet.zip", { 200, std::string ((const char*) data.getData(), data.getSize()), true, -1, -1, 400000 });

        // The override is in place before the base SetUp runs; the second product has no url,
        // which the no-package test relies on.
        service->overrideReply (
            "/api/hub/catalog",
            utf8 (R"({"ok":true,"plugins":[{"id":"velvet-reverb","name":"丝绒混响","version":"1.2.0","url":")") +
                packages.url ("/velvet.zip") + R"("},{"id":"no-package","name":"P","version":"1"}]})");
        SignedInHub::SetUp();
    }

    void TearDown() override
    {
        // Removing the plugin folder and the version file leaves the next test with nothing
        // installed.
        for (auto f : { Platform::get().vst3Folder(), Platform::get().dataFolder().getChildFile ("velvet-reverb.ver") })
            f.deleteRecursively();
    }
};
} // namespace

TEST_F (WindowDownloads, ClickInstallWatchItAndUninstall)
{
    hub.selectProduct ("velvet-reverb");
    ASSERT_TRUE (hub.detailPanel.actionButton.isVisible());
    EXPECT_EQ (hub.detailPanel.actionButton.look, ItemState::notInstalled);
    EXPECT_TRUE (hub.productMenu().getNumItems() == 0) << "not installed, not downloading: no menu";

    clickAt (hub.detailPanel.actionButton, { 30, 20 });
    EXPECT_EQ (hub.getNotice(), utf8 ("丝绒混响 开始下载…"));
    // It returns to the resting tick once the last download ends.
    EXPECT_EQ (hub.getTimerInterval(), HubWindow::activeTickMs) << "the timer wakes up for the download";
    EXPECT_TRUE (hub.downloadBadge.isVisible()) << "the badge shows with the first download";
    EXPECT_EQ (hub.downloadBadge.getBounds(), juce::Rectangle<int> (612, 8, 190, 48));

    // While queued the product menu offers pause and cancel; once the bar shows, the
    // button takes no click and the bar moves.
    ASSERT_TRUE (pumpUntil ([&] { return hub.detailPanel.actionButton.progress > 0.05; }));
    EXPECT_EQ (itemsOf (hub.productMenu()), juce::StringArray (utf8 ("1 暂停下载"), utf8 ("2 取消下载")));
    const auto image = render (hub);
    saveArtifact (image, "window-downloading");
    // More than 50 accent pixels inside the badge's bounds means its bar is drawn.
    EXPECT_GT (countPixels (image, hub.downloadBadge.getBounds(), Palette::accent, 20), 50) << "the badge's bar";

    ASSERT_TRUE (pumpUntil ([&] { return hub.getNotice().contains (utf8 ("安装完成")); }));
    EXPECT_EQ (hub.getNotice(), utf8 ("丝绒混响 安装完成 ✓（宿主里扫描即可看到）"));
    EXPECT_TRUE (Platform::get().vst3Folder().getChildFile ("Velvet Reverb.vst3").isDirectory());
    // A short pump lets the window take in the finished install before the button is read.
    pumpFor (100);
    EXPECT_EQ (hub.detailPanel.actionButton.look, ItemState::installed);
    // A negative progress means no bar is drawn.
    EXPECT_LT (hub.detailPanel.actionButton.progress, 0.0);
    EXPECT_FALSE (hub.downloadBadge.isVisible()) << "the badge goes with the last download";
    EXPECT_EQ (hub.getTimerInterval(), HubWindow::restingTickMs) << "and the timer rests again";

    // Installed and current: a left click does nothing, the menu offers only 卸载.
    clickAt (hub.detailPanel.actionButton, { 30, 20 });
    // The click on an installed, current product queued nothing, so the list holds only the
    // finished download.
    EXPECT_EQ (hub.getDownloads().snapshot().size(), 1u);
    EXPECT_EQ (itemsOf (hub.productMenu()), juce::StringArray (utf8 ("3 卸载")));

    hub.getSession().uninstall (hub.detailPanel.item);
    EXPECT_EQ (hub.getNotice(), utf8 ("丝绒混响 已卸载"));
    EXPECT_EQ (hub.detailPanel.actionButton.look, ItemState::notInstalled);
    EXPECT_FALSE (Platform::get().vst3Folder().getChildFile ("Velvet Reverb.vst3").exists());
}

TEST_F (WindowDownloads, NoPackageAndAFailedDownloadSayWhy)
{
    hub.selectProduct ("no-package");
    // A product without a url starts no task, and the window only says why.
    clickAt (hub.detailPanel.actionButton, { 30, 20 });
    EXPECT_EQ (hub.getNotice(), "P" + utf8 (" 该平台暂无安装包"));
    EXPECT_TRUE (hub.getDownloads().snapshot().empty());

    // Serving the same path again as a 404 page makes the next download fail.
    packages.serve ("/velvet.zip", { 404, "<html>" + std::string (300, 'x') + "</html>" });
    hub.selectProduct ("velvet-reverb");
    clickAt (hub.detailPanel.actionButton, { 30, 20 });
    ASSERT_TRUE (pumpUntil ([&] { return hub.getNotice().contains (utf8 ("下载失败")); }));
    // The expected notice has two spaces between the name and the error text.
    EXPECT_EQ (hub.getNotice(), utf8 ("丝绒混响  下载失败"));
    EXPECT_EQ (hub.detailPanel.actionButton.look, ItemState::notInstalled);
}

TEST_F (WindowDownloads, ClosingTheWindowDuringADownloadNeitherHangsNorLeavesAFile)
{
    // A separate window, so the fixture's hub is left alone and this one can be destroyed
    // mid-download.
    auto window = std::make_unique<HubWindow> (service.settings());
    window->setSize (1180, 780);
    ASSERT_TRUE (signIn (*window));
    window->selectProduct ("velvet-reverb");
    clickAt (window->detailPanel.actionButton, { 30, 20 });
    auto task = window->getDownloads().snapshot().front();
    ASSERT_TRUE (pumpUntil ([&] { return task->progress > 0.05; }));

    const auto start = juce::Time::getMillisecondCounter();
    window.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4000u);
    pumpFor (100); // whatever the download posted finds no window
    // Temp files are matched on the expected prefix and the product id, so only this download's
    // file would count.
    for (auto& f : Platform::get().tempFolder().findChildFiles (juce::File::findFiles, false))
        EXPECT_FALSE (f.getFileName().startsWith ("tavikhub-velvet")) << f.getFullPathName();
}
