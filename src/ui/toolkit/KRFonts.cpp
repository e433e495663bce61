#include "ui/toolkit/KRFonts.h"

#include "ui/toolkit/KRGlobalSettingsManager.h"

#include "KRBinaryDataFonts.h"

namespace
{
juce::Font fontFrom(const char* data, int size)
{
    return juce::Font(juce::Typeface::createSystemTypefaceFor(data, (size_t)size));
}
} // namespace

KRFonts& KRFonts::fonts()
{
    static KRFonts instance;
    return instance;
}

KRFonts::KRFonts()
    : boldFont(
          fontFrom(KRBinaryDataFonts::LeagueSpartanBold_otf, KRBinaryDataFonts::LeagueSpartanBold_otfSize)),
      gothicBoldFont(fontFrom(KRBinaryDataFonts::texgyreadventorbold_otf,
                              KRBinaryDataFonts::texgyreadventorbold_otfSize)),
      regularFont(fontFrom(KRBinaryDataFonts::LeagueSpartanRegular_otf,
                           KRBinaryDataFonts::LeagueSpartanRegular_otfSize))
{
    // Load a few glyph outlines now. The typefaces cache their glyphs until this singleton is
    // destroyed at exit; JUCE's leak counters for those glyph objects must therefore come into
    // being before it is complete, so that they outlive it instead of reporting false leaks.
    for (auto* font : {&boldFont, &gothicBoldFont, &regularFont})
        font->getStringWidthFloat("Ostinel 2");
}

float KRFonts::extraFontHeight()
{
    return (float)KRGlobalSettingsManager::getInstance().extraFontHeight;
}

juce::Font KRFonts::sized(const juce::Font& font, float height, float kerning) const
{
    return font.withHeight((extraFontHeight() / 100.0f + 1.0f) * height).withExtraKerningFactor(kerning);
}

juce::Font KRFonts::bold(float height, float kerning) const
{
    return sized(boldFont, height, kerning);
}

juce::Font KRFonts::regular(float height, float kerning) const
{
    return sized(regularFont, height, kerning);
}

juce::Font KRFonts::gothicBold(float height, float) const
{
    return sized(gothicBoldFont, height, 0.1f);
}

juce::Font KRFonts::fittedToWidth(juce::Font font, const juce::String& text, float width)
{
    const auto textWidth = font.getStringWidthFloat(text);

    // A little under the exact ratio: glyph positions are rounded when the text is laid out.
    if (textWidth > width && textWidth > 0.0f)
        font.setHeight(font.getHeight() * 0.97f * juce::jmax(0.0f, width) / textWidth);

    return font;
}
