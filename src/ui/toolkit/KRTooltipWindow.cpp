/*
 * Sizes, places and paints the process's tooltips, and decides for each hovered component whether
 * a tip shows at all. juce::TooltipWindow asks getTipFor for the text, then uses getTooltipBounds
 * to place the box and drawTooltip to paint it. Both layout methods measure with tipFont, so a
 * text is fitted into a box computed with the same font. The window installs its look-and-feel
 * member when built and detaches it in its destructor.
 */
#include "ui/toolkit/KRTooltipWindow.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"

#include <cmath>

namespace
{
// Used only to count wrapped lines; the box itself is at most maxTextWidth plus 20 px of padding
// wide.
constexpr int maxLineWidth = 300;
constexpr int maxTextWidth = 280;
} // namespace

//==============================================================================
juce::Font KRTooltipWindow::KRTooltipLAF::tipFont()
{
    return KRFonts::fonts().regular(15.0f, 0.1f);
}

juce::Rectangle<int> KRTooltipWindow::KRTooltipLAF::getTooltipBounds(const juce::String& tipText,
                                                                     juce::Point<int> screenPos,
                                                                     juce::Rectangle<int> parentArea)
{
    const auto font = tipFont();
    const auto widthOf = [&font](const juce::String& s)
    { return (int)std::ceil(font.getStringWidthFloat(s)); };

    // Lines are counted by words, each line about maxLineWidth wide.
    auto lines = 1;
    juce::String line;

    // Runs of blanks give empty tokens, which are skipped; line breaks only separate words and do
    // not start new lines.
    for (const auto& token : juce::StringArray::fromTokens(tipText, " \n\r\t", {}))
    {
        if (token.isEmpty())
            continue;

        // Each word is stored with a leading space, and the test includes that space, so a line
        // reads like " one two".
        if (widthOf(line + " " + token) > maxLineWidth)
        {
            ++lines;
            line.clear();
        }
        line << " " << token;
    }

    // The text's one-line width, capped at 280: a tip 120 px wide gets a 140 px box, and a long
    // one gets a 300 px box over several lines.
    const auto w = juce::jmin(widthOf(tipText), maxTextWidth);
    const auto boxWidth = w + 20;
    // Each line gets the font height plus 5 px, and the box gets 10 px more; with a font height of
    // 15 and three lines, (15 + 5) * 3 + 10 = 70.
    const auto boxHeight = ((int)font.getHeight() + 5) * lines + 10;

    auto x = screenPos.x + 20;
    // Mouse x 1000, w 280, right edge 1200: 1000 + 280 + 40 = 1320 > 1200, so x = 1200 - 280 - 30
    // = 890 and the 300 px box ends at 1190.
    if (screenPos.x + w + 40 > parentArea.getRight())
        x = parentArea.getRight() - w - 30;

    // The box sits 10 px above the mouse; if that would cross the top of the area, it drops to 10
    // px below the area's top instead.
    auto y = screenPos.y - boxHeight - 10;
    if (y < parentArea.getY())
        y = parentArea.getY() + 10;

    return {x, y, boxWidth, boxHeight};
}

void KRTooltipWindow::KRTooltipLAF::drawTooltip(juce::Graphics& g, const juce::String& text, int width,
                                                int height)
{
    const auto box = juce::Rectangle<int>(width, height).toFloat();

    g.setColour(KRColours::mainLightGrayDarker);
    g.fillRoundedRectangle(box, 2.5f);
    g.setColour(KRColours::mainLightGray);
    g.drawRoundedRectangle(box, 2.5f, 1.0f);

    g.setColour(KRColours::whiteActiveText);
    g.setFont(tipFont());
    // Fits the text into the box less 5 px on each side, on up to 10 lines.
    g.drawFittedText(text, juce::Rectangle<int>(width, height).reduced(5), juce::Justification::centred, 10);
}

//==============================================================================
KRTooltipWindow::KRTooltipWindow() : juce::TooltipWindow(nullptr, 700)
{
    setLookAndFeel(&lookAndFeel);
}

KRTooltipWindow::~KRTooltipWindow()
{
    // The look-and-feel is a member and is destroyed after this body runs, so the window must stop
    // pointing at it first.
    setLookAndFeel(nullptr);
}

juce::String KRTooltipWindow::getTipFor(juce::Component& c)
{
    // An empty string shows no tip; the mouse-button test keeps tips from appearing during a click
    // or a drag.
    if (!active || !isForegroundProcess() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};

    auto* client = dynamic_cast<juce::TooltipClient*>(&c);
    if (client == nullptr)
        return {};

    auto* modal = juce::Component::getCurrentlyModalComponent();
    // A modal component blocks tips everywhere except on itself, on its children and on components
    // it lets modal events reach.
    if (modal != nullptr && modal != &c && !modal->isParentOf(&c) &&
        !modal->canModalEventBeSentToComponent(&c))
        return {};

    return client->getTooltip();
}
