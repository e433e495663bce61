/*
 * Keeps the quick preset slots: which are occupied and which is loaded live in the atomic slotBits
 * word (occupied in bits 0–15, loaded in bits 16–31), and each slot's sequencer snapshot is a
 * child of quickPresetsXml, guarded by libraryLock. A click stores or recalls a slot, and every
 * change is announced with notifyQuickPresetChanged. Stores and clears are written into the
 * current preset file through rewritePreset, and save/loadStateFromXml carry the same data in host
 * state. Each method copies what it needs under the lock and does sequencer and file work after
 * releasing it.
 */
#include "library/KRLibraryManager.h"

#include "core/KRFactoryPresets.h"
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRXmlFile.h"
#include "engine/KRSequencer.h"
#include "library/KRKnownContent.h"

namespace
{
// Covers the occupied half of the slot word; shifting it left by 16 gives the matching loaded
// bits.
constexpr juce::uint32 occupiedMask = 0xffffu;

constexpr juce::uint32 occupiedBit(int slot)
{
    return 1u << slot;
}

constexpr juce::uint32 loadedBit(int slot)
{
    return 1u << (16 + slot);
}

/** Applies change to the slot word, retrying while a lock-free writer got in between. */
template <typename Change> void changeSlotBits(std::atomic<juce::uint32>& bits, Change change)
{
    // On failure compare_exchange_weak reloads expected, so change is applied again to the word
    // another writer left; it may also fail spuriously, which the loop absorbs.
    auto expected = bits.load();

    while (!bits.compare_exchange_weak(expected, change(expected)))
    {
    }
}

/** The slot alone becomes loaded, when it is occupied. */
juce::uint32 withOnlyLoaded(juce::uint32 bits, int slot)
{
    // Keeps every occupied bit and clears all loaded bits, so at most one slot is loaded. For
    // example, bits 0x50005 with slot 2 gives 0x40005, and with slot 1 (not occupied) gives 0x5.
    return (bits & occupiedMask) | ((bits & occupiedBit(slot)) != 0 ? loadedBit(slot) : 0u);
}

juce::String slotTag(int slot)
{
    return KRKnownContent::slotTag(slot);
}

void removeSlotChildren(juce::XmlElement& stored, int slot)
{
    const auto tag = slotTag(slot);

    for (auto* child = stored.getFirstChildElement(); child != nullptr;)
    {
        // Taken before the removal, because removeChildElement with true deletes child and its
        // next pointer with it.
        auto* next = child->getNextElement();

        // Every element with the slot's tag is removed, matched case-insensitively as lookups by
        // firstChildIgnoringCase are.
        if (child->getTagName().equalsIgnoreCase(tag))
            stored.removeChildElement(child, true);

        child = next;
    }
}

void writeSlotStatus(juce::XmlElement& status, const KRLibraryManager::QuickPresetStates& states)
{
    for (size_t i = 0; i < states.size(); ++i)
    {
        // Gives one attribute pair per slot, such as quickPreset_occupied0 and
        // quickPreset_loaded0, read back under the same names by loadStateFromXml.
        status.setAttribute("quickPreset_occupied" + juce::String(i), states[i].occupied ? 1 : 0);
        status.setAttribute("quickPreset_loaded" + juce::String(i), states[i].loaded ? 1 : 0);
    }
}
} // namespace

//==============================================================================
std::unique_ptr<KRKnownContent> KRLibraryManager::makeKnownContent()
{
    juce::XmlElement sequencerState("sequencer"), midiOutState("midiOut"), status("quickPresetsStatus");
    manager.sequencer->saveStateToXml(&sequencerState);
    manager.midiOut.saveState(&midiOutState);
    // Default states, so the status written here marks every slot empty and not loaded.
    writeSlotStatus(status, QuickPresetStates{});
    return std::make_unique<KRKnownContent>(sequencerState, midiOutState, status);
}

juce::uint32 KRLibraryManager::packSlots(const QuickPresetStates& states) noexcept
{
    juce::uint32 bits = 0;

    for (int i = 0; i < numQuickPresets; ++i)
    {
        // For example, slot 3 occupied and loaded sets 0x8 and 0x80000.
        bits |= states[(size_t)i].occupied ? occupiedBit(i) : 0u;
        bits |= states[(size_t)i].loaded ? loadedBit(i) : 0u;
    }

    return bits;
}

KRLibraryManager::QuickPresetStates KRLibraryManager::unpackSlots(juce::uint32 bits) noexcept
{
    QuickPresetStates states{};

    for (int i = 0; i < numQuickPresets; ++i)
        states[(size_t)i] = {(juce::uint8)i, (bits & occupiedBit(i)) != 0, (bits & loadedBit(i)) != 0};

    return states;
}

KRLibraryManager::QuickPresetStates KRLibraryManager::getQuickPresetsState() const noexcept
{
    return unpackSlots(slotBits.load());
}

