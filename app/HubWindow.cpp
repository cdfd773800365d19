/*
 * Drives the hub's main window. It builds the sign-in card and the signed-in header, list and
 * detail panel, then switches between them as the session reports sign-in and sign-out through its
 * listener methods. User actions go to the session: sign-in, the primary action, uninstall and
 * site pages. Its replies arrive as listener calls that repaint or lay out the views again. One
 * timer polls download progress, fast only while downloads run, and counts ticks toward a news
 * refresh; a one-shot timer re-arms the self-update check. Both resized and paint branch on
 * isSignedIn, so a change of view must be followed by a new layout.
 */
#include "app/HubWindow.h"

#include "app/Palette.h"
#include "news/NewsFeed.h"
#include "service/SignIn.h"
#include "service/Text.h"
#include "update/UpdateApply.h"
#include "update/UpdateCheck.h"

namespace
{
// Sets the text with dontSendNotification, so setting up a label never fires its change callbacks.
void setLabel (juce::Label& label, const juce::String& text, float height, bool bold, juce::Colour colour,
               juce::Justification justification = juce::Justification::centredLeft)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (hubFont (height, bold));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

// Gives each field the shared field look: one line, a 20-pixel font, an 8-pixel left indent, and
// the placeholder in muted text while the field is empty.
void styleField (juce::TextEditor& editor, const juce::String& placeholder, juce::LookAndFeel& lnf)
{
    editor.setLookAndFeel (&lnf);
    editor.setMultiLine (false);
    editor.setFont (hubFont (20.0f));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setIndents (8, 0);
    editor.setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    editor.setColour (juce::TextEditor::highlightedTextColourId, Palette::textPrimary);
    editor.setColour (juce::TextEditor::highlightColourId, Palette::accent.withAlpha (0.35f));
    editor.setColour (juce::TextEditor::outlineColourId, Palette::border);
    editor.setTextToShowWhenEmpty (placeholder, Palette::textMuted);
}

// Header buttons get no text here when the text is empty; the account button's text is set later
// by signedIn.
void styleTextButton (juce::TextButton& button, const juce::String& text, juce::LookAndFeel& lnf)
{
    button.setButtonText (text);
    button.setLookAndFeel (&lnf);
    button.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
}

/** The host of a web address, for the contact line. */
juce::String hostOf (const juce::String& url)
{
    return url.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
}
} // namespace

void HubWindow::SiteLink::clicked()
{
    // Opens the page through the platform layer instead of the button's own handling; toString
    // (true) keeps any query parameters.
    Platform::get().openWebPage (getURL().toString (true));
}

