/*
 * Draws the info page and lays out its six link buttons, measuring every position, size and font
 * as a fraction of the panel's current size so the page scales with the editor. The buttons are
 * built from the static links table. Each table entry reaches its two images through pointers to
 * members of the KRImages singleton, so the drawables stay owned there and the buttons only borrow
 * them. linkButtons() returns the buttons in the table's order, and both the constructor and
 * resized() use it, so the order of adding matches the order of layout.
 */
#include "ui/toolkit/KRInfoPanel.h"

#include "core/KRColours.h"
#include "core/KRGlobal.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"

namespace
{
const juce::Colour separatorColour{0xFF5B5B69u};

/** A band across the full width, from top to top + height, both given as a share of the height. */
juce::Rectangle<float> band(float width, float height, float top, float bandHeight)
{
    // Both arguments are fractions of the height. With height 1000, top 0.136813 and bandHeight
    // 0.0931776, the band starts at y 136.813 and is 93.1776 tall.
    return {0.0f, top * height, width, bandHeight * height};
}

/** Draws fitted text at the bottom of a band, on at most maxLines lines and never squeezed. */
void drawFittedIn(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, int maxLines)
{
    // drawFittedText takes an integer rectangle, so the band is rounded here. The minimum
    // horizontal scale of 1.0 below lets the text wrap or be cut but never narrows it.
    const juce::Rectangle<int> box(0, juce::roundToInt(area.getY()), juce::roundToInt(area.getWidth()),
                                   juce::roundToInt(area.getHeight()));
    g.drawFittedText(text, box, juce::Justification::centredBottom, maxLines, 1.0f);
}
} // namespace

// The maker has no web pages yet: an empty address opens nothing.
const std::array<KRInfoPanel::Link, 6> KRInfoPanel::links{{
    {"Manual", &KRImages::pdfoff, &KRImages::pdfon, ""},
    {"Videos", &KRImages::youtubeoff, &KRImages::youtube__on, ""},
    {"Support", &KRImages::support__off, &KRImages::support_on, ""},
    {"Website", &KRImages::weboff, &KRImages::webon, ""},
    {"Forum", &KRImages::forumoff, &KRImages::forumon, ""},
    {"Join Us", &KRImages::emailoff, &KRImages::emailon, ""},
}};

//==============================================================================
KRInfoPanel::KRHyperlinkButton::KRHyperlinkButton(const juce::String& textToUse, const juce::URL& urlToUse,
                                                  const juce::Drawable* normal, const juce::Drawable* over)
    : juce::Button({}), text(textToUse), url(urlToUse), normalImage(normal), overImage(over)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void KRInfoPanel::KRHyperlinkButton::clicked()
{
    // The address is checked with its parameters included, so only a completely empty URL is
    // skipped.
    if (url.toString(true).isNotEmpty())
        url.launchInDefaultBrowser();
}

void KRInfoPanel::KRHyperlinkButton::paintButton(juce::Graphics& g, bool isMouseOver, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // Measured from the button's size. For a 100 × 80 button, the image box starts at (0.47,
    // 17.19) and is 99.07 by 31.30.
    const juce::Rectangle<float> imageBox(0.004673f * w, 0.214864f * h, 0.990654f * w, 0.391215f * h);

    const auto* image = isMouseOver ? overImage : normalImage;
    // A missing image is skipped and the caption is still drawn. The hovered image is drawn fully
    // opaque, the normal one at 0.8 opacity.
    if (image != nullptr)
        image->drawWithin(g, imageBox, juce::RectanglePlacement::centred, isMouseOver ? 1.0f : 0.8f);

    // The caption's alpha follows the image: 0xFF when hovered, 0xCC (about 80%) otherwise.
    g.setColour(KRColours::whiteInactiveText.withAlpha((juce::uint8)(isMouseOver ? 0xFF : 0xCC)));
    g.setFont(KRFonts::fonts().bold(0.07f * h, 0.1f));
    g.drawText(text, juce::Rectangle<float>(0.0f, 0.76069f * h, w, 0.19999999f * h),
               juce::Justification::centred, true);
}

