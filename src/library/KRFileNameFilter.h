#pragma once

#include <JuceHeader.h>

#include <memory>

/** Lets through only what may stand in a preset's name: ASCII letters and digits, the characters
    of allowedCharacters, and every character beyond ASCII that is not a control, a blank, a
    formatting mark or another separator, so that names in any script keep their letters and
    digits. The zero-width joiner and non-joiner pass: Persian, the Indic scripts and emoji
    sequences need them. Everything else typed or pasted is dropped; the field sets no length
    limit (saving refuses a name too long for a file, with a message).

    The answer never depends on the C library's locale, which the program does not set. */
class KRFileNameFilter : public juce::TextEditor::InputFilter
{
public:
    KRFileNameFilter() = default;

    juce::String filterNewText(juce::TextEditor&, const juce::String& newInput) override;

    /** The characters of text that pass, in order. */
    juce::String filter(const juce::String& text) const;

    /** Whether a character passes. */
    bool allows(juce::juce_wchar c) const;

    /** The filter of every field where a preset is named: letters, digits and " -_()". */
    static std::unique_ptr<KRFileNameFilter> forPresetNames();

    /** A preset name as typed into such a field, with blanks and joiners trimmed from its ends;
        empty, which refuses it, when nothing is left that draws something. Blanks here are the
        ASCII ones and the fillers that draw nothing though they count as letters (U+3164,
        U+2800, U+115F, U+1160, U+FFA0 and the like); joiners, variation selectors and tags
        draw nothing by themselves either. */
    static juce::String typedPresetName(const juce::String& text);

    /** Whether a character draws nothing by itself: a blank, a filler, a joiner, a variation
        selector or a tag. */
    static bool drawsNothing(juce::juce_wchar c);

    /** Whether a file may bring in a preset of this name: typing the name into a preset field
        would give it back unchanged at its ends and not empty. */
    static bool couldBeTyped(const juce::String& name);

    juce::String allowedCharacters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRFileNameFilter)
};
