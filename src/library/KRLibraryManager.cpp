#include "library/KRLibraryManager.h"

#include "KRBinaryDataFactoryPresets.h"
#include "core/KRFactoryPresets.h"
#include "core/KRFileReplacement.h"
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRStorage.h"
#include "core/KRXmlFile.h"
#include "library/KRFolderLook.h"
#include "library/KRImportDialog.h"
#include "library/KRKnownContent.h"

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

// Why a file gave no preset, beside KRLibraryManager::describe's reasons.
const juce::String noFileName("No file can have that name.");
const juce::String notAPreset("The file is not a preset.");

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
        const auto written = installFactoryPresets(
            factoryPresetsFolder, [](const juce::File& target, const void* data, size_t size)
            { return KRFileReplacement::replace(target, data, size); });

        if (!written)
        {
            factoryInstallFailed = true;
            factoryPresetNames.clear();
            manager.popupController.addPopupMessage(KRPopupType::factoryPresetsImportFailed, {}, nullptr,
                                                    nullptr);
        }
    }

    // "INIT" is protected from the start, so the list below looks for it in the Factory folder,
    // as loading it does, and never takes an INIT.osnl at the top of the presets folder.
    factoryPresetNames.addIfNotAlreadyThere(KRFactoryPresets::presetDefault);

    lastPath = presetsFolder;
    quickPresetsXml = std::make_unique<juce::XmlElement>("quickPresets");
    knownContent = makeKnownContent();
    setUpJobCallbacks();
    updatePresetList();
}

