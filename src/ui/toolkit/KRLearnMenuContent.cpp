/*
 * Turns a control's component ID into the MIDI-learn menu's model, and later performs the item the
 * user picked. forControl resolves the ID, splitting the range bar by where it was pressed. It
 * then finds the function's controller entry, notes whether a CC or note is assigned, and offers
 * clearing a quick-preset slot when the ID names an occupied one. choose then clears the
 * assignment, arms learning under the mappings lock, or empties the slot through the library
 * manager.
 */
#include "ui/toolkit/KRLearnMenuContent.h"

#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "engine/KRMidiMappingsManager.h"

std::optional<KRLearnMenuContent>
KRLearnMenuContent::forControl(const juce::String& componentID, int pressX, int width,
                               const KRMidiMappingsManager& mappings,
                               const KRLibraryManager::QuickPresetStates& slots)
{
    auto id = componentID;

    if (id == KRParametersIDs::sequenceRangeBar)
        id = pressX < width / 2 ? KRParametersIDs::sequenceStart : KRParametersIDs::sequenceEnd;

    if (id.isEmpty())
        return std::nullopt;

    const KRMidiMappingsManager::Controller* controller = nullptr;
    // The first controller with a matching parameterID wins; with none the ID is not learnable and
    // no menu is offered.
    for (const auto& c : mappings.controllers)
        if (c.parameterID == id)
        {
            controller = &c;
            break;
        }

    if (controller == nullptr)
        return std::nullopt;

    KRLearnMenuContent content;
    content.parameterID = id;
    content.header = id.replaceCharacter('_', ' ').toUpperCase();
    content.controllerIndex = controller->index;
    content.assigned =
        controller->cc != KRMidiMappingsManager::none || controller->note != KRMidiMappingsManager::none;

    if (id.indexOfWholeWord("Quick_Preset") >= 0)
    {
        // Slots count from 1 in the ID, so an ID ending in 3 gives slot 2; an ID with no trailing
        // digits reads as 0 and gives -1, which the range check rejects.
        const auto slot = id.getTrailingIntValue() - 1;
        if (juce::isPositiveAndBelow(slot, KRLibraryManager::numQuickPresets) && slots[(size_t)slot].occupied)
            content.presetSlotToClear = slot;
    }

    return content;
}

juce::String KRLearnMenuContent::learnOrRemoveText() const
{
    return assigned ? "REMOVE MIDI CC ASSIGNMENT" : "LEARN MIDI CC ASSIGNMENT";
}

void KRLearnMenuContent::choose(int itemID, KRMidiMappingsManager& mappings) const
{
    if (itemID == learnOrRemoveItem)
    {
        if (assigned)
        {
            mappings.clearMidiAssignment(controllerIndex);
        }
        else
        {
            // The audio thread reads the two together while it learns.
            const juce::ScopedLock sl(mappings.mappingsLock);
            // Index and flag are set under one lock, so the audio thread never sees the flag armed
            // with the previous index.
            mappings.learnIndex = controllerIndex;
            mappings.learnArmed = true;
        }
    }
    else if (itemID == clearPresetItem && presetSlotToClear >= 0)
    {
        // The narrowing cast holds because forControl stored only slots in 0..numQuickPresets-1.
        mappings.manager.libraryManager->clearQuickPreset((juce::uint8)presetSlotToClear);
    }
}
