/*
 * Checks the shared font provider: each role gets its embedded face, and heights follow the
 * request scaled by the global text size setting. It also checks how forText and applyForText swap
 * in a system face when text holds characters the embedded face lacks, while leaving covered text
 * and non-embedded faces untouched. The fallback test renders single glyphs into small images and
 * compares them with the chosen face's rendering of a missing glyph. That test therefore depends
 * on faces for the tested scripts being installed on the system.
 */
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include <gtest/gtest.h>

TEST(KRFonts, EachRoleHasItsOwnTypeface)
{
    auto& fonts = KRFonts::fonts();
    // fonts() hands back one shared object on every call.
    EXPECT_EQ(&fonts, &KRFonts::fonts());

    struct Role
    {
        juce::Font font;
        const char* family;
        const char* style;
    };
    const Role roles[] = {
        {fonts.bold(20.0f, 0.1f), "League Spartan", "Bold"},
        {fonts.regular(20.0f, 0.1f), "League Spartan", "Regular"},
        {fonts.gothicBold(20.0f), "TeX Gyre Adventor", "Bold"},
    };
    for (const auto& role : roles)
    {
        auto typeface = role.font.getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), role.family);
        EXPECT_EQ(typeface->getStyle(), role.style);
        // A width above 20 shows the face actually lays out glyphs for the sample word, not only
        // that a typeface object exists.
        EXPECT_GT(role.font.getStringWidthFloat("Ostinel"), 20.0f) << role.family;
    }
}

