#include "library/KRLibraryManager.h"

#include "core/KRFactoryPresets.h"
#include "core/KRGlobal.h"

#include "KRBinaryDataFactoryPresets.h"
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRProcessor.h"
#include "core/KRStorage.h"
#include "engine/KRSequencer.h"

#include <algorithm>

namespace
{
const juce::String programVersion = "2.0.2";

bool isMissing(const juce::File& folder)
{
    return folder.getFullPathName().isEmpty() || !folder.exists();
}

juce::XmlElement* firstChildIgnoringCase(const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(tag))
            return child;

    return nullptr;
}

juce::String slotTag(int slot)
{
    return "quickPreset" + juce::String(slot);
}

/** "INIT" (in any case) before everything else, the rest ignoring case. */
struct PresetComparator
{
    static int compareElements(const juce::String& a, const juce::String& b)
    {
        const auto aIsInit = a.equalsIgnoreCase(KRFactoryPresets::presetDefault);
        const auto bIsInit = b.equalsIgnoreCase(KRFactoryPresets::presetDefault);

        if (aIsInit != bIsInit)
            return aIsInit ? -1 : 1;

        return a.compareIgnoreCase(b);
    }
};
} // namespace

KRLibraryManager::KRLibraryManager(KRManager& managerToUse)
    : manager(managerToUse), currentPresetName(KRFactoryPresets::presetDefault)
{
    auto& storage = KRStorage::getInstance();

    presetsFolder = storage.presetsFolder;
    if (isMissing(presetsFolder))
        presetsFolder.createDirectory();

    factoryPresetsFolder = storage.factoryPresetsFolder;

    for (const auto& entry : KRFactoryPresets::factoryPresets)
    {
        // "OSNL2_Preset_01_osnl" is shown as "OSNL2 Preset 01".
        const auto& resourceName = entry.first;
        const auto displayName = resourceName.length() > 5
                                     ? resourceName.dropLastCharacters(5).replaceCharacter('_', ' ')
                                     : juce::String();
        factoryPresetNames.addIfNotAlreadyThere(displayName);
    }

    // The Factory folder's existence records that the factory presets were installed: an existing
    // folder is never filled up again, and deleting it installs all of them at the next start.
    if (isMissing(factoryPresetsFolder))
        installFactoryPresets();

    lastPath = presetsFolder;

    for (size_t i = 0; i < quickPresetsState.size(); ++i)
        quickPresetsState[i].index = (juce::uint8)i;

    quickPresetsXml = std::make_unique<juce::XmlElement>("quickPresets");
    updatePresetList();
}

KRLibraryManager::~KRLibraryManager() = default;

void KRLibraryManager::createDefaultPresetIfNeeded()
{
    factoryPresetNames.addIfNotAlreadyThere(KRFactoryPresets::presetDefault);

    if (!getPresetFile(KRFactoryPresets::presetDefault).exists())
        savePreset(KRFactoryPresets::presetDefault, true);
}

void KRLibraryManager::installFactoryPresets()
{
    if (factoryPresetsFolder.createDirectory().failed())
    {
        factoryPresetNames.clear();
        manager.popupController.addPopupMessage(KRPopupType::factoryPresetsImportFailed, {}, nullptr,
                                                nullptr);
        return;
    }

    bool anyFailed = false;

    for (const auto& [name, size] : KRFactoryPresets::factoryPresets)
    {
        int dataSize = 0;
        const auto resourceName = name.replaceCharacter('.', '_');
        const auto* data = KRBinaryDataFactoryPresets::getNamedResource(resourceName.toRawUTF8(), dataSize);
        const auto target =
            factoryPresetsFolder.getChildFile(resourceName.dropLastCharacters(5).replaceCharacter('_', ' '))
                .withFileExtension(KRGlobal::presetFileExtension);

        if (data == nullptr || !target.replaceWithData(data, (size_t)dataSize))
        {
            anyFailed = true;
            // Only succeeds while the folder is still empty, so the next start tries again.
            if (factoryPresetsFolder.exists())
                factoryPresetsFolder.deleteFile();
        }
    }

    if (anyFailed)
        manager.popupController.addPopupMessage(KRPopupType::factoryPresetsImportFailed, {}, nullptr,
                                                nullptr);
}