std::unique_ptr<juce::XmlElement> KRLibraryManager::getQuickPresetsXml() const
{
    const juce::ScopedLock sl(libraryLock);
    return std::make_unique<juce::XmlElement>(*quickPresetsXml);
}

//==============================================================================
void KRLibraryManager::quickPresetClicked(juce::uint8 slot)
{
    if (slot >= numQuickPresets)
        return;

    // An occupied slot is recalled; an empty one stores the current sequencer state.
    if ((slotBits.load() & occupiedBit(slot)) != 0)
        recallQuickPreset(slot);
    else
        storeQuickPreset(slot);
}

void KRLibraryManager::recallQuickPreset(juce::uint8 slot)
{
    // A copy: a host may replace the stored snapshots while the sequencer reads this one.
    std::unique_ptr<juce::XmlElement> snapshot;
    {
        const juce::ScopedLock sl(libraryLock);

        if (auto* stored = KRXmlFile::firstChildIgnoringCase(*quickPresetsXml, slotTag(slot)))
            snapshot = std::make_unique<juce::XmlElement>(*stored);
    }

    // When the slot has no snapshot, the sequencer and slot bits stay as they were, but listeners
    // are still notified.
    if (snapshot != nullptr)
    {
        // Called outside libraryLock, so loading the sequencer never blocks other users of the
        // library lock.
        manager.sequencer->loadStateFromXml(snapshot.get());

        const juce::ScopedLock sl(libraryLock);
        changeSlotBits(slotBits, [slot](juce::uint32 bits) { return withOnlyLoaded(bits, slot); });
    }

    notifyQuickPresetChanged();
}

void KRLibraryManager::storeQuickPreset(juce::uint8 slot)
{
    // The slot tag, program version and index are set before the sequencer writes its state into
    // the element.
    auto snapshot = std::make_unique<juce::XmlElement>(slotTag(slot));
    snapshot->setAttribute("pv", KRGlobal::programVersion);
    snapshot->setAttribute("index", (int)slot);
    manager.sequencer->saveStateToXml(snapshot.get());

    juce::String name;
    {
        const juce::ScopedLock sl(libraryLock);

        // A stale element of the slot would be found before the new one.
        removeSlotChildren(*quickPresetsXml, slot);
        quickPresetsXml->addChildElement(snapshot.release());
        changeSlotBits(slotBits,
                       [slot](juce::uint32 bits) { return withOnlyLoaded(bits | occupiedBit(slot), slot); });
        // Read under the same lock as the slot change, so the file written next belongs to the
        // preset current at store time.
        name = currentPresetName;
    }

    // With no current preset name nothing is written to a file; otherwise a failed rewrite raises
    // a popup with the reason.
    if (juce::String whyNot; name.isNotEmpty() && !applyChangesToCurrentPresetFile(&whyNot))
        manager.popupController.addPopupMessage(KRPopupType::presetSaveFailed, failureText(name, whyNot),
                                                nullptr, nullptr);

    notifyQuickPresetChanged();
}

void KRLibraryManager::clearQuickPreset(juce::uint8 slot)
{
    if (slot >= numQuickPresets)
        return;

    {
        const juce::ScopedLock sl(libraryLock);
        removeSlotChildren(*quickPresetsXml, slot);
        changeSlotBits(slotBits,
                       [slot](juce::uint32 bits) { return bits & ~(occupiedBit(slot) | loadedBit(slot)); });
    }

    applyChangesToCurrentPresetFile();
    notifyQuickPresetChanged();
}

void KRLibraryManager::clearAllQuickPresets()
{
    auto empty = std::make_unique<juce::XmlElement>("quickPresets");
    {
        const juce::ScopedLock sl(libraryLock);
        // After the swap empty holds the old snapshots, freed when it leaves scope outside the
        // lock.
        std::swap(quickPresetsXml, empty);
        slotBits = 0;
    }

    applyChangesToCurrentPresetFile();
    notifyQuickPresetChanged();
}

bool KRLibraryManager::applyChangesToCurrentPresetFile(juce::String* whyNot)
{
    juce::String name;
    juce::uint32 bits = 0;
    std::unique_ptr<juce::XmlElement> stored;
    {
        const juce::ScopedLock sl(libraryLock);
        name = currentPresetName;
        bits = slotBits.load();
        stored = std::make_unique<juce::XmlElement>(*quickPresetsXml);
    }

    // Slots stored on "INIT" live only in the instance and its host state.
    if (name == KRFactoryPresets::presetDefault)
        return true;

    bool wasRead = false;
    const auto failure = rewritePreset(
        getPresetFile(name), name,
        [bits, &stored](juce::XmlElement& preset, const juce::XmlElement&)
        {
            // The flag would otherwise still say "no slot stored" when the preset was saved
            // without any, and loading it would drop the loaded mark.
            preset.setAttribute("noQuickPresetsLoaded", (bits & occupiedMask) != 0 ? 0 : 1);

            // Reused when present, so repeated rewrites keep a single status element.
            auto* status = KRXmlFile::firstChildIgnoringCase(preset, "quickPresetsStatus");
            if (status == nullptr)
                status = preset.createNewChildElement("quickPresetsStatus");
            writeSlotStatus(*status, unpackSlots(bits));

            if (auto* presetSlots = KRXmlFile::firstChildIgnoringCase(preset, "quickPresets"))
                *presetSlots = *stored;
            else
                preset.addChildElement(stored.release());
        },
        wasRead);

    if (whyNot != nullptr)
        *whyNot = failure;

    return failure.isEmpty();
}