TEST(KRFonts, HeightAndKerningFollowTheRequest)
{
    auto& fonts = KRFonts::fonts();
    EXPECT_FLOAT_EQ(fonts.bold(20.0f, 0.1f).getHeight(), 20.0f);
    EXPECT_FLOAT_EQ(fonts.bold(20.0f, 0.1f).getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ(fonts.regular(13.0f, 0.0f).getExtraKerningFactor(), 0.0f);

    // The gothic face always takes 0.1, whatever is asked.
    EXPECT_FLOAT_EQ(fonts.gothicBold(20.0f, 0.5f).getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ(fonts.gothicBold(20.0f, 0.5f).getHeight(), 20.0f);
}

TEST(KRFonts, EveryRequestAppliesTheCurrentTextSize)
{
    auto& setting = KRGlobalSettingsManager::getInstance().extraFontHeight;
    const auto saved = setting;
    auto& fonts = KRFonts::fonts();

    struct Case
    {
        int extra;
        float height;
    };
    // Heights scale as requested × (1 + extra / 100): a request of 20 gives 20, 22 and 24 for 0,
    // 10 and 20. This holds for all three faces, including the gothic face despite its fixed
    // kerning.
    for (const auto c : {Case{0, 20.0f}, Case{10, 22.0f}, Case{20, 24.0f}})
    {
        setting = c.extra;
        EXPECT_FLOAT_EQ(fonts.bold(20.0f).getHeight(), c.height) << c.extra;
        EXPECT_FLOAT_EQ(fonts.regular(20.0f).getHeight(), c.height) << c.extra;
        EXPECT_FLOAT_EQ(fonts.gothicBold(20.0f, 0.5f).getHeight(), c.height) << c.extra;
    }
    // No ASSERT inside the loop can abort the test, so this line is always reached and restores
    // the shared setting for later tests.
    setting = saved;
}

namespace
{
/** One character drawn alone in font, white on transparent. */
juce::Image glyphImage(const juce::Font& font, juce::juce_wchar c)
{
    // A 48×48 image cleared to transparent; the baseline at y = 36 leaves room above and 12 pixels
    // below it.
    juce::Image image(juce::Image::ARGB, 48, 48, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawSingleLineText(juce::String::charToString(c), 8, 36);
    return image;
}

// Compares pixel by pixel using a's size, so both images must be the same size, as every
// glyphImage result is.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Counts only pixels more than half opaque, so faint antialiased edges do not count as ink.
int inkOf(const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt(x, y).getAlpha() > 0x80 ? 1 : 0;
    return n;
}
} // namespace

TEST(KRFonts, TextInAScriptTheEmbeddedFacesLackIsDrawnInASystemFaceThatHasIt)
{
    auto& fonts = KRFonts::fonts();

    // An unassigned code point: every face draws its "missing" glyph for it.
    const juce::juce_wchar unassigned = 0x0378;

    const char* texts[] = {
        "\xce\x9d\xcf\x8d\xcf\x87\xcf\x84\xce\xb1",                             // Greek
        "\xd0\x9c\xd0\xbe\xd1\x80\xd0\xb5",                                     // Cyrillic
        "\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\x9c",                     // Japanese
        "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85", // Persian
        "Pad \xce\xb2",                                                         // Latin with one Greek letter
    };

    for (const auto& base : {fonts.bold(24.0f, 0.1f), fonts.regular(24.0f)})
    {
        for (const auto* utf8 : texts)
        {
            const auto text = juce::String::fromUTF8(utf8);
            SCOPED_TRACE(text);
            const auto font = KRFonts::forText(base, text);

            // The ASSERT stops the whole test at the first text that no other face was found for,
            // since the glyph checks below would mean nothing with the embedded face.
            ASSERT_NE(font.getTypefaceName(), base.getTypefaceName())
                << "no face of the system has this script: scripts/install-deps.sh installs them";
            EXPECT_FLOAT_EQ(font.getHeight(), base.getHeight());
            EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), base.getExtraKerningFactor());

            // The chosen face's own rendering of the unassigned code point, used to tell real
            // glyphs from its placeholder.
            const auto missing = glyphImage(font, unassigned);

            for (auto c : text)
            {
                if (c == ' ' || c == 0x200c)
                    continue;

                const auto glyph = glyphImage(font, c);
                // More than 5 inked pixels, together with a picture unlike the placeholder, shows
                // the chosen face really has this character.
                EXPECT_GT(inkOf(glyph), 5) << "U+" << juce::String::toHexString((int)c);
                EXPECT_FALSE(samePixels(glyph, missing)) << "U+" << juce::String::toHexString((int)c);
            }
        }
    }
}

TEST(KRFonts, TextTheEmbeddedFaceHasKeepsItAndOtherFacesAreLeftAlone)
{
    auto& fonts = KRFonts::fonts();

    // Empty text, and text the embedded face covers (accented Latin included), must give back a
    // font equal to the base.
    for (const auto& base : {fonts.bold(20.0f, 0.1f), fonts.regular(20.0f), fonts.gothicBold(20.0f)})
        for (const auto* text : {"", "INIT", "Slow Tide - 2_b (x)",
                                 "Caf\xc3\xa9 \xc3\x91"
                                 "and\xc3\xba"})
            EXPECT_TRUE(KRFonts::forText(base, juce::String::fromUTF8(text)) == base) << text;

    // A face that is not embedded is the caller's choice.
    const juce::Font system(juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::plain);
    EXPECT_TRUE(KRFonts::forText(system, juce::String::fromUTF8("\xce\xb2")) == system);

    // The embedded gothic face has Greek of its own.
    const auto gothic = fonts.gothicBold(20.0f);
    EXPECT_TRUE(KRFonts::forText(gothic, juce::String::fromUTF8("\xce\xb2")) == gothic);
}

TEST(KRFonts, ATextEditorFollowsWhatItHolds)
{
    const auto base = KRFonts::fonts().bold(20.0f, 0.1f);
    juce::TextEditor editor;

    editor.setText("Alpha", false);
    KRFonts::applyForText(editor, base);
    EXPECT_TRUE(editor.getFont() == base);

    editor.setText(juce::String::fromUTF8("\xe6\x9d\xb1\xe4\xba\xac"), false);
    KRFonts::applyForText(editor, base);
    EXPECT_NE(editor.getFont().getTypefaceName(), base.getTypefaceName());

    editor.insertTextAtCaret("x");
    // After typing, the editor's font still equals what forText chooses for its whole text.
    EXPECT_TRUE(editor.getFont() == KRFonts::forText(base, editor.getText())) << "what is typed next matches";

    // Replacing the text and applying again returns to the base font, so the earlier fallback
    // choice does not stick.
    editor.setText("Alpha", false);
    KRFonts::applyForText(editor, base);
    EXPECT_TRUE(editor.getFont() == base);
}
