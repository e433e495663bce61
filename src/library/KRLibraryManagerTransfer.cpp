#include "library/KRLibraryManager.h"

#include "core/KRGlobal.h"
#include "core/KRManager.h"

namespace
{
using FilePairs = juce::Array<std::pair<juce::File, juce::File>>;

/** Copies source into a hidden file beside target that then replaces target, so a failed copy
    never leaves target damaged or missing. The hidden name matches no preset wildcard, so a
    rescan meanwhile does not list it. */
bool copyBesideAndReplace(const juce::File& source, const juce::File& target)
{
    if (source == target)
        return source.existsAsFile();

    if (!source.existsAsFile())
        return false;

    const juce::TemporaryFile beside(
        target, target.getSiblingFile("." + target.getFileName() + ".part").getNonexistentSibling(false));
    return source.copyFileTo(beside.getFile()) && beside.getFile().replaceFileIn(target);
}

/** Copies each pair's first file onto its second; the names of those that failed. */
juce::StringArray copyPairs(const FilePairs& pairs)
{
    juce::StringArray failed;

    for (const auto& [source, target] : pairs)
        if (!copyBesideAndReplace(source, target))
            failed.add(source.getFileName());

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
    ImportFilesJob(KRLibraryManager& libraryToUse, FilePairs filesToCopy)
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
            const auto& [source, target] = files.getReference(k);

            if (target == juce::File())
                failed.add(source.getFileName());
            else if (target.exists())
                replacements.add({source, target});
            else if (!copyBesideAndReplace(source, target))
                failed.add(source.getFileName());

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

    /** Each chosen file with the file it becomes; an empty target refuses the file. */
    const FilePairs files;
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
    // folder: a copy at the top could never be loaded.
    FilePairs pairs;
    for (const auto& file : files)
    {
        const auto isPreset = file.getFileExtension() == "." + KRGlobal::presetFileExtension;
        pairs.add({file, isPreset ? getPresetFile(file.getFileNameWithoutExtension()) : juce::File()});
    }

    manager.threadPool->addJob(new ImportFilesJob(*this, std::move(pairs)), true);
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
    manager.threadPool->addJob(new ExportFilesJob(*this, std::move(files), folder), true);
}