// The session is handed a poster that queues functions on the message thread through callAsync.
// The unique pointer owns the items page, and the viewport is told not to delete it.
HubWindow::HubWindow (HubSettings hubSettings)
    : session (std::move (hubSettings), Platform::get(),
               [] (std::function<void()> f) { juce::MessageManager::callAsync (std::move (f)); }),
      itemsPage (std::make_unique<ItemsPage>())
{
    setSize (920, 660);
    session.addListener (this);
    const auto& settings = session.getSettings();

    // Sign-in view.
    setLabel (brandLabel, "Tavik ", 41.0f, true, Palette::textPrimary, juce::Justification::centredRight);
    setLabel (titleLabel, utf8 ("软件管理器"), 41.0f, true, Palette::accent, juce::Justification::centredLeft);
    setLabel (subtitleLabel, juce::CharPointer_UTF8 ("TAVIK AUDIO \xc2\xb7 PLUGIN HUB"), 18.0f, false, Palette::textSecondary,
              juce::Justification::centred);
    // Passing the label's own current justification leaves it unchanged while text, font and
    // colour are set.
    setLabel (accountLabel, utf8 ("账号"), 18.0f, false, Palette::textSecondary, accountLabel.getJustificationType());
    setLabel (passwordLabel, utf8 ("密码"), 18.0f, false, Palette::textSecondary, passwordLabel.getJustificationType());

    styleField (accountEditor, utf8 ("手机号 / 用户名"), fieldLnf);
    styleField (passwordEditor, utf8 ("请输入密码"), fieldLnf);
    passwordEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    accountEditor.addListener (this);
    passwordEditor.addListener (this);

    rememberToggle.setButtonText (utf8 ("记住密码"));
    rememberToggle.setLookAndFeel (&noFrameLnf);
    rememberToggle.setColour (juce::ToggleButton::textColourId, Palette::textSecondary);
    rememberToggle.setColour (juce::ToggleButton::tickColourId, Palette::accent);
    rememberToggle.setColour (juce::ToggleButton::tickDisabledColourId, Palette::textMuted);
    // The session calls this whenever it needs to know, so the toggle is read at that moment and
    // not now.
    session.setRememberSignIn ([this] { return rememberToggle.getToggleState(); });
    // Runs after the toggle exists. Only a remembered sign-in fills both fields and ticks the
    // toggle; otherwise they stay empty and unticked.
    loadRememberedSignIn();

    signInButton.setButtonText (utf8 ("登  录"));
    signInButton.setLookAndFeel (&mainButtonLnf);
    signInButton.onClick = [this] { attemptSignIn(); };

    setLabel (statusLabel, {}, 17.0f, false, Palette::error, juce::Justification::centred);

    registerLink.setButtonText (utf8 ("注册新账号 ↗"));
    registerLink.setURL (juce::URL (settings.sitePage ("/register")));
    registerLink.setFont (hubFont (18.0f), false, juce::Justification::centred);
    registerLink.setColour (juce::HyperlinkButton::textColourId, Palette::accentDeep);

    forgotLink.setButtonText (utf8 ("忘记密码？"));
    forgotLink.setURL (juce::URL (settings.sitePage ("/register")));
    forgotLink.setFont (hubFont (18.0f), false, juce::Justification::centred);
    forgotLink.setColour (juce::HyperlinkButton::textColourId, Palette::textSecondary);

    setLabel (footerLabel, utf8 ("销售咨询与技术支持：QQ 400-820-3366 · 官网 ") + hostOf (settings.siteUrl), 17.0f, false,
              Palette::textSecondary, juce::Justification::centred);

    // The sign-in children start visible. The signed-in ones below are added hidden until
    // showSignInView (false) swaps the two sets.
    for (auto* c : signInViewChildren())
        addAndMakeVisible (c);

    // Signed-in view.
    setLabel (headerTitle, utf8 ("Tavik 软件管理器"), 24.0f, true, Palette::textPrimary, juce::Justification::centredLeft);
    styleTextButton (accountButton, {}, noFrameLnf);
    accountButton.onClick = [this] { openSitePage ("/account"); };
    styleTextButton (signOutButton, utf8 ("退出"), noFrameLnf);
    signOutButton.onClick = [this] { signOut(); };
    styleTextButton (newsButton, utf8 ("动态"), noFrameLnf);
    newsButton.onClick = [this] { toggle (newsPop); };
    // The task pop-up is repainted as it opens, so it draws the tasks as they are now.
    downloadBadge.onClick = [this]
    {
        toggle (taskPop);
        taskPop.repaint();
    };
    updateButton.setLookAndFeel (&updateButtonLnf);
    updateButton.onClick = [this] { applyStagedUpdate(); };
    updateButton.setColour (juce::TextButton::buttonColourId, Palette::accentDeep);
    updateButton.setColour (juce::TextButton::textColourOffId, Palette::white);

    // The update button and task pop-up belong to neither child set, so view swaps leave them to
    // showUpdateBanner and toggle.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &headerTitle, &accountButton, &signOutButton,
                                                                        &downloadBadge, &taskPop, &newsButton, &updateButton })
        addChildComponent (c);

    itemsPage->onRowSelected = [this] (int index) { selectRow (index); };
    listViewport.setViewedComponent (itemsPage.get(), false);
    // Vertical scroll bar only; resized fits the list's width to the viewport.
    listViewport.setScrollBarsShown (true, false);
    for (auto* viewport : { &listViewport, &newsPop.getViewport() })
        viewport->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, Palette::border);
    addChildComponent (listViewport);

    addChildComponent (newsPop);
    newsPage.onOpen = [this] (const juce::String& action) { openNewsAction (action); };

    detailPanel.actionButton.onClick = [this]
    {
        // The button can be clicked before any row is selected, and then it does nothing.
        if (detailPanel.hasItem)
            primaryAction (detailPanel.item);
    };
    // A right click opens the pause, resume, cancel or uninstall menu built by productMenu.
    detailPanel.actionButton.onRightClick = [this] { showProductMenu(); };
    addChildComponent (detailPanel);

    // Nothing moves until a download starts: the timer rests until then.
    startTimer (restingTickMs);

    scheduleUpdateChecks();
}

