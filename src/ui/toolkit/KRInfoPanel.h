#pragma once

#include <JuceHeader.h>

#include <array>
#include <memory>

class KRImages;

/** The info page, shown over the editor below its header strip: the product's title and version,
    two help sentences, six link buttons to the maker's web pages, a thanks line and the maker's
    logo. It paints no background of its own (the editor's panel shows through), and as a button
    that does nothing when clicked it keeps presses from reaching the pages below.
*/
class KRInfoPanel : public juce::Button
{
public:
    /** A link: an image above a caption, opening its address in the default browser when
        clicked. The images are not owned and may be null; an empty address opens nothing. */
    class KRHyperlinkButton : public juce::Button
    {
    public:
        KRHyperlinkButton(const juce::String& text, const juce::URL& url, const juce::Drawable* normalImage,
                          const juce::Drawable* overImage);

        using juce::Button::clicked;
        void clicked() override;
        void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

        juce::String text;
        juce::URL url;
        const juce::Drawable* normalImage;
        const juce::Drawable* overImage;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRHyperlinkButton)
    };

    /** The six links in their order on the page. Addresses are fixed here, never taken from
        outside: the browser is started through a shell. */
    struct Link
    {
        const char* text;
        std::unique_ptr<juce::Drawable> KRImages::*normalImage;
        std::unique_ptr<juce::Drawable> KRImages::*overImage;
        const char* address;
    };
    static const std::array<Link, 6> links;

    KRInfoPanel();

    void resized() override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    std::unique_ptr<KRHyperlinkButton> manualButton, videosButton, supportButton, websiteButton, forumButton,
        joinUsButton;

    /** The link buttons in their order on the page. */
    std::array<KRHyperlinkButton*, 6> linkButtons() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRInfoPanel)
};
