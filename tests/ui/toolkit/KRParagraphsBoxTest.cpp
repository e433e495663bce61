#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRParagraphsBox.h"

#include <gtest/gtest.h>

// A line too wide for its box: a path breaks only just after a "/" while its pieces between the
// slashes fit, a name wider than the box at its own blanks, a word wider than the box where it
// must; other text breaks between words. Every row fits, and the rows give the line back.
TEST(KRParagraphsBox, WrapsAPathAtItsSlashesAndOtherTextBetweenWords)
{
    const auto font = KRFonts::fonts().regular(14.0f);
    const auto widthOf = [&font](const juce::String& s) { return font.getStringWidthFloat(s) + 0.5f; };

    struct Case
    {
        const char* name;
        juce::String line;
        float width;
        const char* rowEnds; // what a row but the last may end with; empty: anything
        int minRows;
    };
    const juce::String longName = "Night Drive Through The Rain Until Morning Comes.osnl";
    const juce::String word = juce::String::repeatedString("x", 80);
    const Case cases[] = {
        {"a path", "/home/musician/Music/Kerrowan/Ostinel 2/Presets/Factory/INIT.osnl",
         widthOf("/home/musician/Music/Kerrowan/Ostinel 2"), "/", 2},
        {"a path in a narrow box", "/home/musician/Music/Kerrowan/Ostinel 2/Presets/Factory/INIT.osnl",
         widthOf("musician/Music/"), "/", 4},
        {"a name wider than the box", "/home/musician/" + longName, widthOf("Night Drive Through The"), "/ ",
         3},
        {"a word wider than the box", "/home/" + word, widthOf(word.substring(0, 30)), "", 3},
        {"a sentence naming a path",
         "\"/home/musician/Backups\" is inside the presets folder: a backup there would copy the library "
         "into itself. Please choose a folder outside it.",
         widthOf("is inside the presets folder: a backup"), "/ ", 3},
        {"a heading", "A library entry is at that name and is kept:", widthOf("A library entry is"), " ", 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto rows = KRParagraphsBox::wrap(c.line, font, c.width, c.width);

        EXPECT_EQ(rows.joinIntoString({}), c.line);
        EXPECT_GE(rows.size(), c.minRows);

        for (int i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE(rows[i]);
            EXPECT_LE(font.getStringWidthFloat(rows[i].trimEnd()), c.width);
            if (i + 1 < rows.size() && juce::String(c.rowEnds).isNotEmpty())
            {
                EXPECT_TRUE(juce::String(c.rowEnds).containsChar(rows[i].getLastCharacter()));
            }
        }
    }
}

// What the reader sees: the ink of every row starts at the row's left edge, whatever the row's
// width (a row drawn centred in its area starts further in the shorter it is), under a heading
// and on a paragraph's further rows alike.
TEST(KRParagraphsBox, DrawsEachRowFromItsLeftEdge)
{
    KRParagraphsBox box;
    box.setSize(420, 400);
    box.setTextHeight(14.0f);
    box.setText("A file of the library is at that name and is kept:\n"
                "/home/musician/a.osnl\n"
                "/home/musician/Music/Kerrowan/Ostinel 2/Presets/User/A preset with a long name.osnl\n"
                "\n"
                "Short\n"
                "x\n"
                "A sentence long enough to be broken into rows of its own in a box of this width, and more.",
                true);

    const auto& rows = box.getRows();
    ASSERT_GE(rows.size(), 7u);
    const auto image = box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f);
    const auto view = box.getViewport().getBoundsInParent().getPosition();
    const auto textHeight = rows.front().font.getHeight();

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        const auto area = row.area.translated((float)view.x, (float)view.y).toNearestInt();

        // Where ink first shows in the row, inside the box's frame.
        auto inkLeft = -1;
        for (auto x = 2; x < image.getWidth() - 2 && inkLeft < 0; ++x)
            for (auto y = juce::jmax(2, area.getY()); y < juce::jmin(image.getHeight() - 2, area.getBottom());
                 ++y)
                if (image.getPixelAt(x, y).getAlpha() > 128)
                {
                    inkLeft = x;
                    break;
                }

        ASSERT_GE(inkLeft, 0) << "no ink on the row";
        EXPECT_GE(inkLeft, area.getX() - 1);
        EXPECT_LE((float)inkLeft, (float)area.getX() + 0.3f * textHeight);
    }
}