HubWindow::~HubWindow()
{
    // The tick and the update check are stopped before leaving the session, so no callback reaches
    // a window being torn down.
    stopTimer();
    hubupdate::stopUpdateCheck();
    session.removeListener (this);

    // The looks are members declared after some of the children they style.
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &accountEditor, &passwordEditor, &rememberToggle, &signInButton,
                                                   &accountButton, &signOutButton, &newsButton, &updateButton })
        c->setLookAndFeel (nullptr);
}

//==============================================================================
void HubWindow::loadRememberedSignIn()
{
    const auto remembered = HubSession::rememberedSignIn();
    // With nothing remembered, the fields stay empty and the toggle stays off.
    if (! remembered)
        return;

    accountEditor.setText (remembered->account, false);
    passwordEditor.setText (remembered->password, false);
    rememberToggle.setToggleState (true, juce::dontSendNotification);
}

void HubWindow::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return in the account field moves to the password; return in the password field signs in.
    if (&editor == &accountEditor)
        passwordEditor.grabKeyboardFocus();
    else if (&editor == &passwordEditor)
        attemptSignIn();
}

void HubWindow::attemptSignIn()
{
    switch (session.signIn (accountEditor.getText(), passwordEditor.getText()))
    {
    // busy leaves the status line as it is, since an attempt is already running.
    case HubSession::SignInStart::busy:
        break;
    case HubSession::SignInStart::missingFields:
        statusLabel.setText (SignInText::missingFields(), juce::dontSendNotification);
        break;
    case HubSession::SignInStart::started:
        statusLabel.setText (SignInText::pleaseWait(), juce::dontSendNotification);
        break;
    }
}

void HubWindow::signOut()
{
    session.signOut();
}

void HubWindow::signInFailed (const juce::String& message)
{
    statusLabel.setText (message, juce::dontSendNotification);
}

void HubWindow::signedIn()
{
    accountButton.setButtonText (utf8 ("账号：") + session.getAccount());
    // resized must follow the swap, because the layout branches on isSignedIn and the account
    // button's text has just changed.
    showSignInView (false);
    resized();
}

void HubWindow::signedOut()
{
    showSignInView (true);
    statusLabel.setText (SignInText::signedOut(), juce::dontSendNotification);
}

void HubWindow::noticeChanged (const juce::String&)
{
    repaint();
}

void HubWindow::catalogueChanged (const std::vector<Item>& displayList)
{
    // setRows returns a product id to select; when it is empty, nothing is selected here.
    const auto selectedId = itemsPage->setRows (displayList);
    if (selectedId.isNotEmpty())
        selectProduct (selectedId);
}

void HubWindow::newsChanged (const std::vector<NewsItem>& news)
{
    newsPage.items = news;
    newsPage.updatedAt = session.getNewsUpdatedAt();
    // The page is as tall as its content and at least 200 pixels wide, so the pop-up's viewport
    // can scroll it.
    newsPage.setBounds (0, 0, juce::jmax (200, newsPop.getViewport().getMaximumVisibleWidth()), newsPage.contentHeight());
    newsPage.repaint();
}

void HubWindow::openNewsAction (const juce::String& actionText)
{
    const auto action = parseNewsAction (actionText);
    switch (action.kind)
    {
    case NewsAction::openPluginsPage:
        openSitePage ("/plugins");
        break;
    case NewsAction::selectProduct:
        selectProduct (action.productId);
        // Selecting from a news card closes the news pop-up, so the detail panel can be seen.
        newsPop.setVisible (false);
        break;
    case NewsAction::none:
        break;
    }
}

void HubWindow::openSitePage (const juce::String& path)
{
    session.openSitePage (path);
}

void HubWindow::toggle (juce::Component& popUp)
{
    // Clicking the opener of a shown pop-up hides it; otherwise the pop-up is shown, brought to
    // the front and given focus.
    if (popUp.isVisible())
    {
        popUp.setVisible (false);
        return;
    }

    popUp.setVisible (true);
    popUp.toFront (true);
}

//==============================================================================
std::array<juce::Component*, 13> HubWindow::signInViewChildren()
{
    return { &brandLabel,     &titleLabel,   &subtitleLabel, &accountLabel, &passwordLabel, &accountEditor, &passwordEditor,
             &rememberToggle, &signInButton, &statusLabel,   &registerLink, &forgotLink,    &footerLabel };
}

