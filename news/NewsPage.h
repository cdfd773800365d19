#pragma once

#include "news/NewsItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The news cards, one 86-pixel band each, with the footer that tells when the
    list was fetched. Shown inside the news pop-up's viewport. */
class NewsPage : public juce::Component
{
public:
    static constexpr int bandHeight = 86;
    static constexpr int footerSpace = 26;

    NewsPage();
    ~NewsPage() override;

    std::vector<NewsItem> items;
    std::function<void (const juce::String& action)> onOpen;
    juce::String updatedAt { "-" };

    /** The page height for the current items. */
    int contentHeight() const { return bandHeight * (int) items.size() + footerSpace; }

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPage)
};

/** The pop-up that hangs below the header's right end and scrolls the news page. */
class NewsPop : public juce::Component
{
public:
    explicit NewsPop (NewsPage& page);
    ~NewsPop() override;

    juce::Viewport& getViewport() noexcept { return viewport; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPop)
};
