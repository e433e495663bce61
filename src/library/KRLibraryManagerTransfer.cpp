#include "library/KRLibraryManager.h"

#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRXmlFile.h"
#include "library/KRFileNameFilter.h"

namespace
{
using FilePairs = juce::Array<std::pair<juce::File, juce::File>>;

// Why a chosen file was not imported, as the failure message says it.
const juce::String notAPreset("not a preset");
const juce::String unreadable("unreadable");
const juce::String nameNotAllowed("not a name a preset can have");
const juce::String notCopied("could not be copied");

/** One line of the failure message: the file's name, quoted so that blanks show, and why. */
juce::String failureLine(const juce::File& file, const juce::String& reason)
{
    return file.getFileName().quoted() + ": " + reason;
}

/** Why a file cannot be imported as a preset, or nothing when it can: it must parse (as every
    preset is read, refusing a text too deeply nested) into a preset document. */
juce::String refusalOfContent(const juce::File& file)
{
    const auto document = KRXmlFile::read(file);

    if (document == nullptr)
        return unreadable;

    return document->getTagName().equalsIgnoreCase(KRGlobal::presetXmlTag) ? juce::String() : notAPreset;
}

/** Copies source into a hidden file beside target that then replaces target, so a failed copy
    never leaves target damaged or missing. The temporary name matches no preset wildcard, so a
    rescan meanwhile does not list it. */
bool copyBesideAndReplace(const juce::File& source, const juce::File& target)
{
    if (source == target)
        return source.existsAsFile();

    if (!source.existsAsFile())
        return false;

    const juce::TemporaryFile beside(target, KRXmlFile::temporaryFileFor(target));
    return source.copyFileTo(beside.getFile()) && beside.getFile().replaceFileIn(target);
}

/** Copies each pair's first file onto its second; a failure line for each that failed. */
juce::StringArray copyPairs(const FilePairs& pairs)
{
    juce::StringArray failed;

    for (const auto& [source, target] : pairs)
        if (!copyBesideAndReplace(source, target))
            failed.add(failureLine(source, notCopied));

    return failed;
}
} // namespace

//==============================================================================
/** A job of one library: the library waits for it before it goes. */
class KRLibraryManager::Job : public juce::ThreadPoolJob
{
public:
    Job(const juce::String& name, KRLibraryManager& libraryToUse)
        : juce::ThreadPoolJob(name), library(libraryToUse)
    {
    }

    KRLibraryManager& library;

protected:
    /** Progress values are only written on the message thread, where the popups read them. */
    void postProgress(double KRLibraryManager::*progress, double value)
    {
        library.postToLibrary([progress, value](KRLibraryManager& l) { l.*progress = value; });
    }
};

class KRLibraryManager::ImportFilesJob : public Job
{
public:
    /** A chosen file with the file it becomes, or why it is refused before it is read. */
    struct Item
    {
        juce::File source;
        juce::File target;
        juce::String refusal;
    };

    ImportFilesJob(KRLibraryManager& libraryToUse, juce::Array<Item> filesToCopy)
        : Job("ImportFilesJob", libraryToUse), files(std::move(filesToCopy))
    {
    }

    JobStatus runJob() override
    {
        postProgress(&KRLibraryManager::importProgress, 0.0);
        library.onImportStarted();

        FilePairs replacements;
        juce::StringArray failed;
        const auto n = files.size();

        for (int k = 0; k < n && !shouldExit(); ++k)
        {
            const auto& item = files.getReference(k);
            auto refusal = item.refusal.isNotEmpty() ? item.refusal : refusalOfContent(item.source);

            if (refusal.isEmpty())
            {
                if (item.target.exists())
                    replacements.add({item.source, item.target});
                else if (!copyBesideAndReplace(item.source, item.target))
                    refusal = notCopied;
            }

            if (refusal.isNotEmpty())
                failed.add(failureLine(item.source, refusal));

            postProgress(&KRLibraryManager::importProgress, (double)(k + 1) / (double)n);
        }

        auto& popups = library.manager.popupController;

        if (!failed.isEmpty())
            popups.addPopupMessage(KRPopupType::importFailed, failed.joinIntoString("\n"), nullptr, nullptr);

        if (!replacements.isEmpty())
        {
            juce::String text;
            for (const auto& pair : replacements)
                text << pair.second.getFullPathName() << "\n";

            // The answer comes long after this job is gone: the callback owns its pairs.
            popups.addPopupMessage(
                KRPopupType::confirmReplacePresets, text,
                [weak = library.weakThis, replacements](int result)
                {
                    auto* l = weak.get();

                    if (l == nullptr || result != 1)
                        return;

                    const auto notCopied = copyPairs(replacements);

                    if (!notCopied.isEmpty())
                        l->manager.popupController.addPopupMessage(
                            KRPopupType::importFailed, notCopied.joinIntoString("\n"), nullptr, nullptr);
                },
                nullptr);
        }

        library.onImportFinished();
        return jobHasFinished;
    }

    const juce::Array<Item> files;
};

class KRLibraryManager::ExportFilesJob : public Job
{
public:
    ExportFilesJob(KRLibraryManager& libraryToUse, juce::Array<juce::File> filesToCopy,
                   juce::File destinationFolder)
        : Job("ExportFilesJob", libraryToUse), files(std::move(filesToCopy)),
          destination(std::move(destinationFolder))
    {
    }

