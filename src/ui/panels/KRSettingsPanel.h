#pragma once

#include <JuceHeader.h>

#include "core/KRMidiManager.h"
#include "engine/KRMidiMappingsManager.h"
#include "ui/panels/KRComboBoxLAF.h"
#include "ui/panels/KRControlButton.h"
#include "ui/panels/KRMidiMappingsList.h"
#include "ui/toolkit/KRFontSizeSelector.h"

#include <map>
#include <memory>

class KRManager;
class KRStandaloneHolder;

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
                        public KRMidiManager::Listener,
                        public KRMidiMappingsManager::Listener,
                        public juce::ChangeListener
{
public:
    /** The MIDI input rows: each device's name, with a green dot while it is enabled; a click
        turns it on or off. Nothing is drawn or done while the page has no holder. */
    class MidiInputsListModel : public juce::ListBoxModel
    {
    public:
        MidiInputsListModel(KRSettingsPanel& panel, KRMidiManager& midiManager);

        int getNumRows() override;
        void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked(int row, const juce::MouseEvent&) override;

        KRSettingsPanel& panel;
        KRMidiManager& midiManager;

    private:
        juce::MidiDeviceInfo deviceAt(int row) const;
        bool isEnabled(const juce::MidiDeviceInfo& device) const;
    };

    explicit KRSettingsPanel(KRManager& manager);
    ~KRSettingsPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    /** The MIDI inputs are asked for only while the device rows are on screen (isShowing). */
    void visibilityChanged() override;

    /** mapChannelBox: item index 0 is "OMNI" (every channel), index k channel k. */
    void comboBoxChanged(juce::ComboBox* box) override;

    /** Shows the channel without writing it back; a channel outside 0 .. 16 shows no item. */
    void midiInputChannelChanged(int channel) override;

    //==============================================================================
    // The standalone program's device section; in a plug-in none of it is built and these do
    // nothing.

    /** Connects the page to the holder's devices and follows its device manager's changes.
        Does not fill the boxes. */
    void setHolder(KRStandaloneHolder* holder);

    /** Refills the audio box (each device type a section) and the MIDI output box ("None"
        first), selecting what is in use, without notifying. */
    void updateAudioDevices();

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void midiInputsUpdated() override;
    void midiConnectionsUpdated() override;

    /** The first item ID of each device type in the audio box, given each type's number of
        devices: 1 + 48 k for type k as long as no type before it has more than 48 devices; a
        type with more pushes the next one to the next free block of 48. */
    static juce::Array<int> firstDeviceIds(const juce::Array<int>& deviceCounts);

    /** Makes `label` a new caption with this text: grey, right-aligned, letting clicks through. */
    void addLabel(std::unique_ptr<juce::Label>& label, const juce::String& text);

    KRManager& manager;
    KRMidiManager* midiManager;
    KRStandaloneHolder* holder = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;
    KRComboBoxLAF comboLookAndFeel;
    std::unique_ptr<juce::ComboBox> audioDeviceBox, midiOutputBox;
    juce::StringArray deviceTypeNames;
    juce::Array<juce::MidiDeviceInfo> midiOutputs;
    std::unique_ptr<MidiInputsListModel> midiInputsModel;
    std::unique_ptr<juce::ListBox> midiInputsList;
    std::unique_ptr<KRMidiManager::Watch> midiInputsWatch;

    /** Tells the page when it may have come on screen or left it (a ShowingWatcher). */
    std::unique_ptr<juce::ComponentMovementWatcher> showingWatcher;
    std::unique_ptr<KRMidiMappingsList> mappingsList;
    std::unique_ptr<juce::Label> audioDeviceLabel, midiOutputLabel, midiInputLabel;
    std::unique_ptr<juce::Label> mappingsLabel, mapChannelLabel, fontSizeLabel;
    std::unique_ptr<KRControlButton> resetAllButton;
    std::unique_ptr<juce::ComboBox> mapChannelBox;
    std::unique_ptr<KRFontSizeSelector> fontSizeSelector;

private:
    class ShowingWatcher;

    void buildDeviceSection();

    /** Holds a Watch on the MIDI inputs while the device rows are on screen, none otherwise. */
    void updateInputsWatch();
    bool deviceBoxChanged(juce::ComboBox* box);
    void chooseAudioDevice();

    /** Which device type (index into deviceTypeNames) each audio box item belongs to. */
    std::map<int, int> deviceTypeOfId;

    KRMidiMappingsManager& mappings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSettingsPanel)
};
