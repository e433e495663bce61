#pragma once

#include <JuceHeader.h>

#include <memory>

/** Lets through only what may stand in a preset's name: letters and digits (also outside ASCII,
    as the platform classes them) and the characters of allowedCharacters. Everything else typed
    or pasted is dropped; there is no length limit. */
class KRFileNameFilter : public juce::TextEditor::InputFilter
{
public:
    KRFileNameFilter() = default;

    juce::String filterNewText(juce::TextEditor&, const juce::String& newInput) override;

    /** The filter of every field where a preset is named: letters, digits and " -_()". */
    static std::unique_ptr<KRFileNameFilter> forPresetNames();

    juce::String allowedCharacters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRFileNameFilter)
};