std::array<juce::Component*, 7> HubWindow::signedInViewChildren()
{
    return { &headerTitle, &accountButton, &signOutButton, &newsButton, &downloadBadge, &listViewport, &detailPanel };
}

void HubWindow::showSignInView (bool signInView)
{
    // Exactly one of the two child sets ends up visible, and both pop-ups are hidden on every
    // switch.
    for (auto* c : signInViewChildren())
        c->setVisible (signInView);
    for (auto* c : signedInViewChildren())
        c->setVisible (! signInView);
    newsPop.setVisible (false);
    taskPop.setVisible (false);

    if (! signInView)
    {
        refreshProductViews();

        // Entering the signed-in view with nothing selected picks the first non-header row. A list
        // of only headers leaves the detail panel without a product.
        if (itemsPage->selectedIndex < 0)
            for (size_t i = 0; i < itemsPage->rows.size(); ++i)
                if (! itemsPage->rows[i].isHeader)
                {
                    selectRow ((int) i);
                    break;
                }
    }

    repaint();
}

void HubWindow::refreshDetailPanel()
{
    // Without a product, state and progress are left as they were and only refresh runs.
    if (detailPanel.hasItem)
    {
        detailPanel.setState (session.itemState (detailPanel.item));
        detailPanel.setProgress (session.downloadProgressOf (detailPanel.item.id));
    }
    detailPanel.refresh();
}

//==============================================================================
void HubWindow::primaryAction (const Item& item)
{
    // Only a started download needs the views refreshed at once; later progress arrives through
    // the timer.
    if (session.primaryAction (item) == HubSession::Action::downloadStarted)
        refreshProductViews();
}

juce::PopupMenu HubWindow::productMenu()
{
    // With no product shown, the menu is empty and showProductMenu opens nothing.
    if (! detailPanel.hasItem)
        return {};

    // A pending download gets the task menu. Otherwise the only possible entry is uninstall with
    // id 3, which the callback in showProductMenu matches.
    if (auto task = session.pendingTaskOf (detailPanel.item.id))
        return TaskPop::menuFor (*task);

    juce::PopupMenu menu;
    if (session.isInstalled (detailPanel.item))
        menu.addItem (3, utf8 ("卸载"));
    return menu;
}

void HubWindow::showProductMenu()
{
    auto menu = productMenu();
    if (menu.getNumItems() == 0)
        return;

    // The task is looked up again as the menu opens and captured, so the choice applies to the
    // task the menu was built for. The safe pointer drops choices that arrive after the window is
    // gone, and 0 means the menu was dismissed.
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&detailPanel.actionButton),
        [safe = juce::Component::SafePointer<HubWindow> (this), task = session.pendingTaskOf (detailPanel.item.id)] (int chosen)
        {
            if (safe == nullptr || chosen == 0)
                return;
            if (task != nullptr)
                TaskPop::apply (*task, chosen);
            else if (chosen == 3 && safe->detailPanel.hasItem)
                safe->session.uninstall (safe->detailPanel.item);
        });
}

void HubWindow::downloadStarted (DownloadManager::Task::Ptr)
{
    // The badge and timer speed are updated before the views, so the repaint shows the new count.
    updateDownloadActivity();
    refreshProductViews();
}

void HubWindow::downloadFinished (DownloadManager::Task::Ptr, bool)
{
    updateDownloadActivity();
    refreshProductViews();
}

void HubWindow::productRemoved (const Item&)
{
    refreshProductViews();
}

void HubWindow::updateDownloadActivity()
{
    // The count and progress are read once here and handed to the badge.
    const int active = session.getDownloads().activeCount();
    downloadBadge.setValues (active, session.getDownloads().overallProgress());

    // The badge shows up with the first download and goes with the last.
    if (isSignedIn() && downloadBadge.isVisible() != (active > 0))
        resized();

    // Only a running timer is switched: 33 ms while downloads are active, 990 ms at rest. A
    // stopped timer stays stopped.
    if (isTimerRunning())
    {
        const int interval = active > 0 ? activeTickMs : restingTickMs;
        if (getTimerInterval() != interval)
            startTimer (interval);
    }
}

void HubWindow::refreshProductViews()
{
    itemsPage->repaint();
    refreshDetailPanel();
    downloadBadge.repaint();
    // The task pop-up is repainted only while shown; hidden, it repaints when toggled open.
    if (taskPop.isVisible())
        taskPop.repaint();
    repaint();
}

