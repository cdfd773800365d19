// tavikhub-snapshots OUTPUT_FOLDER
//
// Draws the program's views at 1180 x 780 into PNG files, against the local demo
// service and its demo data: the sign-in view, the signed-in view and the news pop-up.

#include "app/HubTypeface.h"
#include "app/HubWindow.h"
#include "service/demo/DemoService.h"
#include "support/GuiTestSupport.h"

#include <iostream>

void installXErrorHandler();

namespace
{
bool write (juce::Component& c, const juce::File& file)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "snapshots");
    output.createDirectory();

    TestHome home; // the pictures never touch the real user's files
    Platform::get().prepareProcess();
    installXErrorHandler();
    juce::ScopedJuceInitialiser_GUI gui;
    HubDefaultLookAndFeel lookAndFeel;

    DemoService service ({ juce::File (TAVIKHUB_SOURCE_DIR).getChildFile ("service/demo/data"), 0, {}, {} });
    if (! service.start())
    {
        std::cerr << "the demo service did not start" << std::endl;
        return 1;
    }

    HubWindow hub ({ service.serviceUrl(), service.siteUrl() });
    hub.setSize (1180, 780);
    bool ok = write (hub, output.getChildFile ("sign-in.png"));

    if (! signIn (hub, "demo", "tavik2026"))
    {
        std::cerr << "could not sign in: " << hub.statusLabel.getText() << std::endl;
        return 1;
    }
    hub.selectProduct ("tape-echo");
    ok = write (hub, output.getChildFile ("signed-in.png")) && ok;

    hub.newsButton.triggerClick();
    pumpUntil ([&] { return hub.newsPop.isVisible(); }, 2000);
    ok = write (hub, output.getChildFile ("news.png")) && ok;

    std::cout << "wrote " << output.getFullPathName() << "/{sign-in,signed-in,news}.png" << std::endl;
    return ok ? 0 : 1;
}
