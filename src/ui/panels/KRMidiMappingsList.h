#pragma once

#include <JuceHeader.h>

#include "engine/KRMidiMappingsManager.h"

#include <memory>

/** The settings page's list of the 57 functions that incoming MIDI can drive, one row each in
    the mappings table's order: its name, whether it answers to a controller or a note, and the
    number it answers to, set by hand here as an alternative to learning.

    Every change goes straight to the mappings manager, and the list redraws its rows whenever
    the mappings change, whoever changed them (also a learn completed on the audio thread).
    Nothing here is undoable. [message thread]
*/
class KRMidiMappingsList : public juce::Component,
                           public juce::ListBoxModel,
                           public KRMidiMappingsManager::Listener
{
public:
    explicit KRMidiMappingsList(KRMidiMappingsManager* mappingsManager);
    ~KRMidiMappingsList() override;

    void paint(juce::Graphics&) override {}
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemClicked(int, const juce::MouseEvent&) override {}
    void listBoxItemDoubleClicked(int, const juce::MouseEvent&) override {}

    void midiMappingChanged() override;

    KRMidiMappingsManager* mappingsManager;
    std::unique_ptr<juce::ListBox> listBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiMappingsList)
};