void KRLibraryManager::savePreset(const juce::String& name, bool toFactoryFolder)
{
    if (factoryPresetNames.contains(name) && !toFactoryFolder)
        return;

    const juce::ScopedLock sl(libraryLock);

    auto element = std::make_unique<juce::XmlElement>(KRGlobal::presetXmlTag);
    element->setAttribute("plugin-version", programVersion);
    element->setAttribute("name", name);
    element->setAttribute("favorite", 0);
    manager.saveStateToXml(element.get(), true);

    auto target = (toFactoryFolder ? factoryPresetsFolder : presetsFolder)
                      .getChildFile(name + "." + KRGlobal::presetFileExtension);

    if (!saveXmlInFile(target, element))
    {
        manager.popupController.addPopupMessage(KRPopupType::presetSaveFailed, name, nullptr, nullptr);
        return;
    }

    if (!toFactoryFolder)
        currentPresetName = name;

    manager.setShowLibrary(false, false);
    listeners.call([this](Listener& l) { l.loadedPresetChanged(currentPresetName); });
    updatePresetList();
}

void KRLibraryManager::updatePresetList()
{
    const juce::ScopedLock sl(libraryLock);
    presetNames.clear();

    const auto files = presetsFolder.findChildFiles(
        juce::File::findFiles, true, "*." + KRGlobal::presetFileExtension, juce::File::FollowSymlinks::yes);
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();

        if (name.isNotEmpty())
            presetNames.addIfNotAlreadyThere(name);
    }

    if (presetNames.size() > 1)
    {
        PresetComparator comparator;
        presetNames.strings.sort(comparator, true);
    }

    listeners.call([](Listener& l) { l.presetsListWasChanged(); });
}

void KRLibraryManager::loadPresetWithName(const juce::String& name)
{
    // The callback lock comes first, as on the audio thread, so the two locks never wait for
    // each other.
    const juce::ScopedLock callbackLock(manager.processor->getCallbackLock());
    const juce::ScopedLock sl(libraryLock);

    const auto preset = juce::XmlDocument::parse(getPresetFile(name));

    if (preset == nullptr || !preset->getTagName().equalsIgnoreCase(KRGlobal::presetXmlTag))
    {
        manager.popupController.addPopupMessage(KRPopupType::presetLoadFailed, name, nullptr, nullptr);
        return;
    }

    manager.loadStateFromXml(preset.get(), true);
    currentPresetName = name;
    manager.setShowLibrary(false, false);
    listeners.call([this](Listener& l) { l.loadedPresetChanged(currentPresetName); });
}

void KRLibraryManager::loadNextPreset()
{
    loadPresetAt(1);
}

void KRLibraryManager::loadPreviousPreset()
{
    loadPresetAt(-1);
}

void KRLibraryManager::loadPresetAt(int offset)
{
    const auto n = presetNames.size();

    if (n == 0)
        return;

    const auto i = presetNames.indexOf(currentPresetName);
    loadPresetWithName(presetNames[(((i + offset) % n) + n) % n]);
}

void KRLibraryManager::quickPresetClicked(juce::uint8 slot)
{
    {
        // The recall takes the lock too, so it never reads the snapshots while a store or clear
        // on another thread changes them.
        const juce::ScopedLock sl(libraryLock);

        if (quickPresetsState[slot].occupied)
        {
            if (auto* stored = firstChildIgnoringCase(*quickPresetsXml, slotTag(slot)))
            {
                manager.sequencer->loadStateFromXml(stored);

                for (size_t i = 0; i < quickPresetsState.size(); ++i)
                    quickPresetsState[i].loaded = (i == slot);
            }
        }
        else
        {
            quickPresetsState[slot].occupied = true;

            for (size_t i = 0; i < quickPresetsState.size(); ++i)
                quickPresetsState[i].loaded = (i == slot);

            auto* stored = quickPresetsXml->createNewChildElement(slotTag(slot));
            stored->setAttribute("pv", programVersion);
            stored->setAttribute("index", (int)slot);
            manager.sequencer->saveStateToXml(stored);

            if (currentPresetName.isNotEmpty() && !applyChangesToCurrentPresetFile())
                manager.popupController.addPopupMessage(KRPopupType::presetLoadFailed, currentPresetName,
                                                        nullptr, nullptr);
        }
    }

    listeners.call([](Listener& l) { l.quickPresetChanged(); });
}

void KRLibraryManager::clearAllQuickPresets()
{
    const juce::ScopedLock sl(libraryLock);

    for (auto& slot : quickPresetsState)
        slot.occupied = slot.loaded = false;

    quickPresetsXml = std::make_unique<juce::XmlElement>("quickPresets");
    applyChangesToCurrentPresetFile();
    listeners.call([](Listener& l) { l.quickPresetChanged(); });
}

