/*
 * Lays out read-only text as rows and shows them in a vertically scrolling viewport. setText,
 * setTextHeight and resized each rebuild the row list through layOut. layOut splits the text into
 * lines, drops trailing blank ones, decides headings, indents and gaps, wraps each line with wrap
 * and sizes the inner Content to the total height. Content only paints, reading its owner's rows
 * and drawing those that cross the clip. Row areas are in Content's coordinates, and getRows
 * always gives the latest layout.
 */
#include "ui/toolkit/KRParagraphsBox.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"

#include <cmath>

namespace
{
/** The end of the piece from start that ends just after the last of breakChars in
    (start, end), or start when there is none: a piece is never only its break character. */
int breakAfterLast(const juce::String& line, int start, int end, const char* breakChars)
{
    // The scan stops above start, so a break character at start never counts. Example: "a/b/cde"
    // with start 0 and end 5 finds the "/" at 3 and returns 4.
    for (auto i = end - 1; i > start; --i)
        if (juce::String(breakChars).containsChar(line[i]))
            return i + 1;

    return start;
}

// Spacing, in heights of the text.
constexpr float marginShare = 0.5f;
// At a text height of 14 px: rows 16.1 px, paragraph gap 6.3, group gap 15.4, indent 14, hanging
// indent 21, margin 7.
constexpr float rowShare = 1.15f;
constexpr float paragraphGapShare = 0.45f;
constexpr float groupGapShare = 1.1f;
constexpr float indentShare = 1.0f;
constexpr float hangingShare = 1.5f;
} // namespace

//==============================================================================
/** The laid-out rows, drawn where they meet what is to be painted. */
class KRParagraphsBox::Content : public juce::Component
{
public:
    explicit Content(const KRParagraphsBox& ownerToUse) : owner(ownerToUse) {}

    void paint(juce::Graphics& g) override
    {
        const auto clip = g.getClipBounds().toFloat();
        g.setColour(KRColours::whiteActiveText);

        for (const auto& row : owner.rows)
        {
            // Only rows lying wholly above or below the clip are skipped; a row that touches its
            // edge is drawn.
            if (row.area.getBottom() < clip.getY() || row.area.getY() > clip.getBottom())
                continue;

            g.setFont(row.font);
            g.drawText(row.text, row.area, juce::Justification::centredLeft, false);
        }
    }

private:
    // Content is owned by its box through a unique_ptr, so the reference never outlives the box.
    const KRParagraphsBox& owner;
};

//==============================================================================
KRParagraphsBox::KRParagraphsBox() : content(std::make_unique<Content>(*this))
{
    // Only the vertical bar is allowed, since layOut wraps every row to the width.
    viewport.setScrollBarsShown(true, false);
    // The box is for reading: the keys go on answering the message it belongs to.
    viewport.setWantsKeyboardFocus(false);
    // The viewport does not own the content; the unique_ptr member deletes it.
    viewport.setViewedComponent(content.get(), false);
    addAndMakeVisible(viewport);
}

KRParagraphsBox::~KRParagraphsBox() = default;

void KRParagraphsBox::setText(const juce::String& newText, bool withHeadings)
{
    text = newText;
    headings = withHeadings;
    layOut();
}

void KRParagraphsBox::setTextHeight(float height)
{
    // Laid out again even at the same height: the user's text size may have changed meanwhile.
    textHeight = height;
    layOut();
}

int KRParagraphsBox::getTextHeight() const
{
    // Despite the name, this is the laid-out content's pixel height: all rows, gaps and both
    // margins.
    return content->getHeight();
}

void KRParagraphsBox::resized()
{
    // The one-pixel border left free is where paintOverChildren draws the frame.
    viewport.setBounds(getLocalBounds().reduced(1));
    // The layout depends on the viewport's width, so it runs only after the viewport has its
    // bounds.
    layOut();
}

void KRParagraphsBox::paintOverChildren(juce::Graphics& g)
{
    g.setColour(KRColours::background);
    // Drawn over the children, so the viewport cannot hide the frame.
    g.drawRect(getLocalBounds(), 1);
}

