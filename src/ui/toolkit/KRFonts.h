#pragma once

#include <JuceHeader.h>

#include <memory>

/** The embedded typefaces in their three roles, built once per process on first use.

    Every accessor applies the user's text-size setting (KRGlobalSettingsManager) at the moment it
    is called: a request for height h comes out (1 + extra / 100) x h high, extra being the
    enlargement in percent. A font asked for after the setting changed comes out at the new size;
    fonts already handed out keep theirs until their owners ask again. [message thread]
*/
class KRFonts
{
public:
    /** The process-wide instance, built on first use (thread-safe). */
    static KRFonts& fonts();

    /** League Spartan Bold: labels, buttons and values. */
    juce::Font bold(float height, float kerning = 0.0f) const;

    /** League Spartan Regular: running text. */
    juce::Font regular(float height, float kerning = 0.0f) const;

    /** TeX Gyre Adventor Bold, always with an extra kerning factor of 0.1; the second argument
        is accepted for symmetry with the other roles and not used. */
    juce::Font gothicBold(float height, float kerning = 0.0f) const;

    /** The font as given when text fits into width; otherwise the same face made just small
        enough to fit, for text that must be neither squeezed nor cut short. */
    static juce::Font fittedToWidth(juce::Font font, const juce::String& text, float width);

    /** The font to draw text in, for text typed by users (preset names) in any script. The
        embedded faces have Latin letters only, and JUCE draws a character its face lacks as
        nothing. So: font itself when it is none of the embedded faces or its face has every
        character of text; otherwise, at the same height and kerning, the typeface of the system that
        has them all, or the most of them, taken in the order of the system's font preferences
        (fontconfig, asked for the same weight) among the faces JUCE has found. Without such a
        face, font. One face draws the whole text; the choice for a text is remembered. JUCE
        draws outlines only, left to right and without joining letters: colour emoji (bitmaps)
        find no face, and Arabic script shows its letters unjoined, in typing order. */
    static juce::Font forText(const juce::Font& font, const juce::String& text);

    /** Gives all of editor's text, and what is typed next, the font forText picks for base and
        the editor's text; does nothing while that font is the editor's already. */
    static void applyForText(juce::TextEditor& editor, const juce::Font& base);

    ~KRFonts();

private:
    class Fallback;

    KRFonts();

    static float extraFontHeight();
    juce::Font sized(const juce::Font& font, float height, float kerning) const;

    juce::Font boldFont, gothicBoldFont, regularFont;
    std::unique_ptr<Fallback> fallback;

    JUCE_DECLARE_NON_COPYABLE(KRFonts)
};
