#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRCCKeyButtonLAF.h"
#include "ui/panels/KRComboBoxLAF.h"

#include <memory>

class KRMidiMappingsManager;

/** One row of the MIDI-mappings list: the function's name, its CC/KEY switch and one box, the
    controller number in CC mode or the note in KEY mode, each with "-" for none.

    The list reuses a row for other functions as it scrolls; showController binds the row's
    controls to one function each time. A box showing no item (a number it does not list) writes
    nothing. [message thread]
*/
class KRMidiMappingsListRow : public juce::Component
{
public:
    KRMidiMappingsListRow();
    ~KRMidiMappingsListRow() override;

    /** Shows the function at this row of the mappings table and makes the controls write to it. */
    void showController(int row, KRMidiMappingsManager& mappings);

    /** Sets the name label's text; the component's own name stays. */
    void setName(const juce::String& newName) override;

    void paint(juce::Graphics&) override {}
    void resized() override;

    /** The box item index that shows a number (0 .. 127, or 255 for none) and back. */
    static int indexForNumber(int number);
    static int numberForIndex(int index);

    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::ComboBox> ccBox;
    std::unique_ptr<juce::ComboBox> noteBox;
    std::unique_ptr<juce::TextButton> modeButton;
    KRCCKeyButtonLAF modeButtonLookAndFeel;
    KRComboBoxLAF comboLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiMappingsListRow)
};
