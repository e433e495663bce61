#pragma once

#include <JuceHeader.h>

#include "krk/krk_ListenerList.h"

#include <array>
#include <memory>

class KRManager;

/** The state of one quick-preset slot; plain data, copied whole. */
struct KRQuickPresetState
{
    juce::uint8 index = 0; // the slot's number 0..15
    bool occupied = false; // the slot holds a stored state
    bool loaded = false;   // the slot was the last one recalled or stored
};

/** The preset library of one instance: the presets folders, the "INIT" preset, the list of
    presets, loading presets, the quick-preset slots and the library's part of the instance state.

    At the first start (no "Factory" folder yet) the embedded factory presets are written into
    the Factory folder, beside "INIT".
*/
class KRLibraryManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void presetsListWasChanged() {}
        virtual void loadedPresetChanged(juce::String /*name*/) {}
        virtual void quickPresetChanged() {}
        virtual void favoritePresetChanged() {}
    };

    /** Creates the presets folder and its "Factory" subfolder when missing. */
    explicit KRLibraryManager(KRManager& manager);
    ~KRLibraryManager();

    /** Saves the present state as "INIT" into the factory folder unless that file exists. */
    void createDefaultPresetIfNeeded();

    /** Writes the present state as a preset file; a factory name is refused unless
        toFactoryFolder is set. A failed write shows a popup. */
    void savePreset(const juce::String& name, bool toFactoryFolder);

    /** The file a preset name stands for: factory names live in the factory folder. */
    juce::File getPresetFile(const juce::String& name) const;

    /** Replaces file with element in JUCE's default text format; false on any failure. */
    static bool saveXmlInFile(juce::File& file, std::unique_ptr<juce::XmlElement>& element);

    /** Rebuilds presetNames from every preset file below the presets folder, "INIT" first. */
    void updatePresetList();

    /** Applies a preset file; a missing or foreign file shows a popup and changes nothing. */
    void loadPresetWithName(const juce::String& name);

    /** Load the preset after or before the loaded one in presetNames, wrapping around. */
    void loadNextPreset();
    void loadPreviousPreset();

    /** Recalls an occupied slot, or stores the sequencer into an empty one and writes the slots
        into the loaded preset's file. */
    void quickPresetClicked(juce::uint8 slot);

    /** Empties every slot and writes that into the loaded preset's file. */
    void clearAllQuickPresets();

    /** Writes the slots into the loaded preset's file; true when the file is up to date. The
        caller holds libraryLock. */
    bool applyChangesToCurrentPresetFile();

    /** Replaces all 16 slot states at once. [any thread] */
    void setQuickPresetsState(const std::array<KRQuickPresetState, 16>& newState);

    /** The library's part of the state: loaded preset and last folder (state only) and the
        quick-preset slots. Neither takes a lock. */
    void saveStateToXml(juce::XmlElement* root, bool isPreset);
    void loadStateFromXml(juce::XmlElement* root, bool isPreset);

    KRManager& manager;
    juce::File presetsFolder;
    juce::File factoryPresetsFolder;
    juce::StringArray presetNames;
    juce::StringArray factoryPresetNames;
    std::array<KRQuickPresetState, 16> quickPresetsState{};
    juce::String currentPresetName;
    std::unique_ptr<juce::XmlElement> quickPresetsXml;
    juce::File lastPath;
    juce::CriticalSection libraryLock;
    krk::ListenerList<Listener> listeners;

private:
    void installFactoryPresets();
    void loadPresetAt(int offset);
    void writeSlotStatus(juce::XmlElement& status) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRLibraryManager)
};