void HubWindow::selectRow (int index)
{
    const auto& rows = itemsPage->rows;
    // Out-of-range indices and header rows are ignored and leave the current selection.
    if (index < 0 || index >= (int) rows.size() || rows[(size_t) index].isHeader)
        return;

    itemsPage->selectedIndex = index;
    itemsPage->repaint();
    detailPanel.item = rows[(size_t) index];
    detailPanel.hasItem = true;
    refreshDetailPanel();
}

void HubWindow::selectProduct (const juce::String& productId)
{
    const auto& rows = itemsPage->rows;
    // The first row with the id wins; if that row is a header, nothing is selected.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == productId)
        {
            if (! rows[i].isHeader)
                selectRow ((int) i);
            return;
        }
}

//==============================================================================
void HubWindow::scheduleUpdateChecks()
{
    const auto& settings = session.getSettings();
    // Each call starts a check and arms the one-shot timer for the next one in four hours
    // (14,400,000 ms), so checks repeat while the window lives. The check's callback may come
    // after the window is gone, and the safe pointer then skips the banner.
    hubupdate::startUpdateCheck ({ settings.updateManifestUrl(), session.getPlatform().platformName(), settings.version,
                                   hubupdate::updateStagingFolder() },
                                 [safe = juce::Component::SafePointer<HubWindow> (this)]
                                 {
                                     if (safe != nullptr)
                                         safe->showUpdateBanner();
                                 });

    nextUpdateCheck.onExpiry = [this] { scheduleUpdateChecks(); };
    nextUpdateCheck.startTimer (updateCheckIntervalMs);
}

void HubWindow::showUpdateBanner()
{
    const auto version = hubupdate::stagedVersion();
    // An empty staged version means nothing is ready, so the button stays hidden.
    if (version.isEmpty())
        return;

    updateButton.setButtonText (utf8 ("立即更新到 ") + version);
    updateButton.setVisible (true);
    statusLabel.setText (utf8 ("发现新版本 ") + version + utf8 ("，已自动下载完成，点右上「立即更新」生效"),
                         juce::dontSendNotification);
    // resized places the button at the top right in either view.
    resized();
    updateButton.repaint();
}

void HubWindow::applyStagedUpdate()
{
    statusLabel.setText (hubupdate::ApplyText::applying(), juce::dontSendNotification);

    const auto failure =
        hubupdate::applyUpdate (hubupdate::stagedVersion(), hubupdate::updateStagingFolder(), programFile, session.getPlatform());
    // An empty failure text means the new program has started.
    if (failure.isNotEmpty())
        statusLabel.setText (failure, juce::dontSendNotification);
    else if (onUpdateApplied)
        onUpdateApplied();
}

//==============================================================================
void HubWindow::timerCallback()
{
    // While signed out, neither downloads nor news are followed.
    if (! isSignedIn())
        return;

    auto& downloads = session.getDownloads();
    const int n = downloads.activeCount();
    const double p = downloads.overallProgress();
    // The views repaint only on a change. Starting at -1 and -999 makes the first signed-in tick
    // find one.
    if (n != lastActiveCount || p != lastProgress)
    {
        lastActiveCount = n;
        lastProgress = p;
        updateDownloadActivity();
        if (taskPop.isVisible())
            taskPop.repaint();
        refreshProductViews();
    }

    // A resting timer stands for 30 ticks; one called directly (tests) for one.
    const int ticks = getTimerInterval() >= restingTickMs ? 30 : 1;
    newsTickCounter += ticks;
    // 9000 ticks of 33 ms, or 300 resting ticks of 990 ms counted as 30 each, is about 297 seconds
    // between news refreshes.
    if (newsTickCounter >= 9000)
    {
        newsTickCounter = 0;
        session.refreshNews();
    }
}

