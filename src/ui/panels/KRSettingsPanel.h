#pragma once

#include <JuceHeader.h>

#include "engine/KRMidiMappingsManager.h"
#include "ui/panels/KRComboBoxLAF.h"
#include "ui/panels/KRControlButton.h"
#include "ui/panels/KRMidiMappingsList.h"
#include "ui/toolkit/KRFontSizeSelector.h"

#include <memory>

class KRManager;

/** The settings page: one centred column with right-aligned captions, holding the MIDI channel
    learned functions listen on ("MIDI Map Channel"), the list of the 57 MIDI-mappable functions
    ("MIDI Mappings") with "Reset All" beside it, and the global text size ("Font Size") at the
    bottom.

    The page changes the mappings only through the mappings manager and follows its
    notifications; nothing here is undoable. The standalone program's device rows, when present,
    come first in the column and push the rest down. [message thread]
*/
class KRSettingsPanel : public juce::Component,
                        public juce::ComboBox::Listener,
                        public KRMidiMappingsManager::Listener
{
public:
    explicit KRSettingsPanel(KRManager& manager);
    ~KRSettingsPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    /** mapChannelBox: item index 0 is "OMNI" (every channel), index k channel k. */
    void comboBoxChanged(juce::ComboBox* box) override;

    /** Shows the channel without writing it back; a channel outside 0 .. 16 shows no item. */
    void midiInputChannelChanged(int channel) override;

    /** Refreshes the device rows the standalone program shows; the plug-in has none. */
    void updateAudioDevices() {}

    /** Makes `label` a new caption with this text: grey, right-aligned, letting clicks through. */
    void addLabel(std::unique_ptr<juce::Label>& label, const juce::String& text);

    KRManager& manager;
    KRComboBoxLAF comboLookAndFeel;
    std::unique_ptr<KRMidiMappingsList> mappingsList;
    std::unique_ptr<juce::Label> mappingsLabel, mapChannelLabel, fontSizeLabel;
    std::unique_ptr<KRControlButton> resetAllButton;
    std::unique_ptr<juce::ComboBox> mapChannelBox;
    std::unique_ptr<KRFontSizeSelector> fontSizeSelector;

private:
    KRMidiMappingsManager& mappings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSettingsPanel)
};
