#include "ui/panels/KRFixedLabel.h"

#include "core/KRColours.h"

juce::TextEditor* KRFixedLabel::createEditorComponent()
{
    auto* editor = new juce::TextEditor(juce::String());
    editor->setJustification(juce::Justification::centred);
    editor->applyFontToAllText(getLookAndFeel().getLabelFont(*this));
    copyAllExplicitColoursTo(*editor);

    editor->setColour(juce::TextEditor::highlightColourId, KRColours::mainLightGrayDarker);

    for (const auto id : {juce::TextEditor::shadowColourId, juce::TextEditor::backgroundColourId,
                          juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId})
        editor->setColour(id, juce::Colours::transparentBlack);

    editor->setColour(juce::CaretComponent::caretColourId, KRColours::whiteActiveText);
    return editor;
}
