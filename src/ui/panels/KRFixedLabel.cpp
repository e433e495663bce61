/*
 * Creates the in-place editor for typing a value. It copies the label's font and explicit colours,
 * then overrides the highlight, the caret and the four box colours so that only the centred text
 * shows. The returned editor is handed to juce::Label, which owns it.
 */
#include "ui/panels/KRFixedLabel.h"

#include "core/KRColours.h"

juce::TextEditor* KRFixedLabel::createEditorComponent()
{
    auto* textEditor = new juce::TextEditor(juce::String());
    textEditor->setJustification(juce::Justification::centred);
    textEditor->applyFontToAllText(getLookAndFeel().getLabelFont(*this));
    copyAllExplicitColoursTo(*textEditor);

    // These setColour calls come after copyAllExplicitColoursTo, so they override any colour it
    // copied.
    textEditor->setColour(juce::TextEditor::highlightColourId, KRColours::mainLightGrayDarker);

    for (const auto id : {juce::TextEditor::shadowColourId, juce::TextEditor::backgroundColourId,
                          juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId})
        textEditor->setColour(id, juce::Colours::transparentBlack);

    textEditor->setColour(juce::CaretComponent::caretColourId, KRColours::whiteActiveText);
    return textEditor;
}
