#pragma once

#include <JuceHeader.h>

#include <memory>
#include <vector>

/** Read-only text in a scrolling box, one paragraph per line of the text: left-aligned, with a gap
    between paragraphs and a wider one where the text has a blank line (between groups).

    A line too wide for the box wraps, its further rows indented under its first:
    - a path (a line that starts with "/") only just after a "/", the last one that fits;
    - other text (a sentence, which may name a path) after the last space or "/" that fits;
    - a piece with no such place that still does not fit (a path's name wider than the box, a
      word longer than a row) after a space of its own where it has one, otherwise between the
      last two characters that fit.
    Joined, a line's rows give the line back as it was.

    With headings on, the first line of a group that has lines below it is a heading: drawn bold,
    its lines below it indented. Everything else is drawn in the regular face. The box scrolls
    over the whole text: scrolled to the end, its last row shows whole above the box's bottom
    margin. [message thread] */
class KRParagraphsBox : public juce::Component
{
public:
    KRParagraphsBox();
    ~KRParagraphsBox() override;

    /** The text: lines separated by "\n" (a "\r" before it is dropped). */
    void setText(const juce::String& text, bool withHeadings);
    const juce::String& getText() const noexcept { return text; }

    /** The height of the regular face and the headings'; the user's text size applies
        (KRFonts). */
    void setTextHeight(float height);

    /** One row as drawn, in the scrolled content's coordinates. */
    struct Row
    {
        juce::String text;
        juce::Rectangle<float> area;
        bool heading = false;
        int paragraph = 0; ///< the line of the text the row belongs to, counting blank lines
        juce::Font font;
    };

    const std::vector<Row>& getRows() const noexcept { return rows; }

    /** The height of the whole laid-out text with its margins. */
    int getTextHeight() const;

    juce::Viewport& getViewport() noexcept { return viewport; }

    void resized() override;

    /** A one-pixel frame around the box. */
    void paintOverChildren(juce::Graphics& g) override;

    /** The rows of line in font: the first at most firstWidth wide, the others at most
        restWidth, broken as the class says. */
    static juce::StringArray wrap(const juce::String& line, const juce::Font& font, float firstWidth,
                                  float restWidth);

private:
    class Content;

    void layOut();

    juce::String text;
    bool headings = false;
    float textHeight = 14.0f;
    std::vector<Row> rows;
    juce::Viewport viewport;
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRParagraphsBox)
};