KRLibraryManager::~KRLibraryManager()
{
    // Work posted from now on finds the library gone, and work under way on the message thread
    // is waited for, whichever thread the instance goes on.
    posted.cancel();
    masterReference.clear();
    stopJobs();
    KRFolderLook::letReturnedLooksGo();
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

juce::File KRLibraryManager::childFile(const juce::File& folder, const juce::String& relativePath)
{
    // Not File::getChildFile, which takes a path starting with "~" for a home folder.
    return folder.getFullPathName().isEmpty()
               ? juce::File()
               : juce::File(juce::File::addTrailingSeparator(folder.getFullPathName()) + relativePath);
}

juce::File KRLibraryManager::presetFileIn(const juce::File& folder, const juce::String& name) const
{
    if (!isValidPresetName(name))
        return {};

    const auto file = childFile(folder, name + "." + KRGlobal::presetFileExtension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::File KRLibraryManager::getPresetFile(const juce::String& name) const
{
    return presetFileIn(factoryPresetNames.contains(name) ? factoryPresetsFolder : presetsFolder, name);
}

bool KRLibraryManager::saveXmlInFile(juce::File& file, std::unique_ptr<juce::XmlElement>& element,
                                     juce::String* whyNot)
{
    juce::String ignored;
    auto& why = whyNot != nullptr ? *whyNot : ignored;

    if (element == nullptr || file == juce::File())
    {
        why = noFileName;
        return false;
    }

    if (file.getParentDirectory().createDirectory().failed())
    {
        why = "Its folder cannot be made.";
        return false;
    }

    auto failure = KRXmlFile::WriteFailure::none;

    if (KRXmlFile::write(*element, file, &failure))
        return true;

    switch (failure)
    {
        case KRXmlFile::WriteFailure::tooLarge:
            why = "It would be too large to load again.";
            break;
        case KRXmlFile::WriteFailure::unreadable:
            why = "It would not load again.";
            break;
        case KRXmlFile::WriteFailure::brokenLink:
            why = "It is a link that leads to no file.";
            break;
        case KRXmlFile::WriteFailure::none:
        case KRXmlFile::WriteFailure::notWritten:
            why = "The disk did not take it.";
            break;
    }

    return false;
}

juce::String KRLibraryManager::describe(KRXmlFile::ReadFailure failure)
{
    switch (failure)
    {
        case KRXmlFile::ReadFailure::none:
            return {};
        case KRXmlFile::ReadFailure::missing:
            return "The file is gone.";
        case KRXmlFile::ReadFailure::tooLarge:
            return "The file is too large.";
        case KRXmlFile::ReadFailure::refused:
            // It was read; what it holds is no document of ours (empty, plain text, damaged).
            return notAPreset;
        case KRXmlFile::ReadFailure::notAFile:
        case KRXmlFile::ReadFailure::unreadable:
            break;
    }

    return "The file cannot be read.";
}

std::unique_ptr<juce::XmlElement> KRLibraryManager::readPreset(const juce::File& file, juce::String& whyNot)
{
    if (file == juce::File())
    {
        whyNot = noFileName;
        return nullptr;
    }

    auto failure = KRXmlFile::ReadFailure::none;
    auto preset = KRXmlFile::read(file, false, &failure);

    if (preset == nullptr)
    {
        whyNot = describe(failure);
        return nullptr;
    }

    if (!isPresetDocument(preset))
    {
        whyNot = notAPreset;
        return nullptr;
    }

    return preset;
}

juce::String KRLibraryManager::rewritePreset(
    const juce::File& file, const juce::String& name,
    const std::function<void(juce::XmlElement& preset, const juce::XmlElement& read)>& change, bool& wasRead)
{
    juce::String whyNot;
    const auto read = readPreset(file, whyNot);
    wasRead = read != nullptr;

    if (read == nullptr)
        return whyNot;

    // Only what the program knows goes back: nothing the format does not use, and nothing that
    // grows as it is written again.
    auto preset = knownContent->presetFrom(*read, name);
    change(*preset, *read);

    auto target = file;
    saveXmlInFile(target, preset, &whyNot);
    return whyNot;
}

juce::String KRLibraryManager::failureText(const juce::String& name, const juce::String& whyNot)
{
    return whyNot.isEmpty() ? name : name + "\r\n\r\n" + whyNot;
}

//==============================================================================
void KRLibraryManager::updatePresetList()
{
    presetNames.clear();
    std::map<juce::String, Favourite> stillListed;

    // Listed is what loads: a name whose file, as getPresetFile finds it, is this regular file.
    // That leaves out subfolders other than Factory, names no preset can have, a protected name
    // at the top and any other name in the Factory folder.
    for (const auto& folder : {presetsFolder, factoryPresetsFolder})
    {
        const auto files =
            folder.findChildFiles(juce::File::findFiles, false, "*." + KRGlobal::presetFileExtension);
        for (const auto& file : files)
        {
            const auto name = file.getFileNameWithoutExtension();

            if (getPresetFile(name) != file || !KRRegularFileInputStream::isRegularFile(file))
                continue;

            presetNames.addIfNotAlreadyThere(name);

            if (const auto known = favourites.find(file.getFullPathName()); known != favourites.end())
                stillListed.insert(*known);
        }
    }

    favourites.swap(stillListed);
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

    if (juce::String whyNot; !saveXmlInFile(target, element, &whyNot))
    {
        manager.popupController.addPopupMessage(KRPopupType::presetSaveFailed, failureText(name, whyNot),
                                                nullptr, nullptr);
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
    juce::String whyNot;
    const auto preset = readPreset(getPresetFile(name), whyNot);

    if (preset == nullptr)
    {
        manager.popupController.addPopupMessage(KRPopupType::presetLoadFailed, failureText(name, whyNot),
                                                nullptr, nullptr);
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
    // A file that cannot be read is left alone, silently: its load says why.
    bool wasRead = false;
    const auto whyNot = rewritePreset(
        getPresetFile(name), name,
        [](juce::XmlElement& preset, const juce::XmlElement& read)
        { preset.setAttribute("favorite", read.getBoolAttribute("favorite") ? 0 : 1); },
        wasRead);

    if (wasRead && whyNot.isNotEmpty())
        manager.popupController.addPopupMessage(KRPopupType::presetSaveFailed, failureText(name, whyNot),
                                                nullptr, nullptr);

    listeners.call([](Listener& l) { l.favoritePresetChanged(); });
}

bool KRLibraryManager::isPresetFavorite(const juce::String& name) const
{
    const auto file = getPresetFile(name);
    const auto identity = KRRegularFileInputStream::identityOf(file);

    if (!identity.has_value())
        return false;

    // Every repaint of the list asks: the file is read again only once it has changed.
    auto& known = favourites[file.getFullPathName()];

    if (known.identity != *identity)
    {
        const auto outer = KRXmlFile::read(file, true);
        known = {*identity, outer != nullptr && outer->getBoolAttribute("favorite")};
    }

    return known.isFavourite;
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
    const auto oldFile = getPresetFile(oldName);
    const auto newFile = getPresetFile(newName);
    bool wasRead = false;
    auto whyNot = newFile == juce::File()
                      ? juce::String()
                      : rewritePreset(
                            oldFile, newName, [](juce::XmlElement&, const juce::XmlElement&) {}, wasRead);

    if (!wasRead)
    {
        notifyListChanged();
        return false;
    }

    // replaceFileIn renames over an existing file without deleting it first. A link is renamed
    // itself: it stays a link to the file the rewrite above wrote through it. The file keeps its
    // bits, and the new name is synced to the disk as a rewrite's is.
    if (whyNot.isEmpty() && !oldFile.replaceFileIn(newFile))
        whyNot = "The file could not be renamed.";
    else if (whyNot.isEmpty())
        KRFileReplacement::syncFolderOf(newFile);

    if (whyNot.isNotEmpty())
    {
        manager.popupController.addPopupMessage(KRPopupType::presetSaveFailed, failureText(newName, whyNot),
                                                nullptr, nullptr);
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
    posted.post([this, f = std::move(f)] { f(*this); });
}
