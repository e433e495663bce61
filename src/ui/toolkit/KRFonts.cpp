#include "ui/toolkit/KRFonts.h"

#include "ui/toolkit/KRGlobalSettingsManager.h"

#include "KRBinaryDataFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <vector>

namespace
{
juce::Font fontFrom(const char* data, int size)
{
    return juce::Font(juce::Typeface::createSystemTypefaceFor(data, (size_t)size));
}
} // namespace

//==============================================================================
/** Which characters the embedded faces have, and which typeface of the system draws a text they
    cannot. */
class KRFonts::Fallback
{
public:
    Fallback()
    {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }

    ~Fallback()
    {
        for (auto& e : embedded)
            FT_Done_Face(e.face);

        if (library != nullptr)
            FT_Done_FreeType(library);

        if (config != nullptr)
            FcConfigDestroy(config);
    }

    /** Reads the character map of an embedded face; data must outlive this. */
    void addEmbedded(const juce::Font& font, const void* data, int size)
    {
        FT_Face face = nullptr;

        if (library != nullptr && FT_New_Memory_Face(library, (const FT_Byte*)data, size, 0, &face) == 0)
            embedded.push_back({font.getTypefaceName(), font.getTypefaceStyle(), face});
    }

    juce::Font forText(const juce::Font& font, const juce::String& text)
    {
        const auto* face = embeddedFaceOf(font);

        if (face == nullptr || countCovered(face->face, text) == text.length())
            return font;

        const auto system = systemFaceFor(*face, text, font.isBold());

        if (system.family.isEmpty())
            return font;

        return juce::Font(system.family, system.style, font.getHeight())
            .withExtraKerningFactor(font.getExtraKerningFactor())
            .withHorizontalScale(font.getHorizontalScale());
    }

private:
    struct Embedded
    {
        juce::String family, style;
        FT_Face face;
    };

    /** A typeface of the system, named as JUCE lists it. */
    struct SystemFace
    {
        juce::String family, style;
    };

    const Embedded* embeddedFaceOf(const juce::Font& font) const
    {
        for (const auto& e : embedded)
            if (e.family == font.getTypefaceName() && e.style == font.getTypefaceStyle())
                return &e;

        return nullptr;
    }

    static int countCovered(FT_Face face, const juce::String& text)
    {
        int n = 0;

        for (auto c : text)
            if (FT_Get_Char_Index(face, (FT_ULong)c) != 0)
                ++n;

        return n;
    }

    /** The face to draw text in, or none when no face of the system has more of its characters
        than the embedded one. */
    SystemFace systemFaceFor(const Embedded& face, const juce::String& text, bool bold)
    {
        const auto key = face.family + "\n" + face.style + "\n" + text;

        if (const auto it = chosen.find(key); it != chosen.end())
            return it->second;

        // A bound on what is remembered: names are few, but typing makes a new text per key.
        if (chosen.size() >= 512)
            chosen.clear();

        return chosen[key] = search(text, countCovered(face.face, text), bold);
    }

    SystemFace search(const juce::String& text, int coveredByEmbedded, bool bold)
    {
        if (juceFamilies.isEmpty())
            juceFamilies = juce::Font::findAllTypefaceNames();

        // A configuration of our own, not fontconfig's shared one: a plug-in must leave the
        // host's alone, and can free its own when it goes.
        if (config == nullptr)
            config = FcInitLoadConfigAndFonts();

        if (config == nullptr)
            return {};

        auto* needed = FcCharSetCreate();
        for (auto c : text)
            FcCharSetAddChar(needed, (FcChar32)c);

        auto* pattern = FcPatternCreate();
        FcPatternAddCharSet(pattern, FC_CHARSET, needed);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);

        FcResult result = FcResultNoMatch;
        auto* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);

        SystemFace best;
        auto bestCount = (FcChar32)juce::jmax(0, coveredByEmbedded);
        const auto all = FcCharSetCount(needed);

        for (int i = 0; sorted != nullptr && i < sorted->nfont && bestCount < all; ++i)
        {
            auto* font = sorted->fonts[i];
            FcCharSet* charset = nullptr;

            if (!isReadByJuce(font) || FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;

            const auto count = FcCharSetIntersectCount(needed, charset);

            if (count <= bestCount)
                continue;

            // The style counts too: faces of one family may cover different scripts.
            if (const auto face = knownToJuce(font); face.family.isNotEmpty())
            {
                best = face;
                bestCount = count;
            }
        }

        if (sorted != nullptr)
            FcFontSetDestroy(sorted);

        FcPatternDestroy(pattern);
        FcCharSetDestroy(needed);
        return best;
    }

    /** JUCE reads fonts from .ttf and .otf files only (not collections), and draws outlines
        only: a colour emoji font holds bitmaps, and JUCE would draw nothing of it. */
    static bool isReadByJuce(FcPattern* font)
    {
        FcChar8* file = nullptr;
        FcBool outline = FcFalse;

        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || outline == FcFalse)
            return false;

        return juce::File(juce::String::fromUTF8((const char*)file)).hasFileExtension("ttf;otf");
    }

    /** The font under the family and style names JUCE lists, or none; fonts carry names in
        several languages. */
    SystemFace knownToJuce(FcPattern* font) const
    {
        FcChar8* name = nullptr;

        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n)
        {
            const auto family = juce::String::fromUTF8((const char*)name);

            if (!juceFamilies.contains(family))
                continue;

            const auto styles = juce::Font::findAllTypefaceStyles(family);

            for (int k = 0; FcPatternGetString(font, FC_STYLE, k, &name) == FcResultMatch; ++k)
                if (const auto style = juce::String::fromUTF8((const char*)name); styles.contains(style))
                    return {family, style};
        }

        return {};
    }

    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::vector<Embedded> embedded;
    std::map<juce::String, SystemFace> chosen;
    juce::StringArray juceFamilies;
};

//==============================================================================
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
                           KRBinaryDataFonts::LeagueSpartanRegular_otfSize)),
      fallback(std::make_unique<Fallback>())
{
    // Load a few glyph outlines now. The typefaces cache their glyphs until this singleton is
    // destroyed at exit; JUCE's leak counters for those glyph objects must therefore come into
    // being before it is complete, so that they outlive it instead of reporting false leaks.
    for (auto* font : {&boldFont, &gothicBoldFont, &regularFont})
        font->getStringWidthFloat("Ostinel 2");

    fallback->addEmbedded(boldFont, KRBinaryDataFonts::LeagueSpartanBold_otf,
                          KRBinaryDataFonts::LeagueSpartanBold_otfSize);
    fallback->addEmbedded(gothicBoldFont, KRBinaryDataFonts::texgyreadventorbold_otf,
                          KRBinaryDataFonts::texgyreadventorbold_otfSize);
    fallback->addEmbedded(regularFont, KRBinaryDataFonts::LeagueSpartanRegular_otf,
                          KRBinaryDataFonts::LeagueSpartanRegular_otfSize);
}

KRFonts::~KRFonts() = default;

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

juce::Font KRFonts::forText(const juce::Font& font, const juce::String& text)
{
    return fonts().fallback->forText(font, text);
}

void KRFonts::applyForText(juce::TextEditor& editor, const juce::Font& base)
{
    const auto font = forText(base, editor.getText());

    if (!(editor.getFont() == font))
        editor.applyFontToAllText(font);
}