//==============================================================================
KRInfoPanel::KRInfoPanel() : juce::Button({})
{
    auto& images = KRImages::images();
    // The pointer to member picks which fixed drawable of the singleton to use. The buttons store
    // the raw pointer, and the drawable stays owned by KRImages.
    auto makeLink = [&images](const Link& link)
    {
        return std::make_unique<KRLeftButtonOnly<KRHyperlinkButton>>(link.text, juce::URL(link.address),
                                                                     (images.*link.normalImage).get(),
                                                                     (images.*link.overImage).get());
    };

    // Each index must match the table order, because the table holds the images and captions that
    // linkButtons() and resized() lay out in this same order.
    manualButton = makeLink(links[0]);
    videosButton = makeLink(links[1]);
    supportButton = makeLink(links[2]);
    websiteButton = makeLink(links[3]);
    forumButton = makeLink(links[4]);
    joinUsButton = makeLink(links[5]);

    for (auto* button : linkButtons())
        addAndMakeVisible(*button);
}

std::array<KRInfoPanel::KRHyperlinkButton*, 6> KRInfoPanel::linkButtons() const
{
    return {manualButton.get(),  videosButton.get(), supportButton.get(),
            websiteButton.get(), forumButton.get(),  joinUsButton.get()};
}

void KRInfoPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // The row takes 93.9347% of the width, centred, split into six equal cells, each inset by e on
    // both sides. At width 1000: rowStart 30.33 and cell 156.56, so button 0 is at x 32 with width
    // 153.
    const auto rowWidth = 0.939347f * w;
    const auto rowStart = (w - rowWidth) / 2.0f;
    const auto cell = rowWidth / 6.0f;
    const auto e = 0.002f * w;

    const auto buttons = linkButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds(juce::roundToInt(rowStart + (float)i * cell + e), juce::roundToInt(0.35f * h),
                              juce::roundToInt(cell - 2.0f * e), juce::roundToInt(0.237368f * h));
}

void KRInfoPanel::paintButton(juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    auto& fonts = KRFonts::fonts();

    juce::AttributedString title;
    title.setJustification(juce::Justification::centredBottom);
    title.setWordWrap(juce::AttributedString::byWord);
    // The name and the version share one font and differ only in colour. Together they wrap by
    // word and sit at the bottom of the first band.
    const auto titleFont = fonts.bold(0.0221f * h, 0.1f);
    title.append("Ostinel", titleFont, KRColours::whiteText);
    title.append(" VERSION " + KRGlobal::programVersion, titleFont, KRColours::greenText);
    title.draw(g, band(w, h, 0.0f, 0.08943f));

    const auto textFont = fonts.bold(0.0142f * h, 0.1f);
    g.setFont(textFont);
    g.setColour(KRColours::whiteText);
    g.drawText("Want to learn how to make the most out of our software?", band(w, h, 0.136813f, 0.0931776f),
               juce::Justification::centredBottom, true);

    g.setColour(KRColours::whiteInactiveText);
    // drawFittedIn allows at most two lines, so longer text is fitted onto those two lines.
    drawFittedIn(
        g,
        "Below you will find links to user manuals, video tutorials, guides, access to our support," +
            juce::String::repeatedString(" ", 26) +
            "\r\nor you can connect with our team and other users to suggest new features on our "
            "community forum.",
        band(w, h, 0.2299906f, 0.045514f), 2);
    drawFittedIn(g, "Designed and built by the Kerrowan team", band(w, h, 0.6574676f, 0.0286916f), 2);
    drawFittedIn(g, "Special thanks to all beta testers!", band(w, h, 0.6861592f, 0.0557944f), 2);

    // The logo is drawn only if its resource decoded. The closing line below is drawn either way.
    if (auto* logo = KRImages::images().Kerrowan_Logo_8f99a6_.get())
        logo->drawWithin(g, band(w, h, 0.852997f, 0.03243f), juce::RectanglePlacement::centred, 1.0f);

    g.drawText("Kerrowan - Ostinel 2", band(w, h, 0.876354f, 0.049999997f),
               juce::Justification::centredBottom, true);

    g.setColour(separatorColour);
    // Five one-pixel separators fall between the six cells, starting at 0.188869 of the width and
    // stepping 0.155084 of it. At width 1000 they sit at x 188.9, 344.0, 499.0, 654.1 and 809.2.
    for (int k = 0; k < 5; ++k)
        g.fillRect(juce::Rectangle<float>(0.188869f * w + (float)k * 0.155084f * w, 0.356953f * h, 1.0f,
                                          0.218401f * h));
}
