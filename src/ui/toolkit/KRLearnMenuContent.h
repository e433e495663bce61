#pragma once

#include <JuceHeader.h>

#include "library/KRLibraryManager.h"

#include <optional>

class KRMidiMappingsManager;

/** What the MIDI-learn menu offers for a control, and what choosing an item does.

    Worked out from the control's component ID, where it was pressed and the instance's mappings
    and quick-preset slots alone, so the menu's contents and effects can be checked without
    opening a menu. Item 1 learns a MIDI assignment for the function, or removes the one it has;
    item 2, on a quick-preset slot that holds a state, empties the slot.
*/
struct KRLearnMenuContent
{
    static constexpr int learnOrRemoveItem = 1;
    static constexpr int clearPresetItem = 2;

    /** The menu for a press at pressX on a component of the given ID and width, or nothing when
        the ID names none of the learnable functions. The range bar stands for its start in its
        left half and for its end in its right half. */
    static std::optional<KRLearnMenuContent> forControl(const juce::String& componentID, int pressX,
                                                        int width, const KRMidiMappingsManager& mappings,
                                                        const KRLibraryManager::QuickPresetStates& slots);

    /** Item 1's text: remove when a controller number or a note is assigned, else learn. */
    juce::String learnOrRemoveText() const;

    /** Performs a chosen item on the instance; 0 (dismissed) and unknown items do nothing.
        Learning arms the function under the mappings lock and notifies nothing. [message thread] */
    void choose(int itemID, KRMidiMappingsManager& mappings) const;

    juce::String parameterID;   // the function's identifier
    juce::String header;        // the identifier in capitals, blanks for "_"
    int controllerIndex = 0;    // the function's place in the mappings table
    bool assigned = false;      // the function has a controller number or a note
    int presetSlotToClear = -1; // 0..15 when item 2 is offered, else -1
};