juce::StringArray KRParagraphsBox::wrap(const juce::String& line, const juce::Font& font, float firstWidth,
                                        float restWidth)
{
    juce::StringArray pieces;
    // Whether the line is a path is decided once, from its first character, for all its rows.
    const auto isPath = line.startsWithChar('/');
    const auto length = line.length();
    const auto fits = [&](int start, int end, float width)
    { return font.getStringWidthFloat(line.substring(start, end)) <= width; };

    for (auto start = 0; start < length;)
    {
        const auto width = pieces.isEmpty() ? firstWidth : restWidth;

        // When everything left fits, it becomes the last piece.
        if (fits(start, length, width))
        {
            pieces.add(line.substring(start));
            break;
        }

        // The longest piece that fits, one character at least.
        auto fitting = start + 1;
        for (auto tooLong = length; tooLong - fitting > 1;)
        {
            const auto middle = (fitting + tooLong) / 2;
            (fits(start, middle, width) ? fitting : tooLong) = middle;
        }

        // Preference order: after a "/" (for a path only), then after a space, then a hard cut at
        // the longest fit.
        auto end = breakAfterLast(line, start, fitting, isPath ? "/" : "/ ");
        if (end == start)
            end = breakAfterLast(line, start, fitting, " ");
        if (end == start)
            end = fitting;

        // Pieces are consecutive substrings with nothing dropped, so joining them gives the line
        // back.
        pieces.add(line.substring(start, end));
        start = end;
    }

    return pieces;
}

void KRParagraphsBox::layOut()
{
    rows.clear();

    const auto regular = KRFonts::fonts().regular(textHeight);
    const auto bold = KRFonts::fonts().bold(textHeight);
    const auto h = regular.getHeight();
    const auto margin = marginShare * h;
    const auto rowHeight = rowShare * h;
    // The scroll bar's width is always kept free, so text never runs under the bar when it
    // appears.
    const auto contentWidth = (float)juce::jmax(0, viewport.getWidth() - viewport.getScrollBarThickness());
    // The wrap width is at least one text height, so wrap always has room for a character.
    const auto width = juce::jmax(h, contentWidth - 2.0f * margin);

    auto lines = juce::StringArray::fromLines(text);
    // Trailing blank lines are dropped so the box does not end in empty space; leading ones set no
    // wider gap because there are no rows yet.
    while (!lines.isEmpty() && lines[lines.size() - 1].trim().isEmpty())
        lines.remove(lines.size() - 1);

    auto y = margin;
    auto startsGroup = true;
    auto afterBlank = false;
    auto underHeading = false;

    for (auto i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];

        if (line.trim().isEmpty())
        {
            afterBlank = !rows.empty();
            startsGroup = true;
            continue;
        }

        // Example: in "Reason\nfile1\nfile2\n\nOther", "Reason" is a heading and both files are
        // indented; "Other" is the last line, so it has no line below and is not a heading.
        const auto isHeading =
            headings && startsGroup && i + 1 < lines.size() && lines[i + 1].trim().isNotEmpty();
        if (startsGroup)
            underHeading = isHeading;

        if (!rows.empty())
            y += (afterBlank ? groupGapShare : paragraphGapShare) * h;

        const auto indent = !isHeading && underHeading ? indentShare * h : 0.0f;
        const auto hanging = hangingShare * h;
        const auto font = KRFonts::forText(isHeading ? bold : regular, line);
        // Before the box has a size, a line is one row: there is nothing to wrap it to yet.
        const auto pieces = contentWidth <= 0.0f
                                ? juce::StringArray(line)
                                : wrap(line, font, width - indent, juce::jmax(h, width - indent - hanging));

        for (auto p = 0; p < pieces.size(); ++p)
        {
            // Only rows after the first are shifted right by the hanging indent.
            const auto x = margin + indent + (p > 0 ? hanging : 0.0f);
            rows.push_back(
                {pieces[p], {x, y, juce::jmax(0.0f, contentWidth - x), rowHeight}, isHeading, i, font});
            y += rowHeight;
        }

        startsGroup = false;
        afterBlank = false;
    }

    // The height is y plus the bottom margin, rounded up so the last row is never cut off.
    content->setSize(juce::roundToInt(contentWidth), juce::roundToInt(std::ceil(y + margin)));
    content->repaint();
}
