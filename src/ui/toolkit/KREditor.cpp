#include "ui/toolkit/KREditor.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "core/KRProcessor.h"

KREditor::KREditor(KRProcessor& processorToUse)
    : juce::AudioProcessorEditor(processorToUse), pluginProcessor(processorToUse),
      manager(processorToUse.manager)
{
    // The overlay is added, never owned: it keeps its open messages after this window closes.
    addChildComponent(manager.popupController);

    const int height = manager.editorHeight;
    setSize(juce::roundToInt(height * 4.0 / 3.0), height);
}

KREditor::~KREditor()
{
    removeChildComponent(&manager.popupController);
}

void KREditor::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::background);
    g.setColour(KRColours::whiteActiveText);
    g.setFont(juce::Font((float)getHeight() * 0.08f, juce::Font::bold));
    g.drawFittedText(pluginProcessor.getName(), getLocalBounds(), juce::Justification::centred, 1);
}

void KREditor::resized()
{
    manager.popupController.setBounds(getLocalBounds());
}
