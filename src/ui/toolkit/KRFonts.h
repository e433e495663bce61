#pragma once

#include <JuceHeader.h>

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

private:
    KRFonts();

    static float extraFontHeight();
    juce::Font sized(const juce::Font& font, float height, float kerning) const;

    juce::Font boldFont, gothicBoldFont, regularFont;

    JUCE_DECLARE_NON_COPYABLE(KRFonts)
};