void KRLibraryManager::setQuickPresetsState(const QuickPresetStates& newState)
{
    // Only the loaded half of newState counts; occupied bits always come from the current word.
    const auto wanted = packSlots(newState) & ~occupiedMask;

    changeSlotBits(slotBits, [wanted](juce::uint32 bits)
                   { return (bits & occupiedMask) | (wanted & ((bits & occupiedMask) << 16)); });

    notifyQuickPresetChanged();
}

//==============================================================================
bool KRLibraryManager::canKeepAsLastPath(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    // The path must fit maxPathBytes in UTF-8 and be something KRXmlFile can carry, or it is not
    // kept as the dialog folder.
    return path.getNumBytesAsUTF8() <= (size_t)maxPathBytes && KRXmlFile::canCarry(path);
}

void KRLibraryManager::saveStateToXml(juce::XmlElement* root, bool isPreset)
{
    if (root == nullptr)
        return;

    juce::String name;
    juce::File folder;
    juce::uint32 bits = 0;
    std::unique_ptr<juce::XmlElement> stored;
    {
        const juce::ScopedLock sl(libraryLock);
        name = currentPresetName;
        folder = lastPath;
        bits = slotBits.load();
        stored = std::make_unique<juce::XmlElement>(*quickPresetsXml);
    }

    // Written also when no preset is loaded: restored into another instance, the state then says
    // so, rather than leaving that instance's name.
    if (!isPreset)
    {
        root->setAttribute("loadedPreset", name);
        root->setAttribute("lastPath", folder.getFullPathName());
    }

    // Despite its name the flag counts occupied slots, not loaded ones.
    root->setAttribute("noQuickPresetsLoaded", (bits & occupiedMask) != 0 ? 0 : 1);
    // A fresh status child is created each time, because root is expected to be a new element.
    writeSlotStatus(*root->createNewChildElement("quickPresetsStatus"), unpackSlots(bits));
    root->addChildElement(stored.release());
}

void KRLibraryManager::loadStateFromXml(juce::XmlElement* root, bool isPreset)
{
    if (root == nullptr)
        return;

    // A missing flag counts as none loaded, so loaded marks are ignored unless the flag is present
    // and false.
    const auto noneLoaded = root->getBoolAttribute("noQuickPresetsLoaded", true);
    QuickPresetStates states{};

    // Without a status element every slot reads as empty and not loaded.
    if (auto* status = KRXmlFile::firstChildIgnoringCase(*root, "quickPresetsStatus"))
    {
        for (size_t i = 0; i < states.size(); ++i)
        {
            states[i].occupied = status->getBoolAttribute("quickPreset_occupied" + juce::String(i), false);
            states[i].loaded =
                !noneLoaded && status->getBoolAttribute("quickPreset_loaded" + juce::String(i), false);
        }
    }

    // Only what the snapshots are known to hold: what else a state or preset brings would be
    // written again with every state and grow there, or come back changed.
    std::unique_ptr<juce::XmlElement> stored;
    if (auto* child = KRXmlFile::firstChildIgnoringCase(*root, "quickPresets"))
        stored = knownContent->quickPresetsFrom(*child);

    // A name no preset can have (a line break, a path) stands for no loaded preset.
    auto loaded = root->getStringAttribute("loadedPreset");
    if (loaded.isNotEmpty() && !isValidPresetName(loaded))
        loaded.clear();

    // The folder as it will be written again: "~" expanded, "." and ".." gone.
    const auto path = root->getStringAttribute("lastPath");
    // A relative or empty path gives an empty File, which the next check also leaves empty.
    auto folder = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    if (!canKeepAsLastPath(folder))
        folder = juce::File();

    juce::String name;
    {
        const juce::ScopedLock sl(libraryLock);

        if (!isPreset)
        {
            // Only a present attribute changes the name; an empty one clears it, and an absent one
            // keeps the current name.
            if (root->hasAttribute("loadedPreset"))
                currentPresetName = loaded;

            lastPath = folder;
        }

        // The bits are replaced even when no snapshots were read; in that case the old snapshots
        // stay in quickPresetsXml.
        slotBits = packSlots(states);

        // Swapped, so the old snapshots are freed after the lock is released.
        if (stored != nullptr)
            std::swap(quickPresetsXml, stored);

        name = currentPresetName;
    }

    notifyQuickPresetChanged();
    // The name is passed after the lock is released, taken from currentPresetName whether or not
    // this state changed it.
    notifyLoadedPresetChanged(name);
}
