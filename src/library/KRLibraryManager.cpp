#include "library/KRLibraryManager.h"

#include "KRBinaryDataFactoryPresets.h"
#include "core/KRFactoryPresets.h"
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRStorage.h"
#include "core/KRXmlFile.h"

namespace
{
bool isMissing(const juce::File& folder)
{
    return folder.getFullPathName().isEmpty() || !folder.exists();
}

/** "OSNL2_Preset_01_osnl" is shown as "OSNL2 Preset 01". */
juce::String factoryDisplayName(const juce::String& resourceName)
{
    return resourceName.length() > 5 ? resourceName.dropLastCharacters(5).replaceCharacter('_', ' ')
                                     : juce::String();
}

bool isControlCharacter(juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

bool isPresetDocument(const std::unique_ptr<juce::XmlElement>& element)
{
    return element != nullptr && element->getTagName().equalsIgnoreCase(KRGlobal::presetXmlTag);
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

void sortPresetNames(juce::StringArray& names)
{
    if (names.size() > 1)
    {
        PresetComparator comparator;
        names.strings.sort(comparator, true);
    }
}
} // namespace

//==============================================================================
KRLibraryManager::KRLibraryManager(KRManager& managerToUse)
    : manager(managerToUse), currentPresetName(KRFactoryPresets::presetDefault)
{
    // Made here, on the constructing thread, so that pool threads only ever copy it.
    weakThis = this;

    auto& storage = KRStorage::getInstance();

    presetsFolder = storage.presetsFolder;
    if (isMissing(presetsFolder))
        presetsFolder.createDirectory();

    factoryPresetsFolder = storage.factoryPresetsFolder;

    for (const auto& entry : KRFactoryPresets::factoryPresets)
        factoryPresetNames.addIfNotAlreadyThere(factoryDisplayName(entry.first));

    // The Factory folder's existence records that the factory presets were installed: an existing
    // folder is never filled up again, and deleting it installs all of them at the next start. A
    // file in its place blocks the install like a folder that cannot be created.
    if (!factoryPresetsFolder.isDirectory())
    {
        const auto written = installFactoryPresets(factoryPresetsFolder,
                                                   [](const juce::File& target, const void* data, size_t size)
                                                   { return target.replaceWithData(data, size); });

        if (!written)
        {
            factoryInstallFailed = true;
            factoryPresetNames.clear();
            manager.popupController.addPopupMessage(KRPopupType::factoryPresetsImportFailed, {}, nullptr,
                                                    nullptr);
        }
    }

    lastPath = presetsFolder;
    quickPresetsXml = std::make_unique<juce::XmlElement>("quickPresets");
    setUpJobCallbacks();
    updatePresetList();
}

KRLibraryManager::~KRLibraryManager()
{
    // Work posted from now on finds the library gone.
    masterReference.clear();
    stopJobs();
}

bool KRLibraryManager::installFactoryPresets(const juce::File& folder, const PresetWriter& write)
{
    if (folder.exists() || folder.createDirectory().failed())
        return false;

    for (const auto& entry : KRFactoryPresets::factoryPresets)
    {
        int dataSize = 0;
        const auto resourceName = entry.first.replaceCharacter('.', '_');
        const auto* data = KRBinaryDataFactoryPresets::getNamedResource(resourceName.toRawUTF8(), dataSize);
        const auto target = folder.getChildFile(factoryDisplayName(entry.first))
                                .withFileExtension(KRGlobal::presetFileExtension);

        // A half-filled folder would count as installed for good, so nothing of it may stay.
        if (data == nullptr || !write(target, data, (size_t)dataSize))
        {
            folder.deleteRecursively();
            return false;
        }
    }

    return true;
}

void KRLibraryManager::createDefaultPresetIfNeeded()
{
    factoryPresetNames.addIfNotAlreadyThere(KRFactoryPresets::presetDefault);

    // Writing "INIT" would create the Factory folder and so stop every later install.
    if (factoryInstallFailed)
        return;

    if (!getPresetFile(KRFactoryPresets::presetDefault).exists())
        savePreset(KRFactoryPresets::presetDefault, true);
}

//==============================================================================
bool KRLibraryManager::fitsInFileName(const juce::String& name)
{
    const auto fileNameBytes =
        name.getNumBytesAsUTF8() + 1 + KRGlobal::presetFileExtension.getNumBytesAsUTF8();
    return fileNameBytes <= (size_t)maxFileNameBytes;
}

bool KRLibraryManager::isValidPresetName(const juce::String& name)
{
    if (name.isEmpty() || !fitsInFileName(name))
        return false;

    for (auto c : name)
        if (c == '/' || c == juce::File::getSeparatorChar() || isControlCharacter(c))
            return false;

    return true;
}

juce::File KRLibraryManager::presetFileIn(const juce::File& folder, const juce::String& name) const
{
    if (!isValidPresetName(name))
        return {};

    const auto file = folder.getChildFile(name + "." + KRGlobal::presetFileExtension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::File KRLibraryManager::getPresetFile(const juce::String& name) const
{
    return presetFileIn(factoryPresetNames.contains(name) ? factoryPresetsFolder : presetsFolder, name);
}

bool KRLibraryManager::saveXmlInFile(juce::File& file, std::unique_ptr<juce::XmlElement>& element)
{
    if (element == nullptr || file == juce::File())
        return false;

    if (file.getParentDirectory().createDirectory().failed())
        return false;

    return KRXmlFile::write(*element, file);
}

//==============================================================================
void KRLibraryManager::updatePresetList()
{
    presetNames.clear();

    const auto files =
        presetsFolder.findChildFiles(juce::File::findFiles, true, "*." + KRGlobal::presetFileExtension,
                                     juce::File::FollowSymlinks::noCycles);
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();

        if (name.isNotEmpty())
            presetNames.addIfNotAlreadyThere(name);
    }

    sortPresetNames(presetNames);
    notifyListChanged();
}

void KRLibraryManager::savePreset(const juce::String& name, bool toFactoryFolder)
{
    if (factoryPresetNames.contains(name) && !toFactoryFolder)
        return;

    // No file can take the name: saying why beats a failed write.
    if (!fitsInFileName(name))
    {
        manager.popupController.addPopupMessage(KRPopupType::presetNameTooLong, name, nullptr, nullptr);
        return;
    }

    auto target = presetFileIn(toFactoryFolder ? factoryPresetsFolder : presetsFolder, name);

    auto element = std::make_unique<juce::XmlElement>(KRGlobal::presetXmlTag);
    element->setAttribute("plugin-version", KRGlobal::programVersion);
    element->setAttribute("name", name);
    element->setAttribute("favorite", 0);
    manager.saveStateToXml(element.get(), true);

    if (!saveXmlInFile(target, element))
    {
        manager.popupController.addPopupMessage(KRPopupType::presetSaveFailed, name, nullptr, nullptr);
        return;
    }

    if (!toFactoryFolder)
    {
        const juce::ScopedLock sl(libraryLock);
        currentPresetName = name;
    }

    manager.setShowLibrary(false, false);
    notifyLoadedPresetChanged(getCurrentPresetName());
    updatePresetList();
}

void KRLibraryManager::loadPresetWithName(const juce::String& name)
{
    tryToLoadPreset(name);
}

bool KRLibraryManager::tryToLoadPreset(const juce::String& name)
{
    const auto file = getPresetFile(name);
    const auto preset = file == juce::File() ? nullptr : KRXmlFile::read(file);

    if (!isPresetDocument(preset))
    {
        manager.popupController.addPopupMessage(KRPopupType::presetLoadFailed, name, nullptr, nullptr);
        return false;
    }

    // Takes the sequencer's lock, and then, for the slots, the library's, each on its own.
    manager.loadStateFromXml(preset.get(), true);

    {
        const juce::ScopedLock sl(libraryLock);
        currentPresetName = name;
    }

    failedStep = {};
    manager.setShowLibrary(false, false);
    notifyLoadedPresetChanged(name);
    return true;
}

void KRLibraryManager::loadNextPreset()
{
    loadPresetSteps(1);
}

void KRLibraryManager::loadPreviousPreset()
{
    loadPresetSteps(-1);
}

void KRLibraryManager::loadPresetSteps(int offset)
{
    const auto n = presetNames.size();

    if (n == 0 || offset == 0)
        return;

    // After a step that failed, the next one goes on from the preset it could not load, not from
    // the loaded one, which would lead to the same damaged file again and again.
    const auto current = getCurrentPresetName();
    const auto from =
        failedStep.from == current && presetNames.contains(failedStep.to) ? failedStep.to : current;

    // From a preset that is not listed, the first step forward lands on the first one and the
    // first step back on the last one.
    auto i = presetNames.indexOf(from);
    if (i < 0)
        i = offset > 0 ? -1 : n;

    const auto next = presetNames[(((i + offset) % n) + n) % n];

    if (!tryToLoadPreset(next))
        failedStep = {current, next};
}

//==============================================================================
void KRLibraryManager::setPresetFavorite(const juce::String& name)
{
    auto file = getPresetFile(name);
    auto preset = file == juce::File() ? nullptr : KRXmlFile::read(file);

    if (isPresetDocument(preset))
    {
        preset->setAttribute("favorite", preset->getBoolAttribute("favorite") ? 0 : 1);

        if (!saveXmlInFile(file, preset))
            manager.popupController.addPopupMessage(KRPopupType::presetSaveFailed, name, nullptr, nullptr);
    }

    listeners.call([](Listener& l) { l.favoritePresetChanged(); });
}

bool KRLibraryManager::isPresetFavorite(const juce::String& name) const
{
    const auto file = getPresetFile(name);

    if (file == juce::File())
        return false;

    const auto outer = KRXmlFile::read(file, true);
    return outer != nullptr && outer->getBoolAttribute("favorite");
}

bool KRLibraryManager::removePreset(const juce::String& name)
{
    const auto file = getPresetFile(name);

    if (file == juce::File() || !file.deleteFile())
        return false;

    presetNames.removeString(name);

    bool wasLoaded = false;
    {
        const juce::ScopedLock sl(libraryLock);
        wasLoaded = currentPresetName == name;

        if (wasLoaded)
            currentPresetName.clear();
    }

    if (wasLoaded)
        notifyLoadedPresetChanged({});

    notifyListChanged();
    return true;
}

bool KRLibraryManager::renamePreset(int row, const juce::String& newName)
{
    const auto oldName =
        juce::isPositiveAndBelow(row, presetNames.size()) ? presetNames[row] : juce::String();

    if (newName != oldName && newName.isNotEmpty() && !fitsInFileName(newName))
    {
        manager.popupController.addPopupMessage(KRPopupType::presetNameTooLong, newName, nullptr, nullptr);
        notifyListChanged();
        return false;
    }

    // Protected names are refused as SAVE refuses them: silently.
    if (newName == oldName || !isValidPresetName(newName) || factoryPresetNames.contains(newName))
    {
        notifyListChanged();
        return false;
    }

    if (presetNames.contains(newName))
    {
        auto weak = weakThis;
        manager.popupController.addPopupMessage(
            KRPopupType::confirmOverwritePreset, newName,
            [weak, oldName, newName](int result)
            {
                if (auto* library = weak.get(); library && result == 1)
                    library->movePreset(oldName, newName);
            },
            nullptr);
        notifyListChanged();
        return false;
    }

    return movePreset(oldName, newName);
}

bool KRLibraryManager::movePreset(const juce::String& oldName, const juce::String& newName)
{
    auto oldFile = getPresetFile(oldName);
    const auto newFile = getPresetFile(newName);
    auto preset = oldFile == juce::File() ? nullptr : KRXmlFile::read(oldFile);

    if (preset == nullptr || newFile == juce::File())
    {
        notifyListChanged();
        return false;
    }

    preset->setAttribute("name", newName);

    // replaceFileIn renames over an existing file without deleting it first.
    if (!saveXmlInFile(oldFile, preset) || !oldFile.replaceFileIn(newFile))
    {
        manager.popupController.addPopupMessage(KRPopupType::presetSaveFailed, newName, nullptr, nullptr);
        notifyListChanged();
        return false;
    }

    bool wasLoaded = false;
    {
        const juce::ScopedLock sl(libraryLock);
        wasLoaded = currentPresetName == oldName;

        if (wasLoaded)
            currentPresetName = newName;
    }

    if (wasLoaded)
        notifyLoadedPresetChanged(newName);

    presetNames.removeString(oldName);
    presetNames.addIfNotAlreadyThere(newName);
    sortPresetNames(presetNames);
    notifyListChanged();
    return true;
}

//==============================================================================
juce::String KRLibraryManager::getCurrentPresetName() const
{
    const juce::ScopedLock sl(libraryLock);
    return currentPresetName;
}

juce::File KRLibraryManager::getLastPath() const
{
    const juce::ScopedLock sl(libraryLock);
    return lastPath;
}

void KRLibraryManager::notifyListChanged()
{
    listeners.call([](Listener& l) { l.presetsListWasChanged(); });
}

void KRLibraryManager::notifyQuickPresetChanged()
{
    listeners.call([](Listener& l) { l.quickPresetChanged(); });
}

void KRLibraryManager::notifyLoadedPresetChanged(const juce::String& name)
{
    listeners.call([name](Listener& l) { l.loadedPresetChanged(name); });
}

void KRLibraryManager::postToLibrary(std::function<void(KRLibraryManager&)> f)
{
    juce::MessageManager::callAsync(
        [weak = weakThis, f = std::move(f)]
        {
            if (auto* library = weak.get())
                f(*library);
        });
}