//==============================================================================
void HubWindow::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    g.fillAll (Palette::windowBackground);
    // A faint accent glow at 10% alpha, fading from y -120 to transparent at y 360, over the top
    // 400 pixels.
    g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha (0.1f), (float) W * 0.5f, -120.0f,
                                             juce::Colour (0x00000000), (float) W * 0.5f, 360.0f, false));
    g.fillRect (0, 0, W, 400);

    if (isSignedIn())
    {
        g.setColour (Palette::divider);
        // The divider lies on the header's lower edge, which resized puts at 64 pixels.
        g.fillRect (0, 64, W, 1);

        if (const auto& notice = session.getNotice(); notice.isNotEmpty())
        {
            g.setColour (Palette::accentDeep);
            g.setFont (hubFont (16.0f));
            // The notice sits in the bottom 26 pixels, inside the 28-pixel strip that resized
            // keeps free under the list and panel.
            g.drawText (notice, 24, H - 26, W - 48, 26, juce::Justification::centredLeft, true);
        }
        return;
    }

    // The card is 380 by 364 from y 180, centred across; at a width of 920 it starts at x 270, the
    // same cx that resized uses for the fields.
    const juce::Rectangle<float> card ((float) (W - 380) * 0.5f, 180.0f, 380.0f, 364.0f);
    g.setColour (Palette::white);
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (Palette::divider);
    g.drawRoundedRectangle (card, 14.0f, 1.0f);
}

void HubWindow::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    if (! isSignedIn())
    {
        brandLabel.setBounds (0, 0, W / 2, 60);
        titleLabel.setBounds (W / 2, 0, W - W / 2, 60);
        subtitleLabel.setBounds (0, 150, W, 30);

        // Fields are 312 wide at cx + 34, leaving 34 pixels on each side of the 380-pixel card: at
        // W 920, cx is 270 and X is 304.
        const double cx = (W - 380) * 0.5;
        const int X = (int) (cx + 34);
        accountLabel.setBounds (X, 214, 312, 20);
        accountEditor.setBounds (X, 242, 312, 46);
        passwordLabel.setBounds (X, 302, 312, 20);
        passwordEditor.setBounds (X, 330, 312, 46);
        rememberToggle.setBounds (X, 388, 170, 22);
        signInButton.setBounds (X, 432, 312, 48);
        statusLabel.setBounds ((int) cx, 488, 380, 18);
        registerLink.setBounds ((int) (cx + 44), 518, 130, 22);
        forgotLink.setBounds ((int) (cx + 230), 518, 106, 22);
        // The footer starts 56 pixels above the bottom; its height drops below 40 once the window
        // is under 220 pixels tall.
        footerLabel.setBounds (0, H - 56, W, juce::jmin (40, H - 180));

        // The status line points the user to the top right, so the button is there too.
        if (updateButton.isVisible())
            updateButton.setBounds (W - 24 - 170, 12, 170, 40);
        return;
    }

    auto area = getLocalBounds();
    // The header is 64 pixels tall, or the whole height if that is less. Buttons are taken from
    // its right end in order, so each new one sits left of the one before.
    auto header = area.removeFromTop (juce::jmin (H, 64));
    header.removeFromLeft (24);
    header.removeFromRight (24);

    headerTitle.setBounds (header.removeFromLeft (280));
    signOutButton.setBounds (header.removeFromRight (84).reduced (0, 12));
    accountButton.setBounds (header.removeFromRight (200));
    newsButton.setBounds (header.removeFromRight (70));
    if (updateButton.isVisible())
        updateButton.setBounds (header.removeFromRight (170).reduced (0, 12));

    const int active = session.getDownloads().activeCount();
    downloadBadge.setValues (active, session.getDownloads().overallProgress());
    if (active > 0)
        downloadBadge.setBounds (header.removeFromRight (190).reduced (0, 8));
    downloadBadge.setVisible (active > 0);

    auto body = area;
    body.removeFromLeft (24);
    body.removeFromRight (24);
    body.removeFromTop (14);
    body.removeFromBottom (14);
    // Leaves 28 pixels under the body for the notice line that paint draws.
    body.removeFromBottom (28);

    // The list takes 52% of the body width, held between 380 and 560 and never wider than the
    // body. At W 920 the body is 872 wide, which gives 453 for the list and 401 for the detail
    // panel after the 18-pixel gap.
    const int listWidth = juce::jmin (juce::jlimit (380, 560, body.getWidth() * 52 / 100), body.getWidth());
    listViewport.setBounds (body.removeFromLeft (listWidth));
    body.removeFromLeft (18);
    detailPanel.setBounds (body);

    // The page is 10 pixels narrower than the viewport's visible width (200 at least) and as tall
    // as its content, so only vertical scrolling is needed.
    itemsPage->setBounds (0, 0, juce::jmax (listViewport.getMaximumVisibleWidth() - 10, 200), itemsPage->contentHeight());

    // Both pop-ups hang just below the header, their right edges on the 24-pixel margin.
    newsPop.setBounds (W - 474, 68, 450, 420);
    taskPop.setBounds (W - 374, 68, 350, 200);
}