bool KRLibraryManager::applyChangesToCurrentPresetFile()
{
    // Slots stored on "INIT" live only in the instance and its host state.
    if (currentPresetName == KRFactoryPresets::presetDefault)
        return true;

    if (currentPresetName.isEmpty())
        return false;

    auto file = getPresetFile(currentPresetName);
    auto preset = juce::XmlDocument::parse(file);

    if (preset == nullptr || !preset->getTagName().equalsIgnoreCase(KRGlobal::presetXmlTag))
        return false;

    auto* status = firstChildIgnoringCase(*preset, "quickPresetsStatus");
    if (status == nullptr)
        status = preset->createNewChildElement("quickPresetsStatus");
    writeSlotStatus(*status);

    if (auto* stored = firstChildIgnoringCase(*preset, "quickPresets"))
        *stored = *quickPresetsXml;

    return saveXmlInFile(file, preset);
}

void KRLibraryManager::writeSlotStatus(juce::XmlElement& status) const
{
    for (size_t i = 0; i < quickPresetsState.size(); ++i)
    {
        status.setAttribute("quickPreset_occupied" + juce::String(i), quickPresetsState[i].occupied ? 1 : 0);
        status.setAttribute("quickPreset_loaded" + juce::String(i), quickPresetsState[i].loaded ? 1 : 0);
    }
}

juce::File KRLibraryManager::getPresetFile(const juce::String& name) const
{
    const auto& folder = factoryPresetNames.contains(name) ? factoryPresetsFolder : presetsFolder;
    return folder.getChildFile(name + "." + KRGlobal::presetFileExtension);
}

bool KRLibraryManager::saveXmlInFile(juce::File& file, std::unique_ptr<juce::XmlElement>& element)
{
    if (file.existsAsFile() && !file.deleteFile())
        return false;

    if (file.create().failed())
        return false;

    return element != nullptr && element->writeTo(file);
}

void KRLibraryManager::setQuickPresetsState(const std::array<KRQuickPresetState, 16>& newState)
{
    {
        const juce::ScopedLock sl(libraryLock);
        quickPresetsState = newState;
    }
    listeners.call([](Listener& l) { l.quickPresetChanged(); });
}

void KRLibraryManager::saveStateToXml(juce::XmlElement* root, bool isPreset)
{
    if (root == nullptr)
        return;

    if (!isPreset)
    {
        if (currentPresetName.isNotEmpty())
            root->setAttribute("loadedPreset", currentPresetName);

        root->setAttribute("lastPath", lastPath.getFullPathName());
    }

    // Despite its name the flag counts occupied slots, not loaded ones.
    const auto anyOccupied = std::any_of(quickPresetsState.begin(), quickPresetsState.end(),
                                         [](const KRQuickPresetState& s) { return s.occupied; });
    root->setAttribute("noQuickPresetsLoaded", anyOccupied ? 0 : 1);

    writeSlotStatus(*root->createNewChildElement("quickPresetsStatus"));

    root->addChildElement(new juce::XmlElement(*quickPresetsXml));
}

void KRLibraryManager::loadStateFromXml(juce::XmlElement* root, bool isPreset)
{
    if (root == nullptr)
        return;

    if (!isPreset)
    {
        if (root->hasAttribute("loadedPreset"))
            currentPresetName = root->getStringAttribute("loadedPreset");

        const auto path = root->getStringAttribute("lastPath");
        lastPath = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    }

    const auto noneLoaded = root->getBoolAttribute("noQuickPresetsLoaded", true);

    if (auto* status = firstChildIgnoringCase(*root, "quickPresetsStatus"))
    {
        for (size_t i = 0; i < quickPresetsState.size(); ++i)
        {
            auto& slot = quickPresetsState[i];
            slot.occupied = status->getBoolAttribute("quickPreset_occupied" + juce::String(i), false);
            slot.loaded =
                !noneLoaded && status->getBoolAttribute("quickPreset_loaded" + juce::String(i), false);
        }
    }
    else
    {
        for (auto& slot : quickPresetsState)
            slot.occupied = slot.loaded = false;
    }

    if (auto* stored = firstChildIgnoringCase(*root, "quickPresets"))
        quickPresetsXml = std::make_unique<juce::XmlElement>(*stored);

    listeners.call([](Listener& l) { l.quickPresetChanged(); });
    listeners.call([this](Listener& l) { l.loadedPresetChanged(currentPresetName); });
}