    JobStatus runJob() override
    {
        postProgress(&KRLibraryManager::exportProgress, 0.0);
        library.onExportStarted();

        juce::StringArray failed;
        const auto n = files.size();

        for (int k = 0; k < n && !shouldExit(); ++k)
        {
            // Same-named files of different folders must not overwrite each other.
            const auto& source = files.getReference(k);
            const auto target = destination.getChildFile(source.getRelativePathFrom(library.presetsFolder));

            if (!target.isAChildOf(destination) || target.getParentDirectory().createDirectory().failed() ||
                !copyBesideAndReplace(source, target))
                failed.add(source.getFullPathName());

            postProgress(&KRLibraryManager::exportProgress, (double)(k + 1) / (double)n);
        }

        if (!failed.isEmpty())
            library.onExportError(failed.joinIntoString("\n"));

        library.onExportFinished();
        return jobHasFinished;
    }

    /** Every file below the presets folder when the export started. */
    const juce::Array<juce::File> files;
    const juce::File destination;
};

//==============================================================================
void KRLibraryManager::setUpJobCallbacks()
{
    auto& popups = manager.popupController;

    onExportError = [&popups](juce::String paths)
    { popups.addPopupMessage(KRPopupType::exportFailedWithReason, paths, nullptr, nullptr); };
    onExportStarted = [this, &popups]
    { popups.addPopupMessage(KRPopupType::exporting, {}, nullptr, &exportProgress); };
    onExportFinished = [this, &popups]
    {
        popups.removePopupMessage(KRPopupType::exporting, 1);
        postToLibrary([](KRLibraryManager& l) { l.updatePresetList(); });
    };
    onImportStarted = [this, &popups]
    { popups.addPopupMessage(KRPopupType::importing, {}, nullptr, &importProgress); };
    onImportFinished = [this, &popups]
    {
        popups.removePopupMessage(KRPopupType::importing, 1);
        postToLibrary([](KRLibraryManager& l) { l.updatePresetList(); });
    };
}

void KRLibraryManager::stopJobs()
{
    struct OwnJobs : juce::ThreadPool::JobSelector
    {
        explicit OwnJobs(KRLibraryManager& l) : library(l) {}

        bool isJobSuitable(juce::ThreadPoolJob* job) override
        {
            auto* own = dynamic_cast<Job*>(job);
            return own != nullptr && &own->library == &library;
        }

        KRLibraryManager& library;
    };

    // Jobs look for the request before each file, so this waits for one file copy at most.
    OwnJobs selector(*this);
    manager.threadPool->removeAllJobs(true, -1, &selector);
}

//==============================================================================
juce::File KRLibraryManager::getDialogStartFolder() const
{
    const auto folder = getLastPath();

    if (folder.getFullPathName().isNotEmpty() && folder.exists() && folder.getFileName().isNotEmpty())
        return folder;

    return presetsFolder;
}

void KRLibraryManager::openImportPresetsDialog()
{
    fileChooser =
        std::make_unique<juce::FileChooser>("Please select the presets to import...", getDialogStartFolder(),
                                            "*." + KRGlobal::presetFileExtension, true, false, nullptr);

    using Browser = juce::FileBrowserComponent;
    fileChooser->launchAsync(Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems |
                                 Browser::warnAboutOverwriting,
                             [weak = weakThis](const juce::FileChooser& chooser)
                             {
                                 if (auto* library = weak.get())
                                     library->startImport(chooser.getResults());
                             });
}

void KRLibraryManager::openExportPresetsDialog()
{
    fileChooser =
        std::make_unique<juce::FileChooser>("Please select the destination Folder...", getDialogStartFolder(),
                                            juce::String(), true, false, nullptr);

    using Browser = juce::FileBrowserComponent;
    fileChooser->launchAsync(Browser::openMode | Browser::canSelectDirectories,
                             [weak = weakThis](const juce::FileChooser& chooser)
                             {
                                 if (auto* library = weak.get())
                                     library->startExport(chooser.getResult());
                             });
}

void KRLibraryManager::closeFileDialog()
{
    // Deleting the chooser closes its dialog; its answer is no longer called.
    fileChooser.reset();
}

void KRLibraryManager::startImport(const juce::Array<juce::File>& files)
{
    // A cancelled dialog gives no files and starts nothing.
    if (files.isEmpty())
        return;

    if (files.getLast().existsAsFile())
    {
        const juce::ScopedLock sl(libraryLock);
        lastPath = files.getLast().getParentDirectory();
    }

    // A file named like a protected preset goes where that preset is loaded from, the Factory
    // folder: a copy at the top could never be loaded. A name that could not be typed for a
    // preset (blanks at its ends, nothing that could be typed) is refused as a typed one is.
    juce::Array<ImportFilesJob::Item> items;
    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        ImportFilesJob::Item item{file, {}, {}};

        if (file.getFileExtension() != "." + KRGlobal::presetFileExtension)
            item.refusal = notAPreset;
        else if (KRFileNameFilter::couldBeTyped(name))
            item.target = getPresetFile(name);

        if (item.refusal.isEmpty() && item.target == juce::File())
            item.refusal = nameNotAllowed;

        items.add(item);
    }

    manager.threadPool->addJob(new ImportFilesJob(*this, std::move(items)), true);
}

void KRLibraryManager::startExport(const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || !folder.exists())
        return;

    if (!folder.isDirectory())
    {
        manager.popupController.addPopupMessage(KRPopupType::exportFailed, {}, nullptr, nullptr);
        return;
    }

    auto files =
        presetsFolder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles);

    // What a write cut short by a crash left behind is no part of a backup.
    files.removeIf([](const juce::File& f) { return KRXmlFile::isTemporaryFile(f); });
    manager.threadPool->addJob(new ExportFilesJob(*this, std::move(files), folder), true);
}
