#include "library/KRLibraryManager.h"

#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRRegularFileInputStream.h"
#include "core/KRXmlFile.h"
#include "library/KRFileNameFilter.h"

namespace
{
using FilePairs = juce::Array<std::pair<juce::File, juce::File>>;

// Why a chosen file was not imported, as the failure message says it.
const juce::String notAPreset("not a preset");
const juce::String unreadable("unreadable");
const juce::String nameNotAllowed("not a name a preset can have");
const juce::String nameTooLong("a name too long for a preset");
const juce::String notCopied("could not be copied");

/** One line of the failure message: the file's name, quoted so that blanks show, and why. */
juce::String failureLine(const juce::File& file, const juce::String& reason)
{
    return file.getFileName().quoted() + ": " + reason;
}

/** Why a file cannot be imported as a preset, or nothing when it can: it must be read (as every
    preset is read, within the reader's bounds) into a preset document. */
juce::String refusalOfContent(const juce::File& file, const KRLibraryManager::FileReader& read)
{
    const auto document = read(file);

    if (document == nullptr)
        return unreadable;

    return document->getTagName().equalsIgnoreCase(KRGlobal::presetXmlTag) ? juce::String() : notAPreset;
}

/** Copies source onto dest in chunks, giving up between two of them once stop says so. Only a
    regular file is opened: a FIFO would wait for a writer for good. */
bool copyInChunks(const juce::File& source, const juce::File& dest, const std::function<bool()>& stop)
{
    KRRegularFileInputStream in(source);

    // An opening that hung (a share gone away) may return long after the library went: then
    // nothing is created.
    if (!in.openedOk() || stop())
        return false;

    juce::FileOutputStream out(dest);

    if (out.failedToOpen())
        return false;

    constexpr int chunkSize = 1 << 16;
    juce::HeapBlock<char> chunk(chunkSize);

    for (;;)
    {
        if (stop())
            return false;

        const auto n = in.read(chunk.get(), chunkSize);

        if (n < 0)
            return false;

        if (n == 0)
            break;

        if (!out.write(chunk.get(), (size_t)n))
            return false;
    }

    out.flush();
    return out.getStatus().wasOk();
}

/** Copies source into a hidden file beside target that then replaces target, so a failed copy
    never leaves target damaged or missing. The temporary name matches no preset wildcard, so a
    rescan meanwhile does not list it. Once stop says so, the copy ends between two chunks, or
    just before it would replace target: target stays as it was and the temporary file goes. */
bool copyBesideAndReplace(
    const juce::File& source, const juce::File& target,
    const std::function<bool()>& stop = [] { return false; })
{
    if (source == target)
        return source.existsAsFile();

    if (!source.existsAsFile())
        return false;

    const juce::TemporaryFile beside(target, KRXmlFile::temporaryFileFor(target));
    return copyInChunks(source, beside.getFile(), stop) && !stop() && beside.getFile().replaceFileIn(target);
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
/** What the jobs of one library reach it through. The library cuts the link as it goes; from
    then on a job touches nothing of the library. A call through the link holds its lock only
    while it posts to the message thread or copies a value, never across file I/O, so cutting it
    waits for no file. */
class KRLibraryManager::JobLink
{
public:
    explicit JobLink(KRLibraryManager& libraryToUse) : library(&libraryToUse) {}

    /** Calls f with the library, unless the link is cut. [any thread] */
    void call(const std::function<void(KRLibraryManager&)>& f)
    {
        const juce::ScopedLock sl(lock);

        if (library != nullptr)
            f(*library);
    }

    /** Once this returns, no call reaches the library any more. [message thread] */
    void cut()
    {
        const juce::ScopedLock sl(lock);
        library = nullptr;
    }

    bool isCut() const
    {
        const juce::ScopedLock sl(lock);
        return library == nullptr;
    }

private:
    juce::CriticalSection lock;
    KRLibraryManager* library;

    JUCE_DECLARE_NON_COPYABLE(JobLink)
};

//==============================================================================
/** A job of one library. It may outlive the library: everything it needs of it is copied in at
    the start, and the rest goes through the link. */
class KRLibraryManager::Job : public juce::ThreadPoolJob
{
public:
    Job(const juce::String& name, std::shared_ptr<JobLink> linkToUse)
        : juce::ThreadPoolJob(name), link(std::move(linkToUse))
    {
    }

    const std::shared_ptr<JobLink> link;

protected:
    /** Whether the job is to end now, writing nothing more: its library is going. */
    bool shouldStop() { return shouldExit() || link->isCut(); }

    /** Progress values are only written on the message thread, where the popups read them. */
    void postProgress(double KRLibraryManager::*progress, double value)
    {
        link->call(
            [progress, value](KRLibraryManager& library)
            { library.postToLibrary([progress, value](KRLibraryManager& l) { l.*progress = value; }); });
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

    ImportFilesJob(std::shared_ptr<JobLink> linkToUse, juce::Array<Item> filesToCopy, FileReader reader)
        : Job("ImportFilesJob", std::move(linkToUse)), files(std::move(filesToCopy)), read(std::move(reader))
    {
    }

    JobStatus runJob() override
    {
        postProgress(&KRLibraryManager::importProgress, 0.0);
        link->call([](KRLibraryManager& l) { l.onImportStarted(); });

        FilePairs replacements;
        juce::StringArray failed;
        const auto n = files.size();
        const std::function<bool()> stop = [this] { return shouldStop(); };

        for (int k = 0; k < n && !shouldStop(); ++k)
        {
            const auto& item = files.getReference(k);
            auto refusal = item.refusal.isNotEmpty() ? item.refusal : refusalOfContent(item.source, read);

            // The read may have taken long: a library gone meanwhile gets no file.
            if (shouldStop())
                break;

            if (refusal.isEmpty())
            {
                if (item.target.exists())
                    replacements.add({item.source, item.target});
                else if (!copyBesideAndReplace(item.source, item.target, stop))
                    refusal = notCopied;
            }

            if (refusal.isNotEmpty())
                failed.add(failureLine(item.source, refusal));

            postProgress(&KRLibraryManager::importProgress, (double)(k + 1) / (double)n);
        }

        link->call([&failed, &replacements](KRLibraryManager& library)
                   { finish(library, failed, replacements); });
        return jobHasFinished;
    }

    const juce::Array<Item> files;
    const FileReader read;

private:
    /** Reports what failed, asks about what would be replaced and closes the waiting popup. */
    static void finish(KRLibraryManager& library, const juce::StringArray& failed,
                       const FilePairs& replacements)
    {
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
    }
};

class KRLibraryManager::ExportFilesJob : public Job
{
public:
    ExportFilesJob(std::shared_ptr<JobLink> linkToUse, juce::Array<juce::File> filesToCopy,
                   juce::File presetsFolderToUse, juce::File destinationFolder)
        : Job("ExportFilesJob", std::move(linkToUse)), files(std::move(filesToCopy)),
          presetsFolder(std::move(presetsFolderToUse)), destination(std::move(destinationFolder))
    {
    }

    JobStatus runJob() override
    {
        postProgress(&KRLibraryManager::exportProgress, 0.0);
        link->call([](KRLibraryManager& l) { l.onExportStarted(); });

        juce::StringArray failed;
        const auto n = files.size();
        const std::function<bool()> stop = [this] { return shouldStop(); };

        for (int k = 0; k < n && !shouldStop(); ++k)
        {
            // Same-named files of different folders must not overwrite each other.
            const auto& source = files.getReference(k);
            const auto target = childFile(destination, source.getRelativePathFrom(presetsFolder));

            if (!target.isAChildOf(destination) || target.getParentDirectory().createDirectory().failed() ||
                !copyBesideAndReplace(source, target, stop))
                failed.add(source.getFullPathName());

            postProgress(&KRLibraryManager::exportProgress, (double)(k + 1) / (double)n);
        }

        link->call(
            [&failed](KRLibraryManager& l)
            {
                if (!failed.isEmpty())
                    l.onExportError(failed.joinIntoString("\n"));

                l.onExportFinished();
            });
        return jobHasFinished;
    }

    /** Every file below the presets folder when the export started. */
    const juce::Array<juce::File> files;
    const juce::File presetsFolder;
    const juce::File destination;
};

//==============================================================================
void KRLibraryManager::setUpJobCallbacks()
{
    jobLink = std::make_shared<JobLink>(*this);
    readImportedFile = [](const juce::File& file) { return KRXmlFile::read(file); };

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
    // From now on the jobs find the library gone, whatever they are doing.
    jobLink->cut();

    struct OwnJobs : juce::ThreadPool::JobSelector
    {
        explicit OwnJobs(const std::shared_ptr<JobLink>& l) : link(l) {}

        bool isJobSuitable(juce::ThreadPoolJob* job) override
        {
            auto* own = dynamic_cast<Job*>(job);
            return own != nullptr && own->link == link;
        }

        const std::shared_ptr<JobLink>& link;
    };

    // Jobs look for the request between files and between chunks of a copy, so this usually
    // waits for one chunk or one file's check. A read that hangs is not waited for past the
    // limit: its job ends alone later, writing nothing.
    OwnJobs selector(jobLink);
    manager.threadPool->removeAllJobs(true, jobStopTimeoutMs, &selector);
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

    if (const auto folder = files.getLast().getParentDirectory();
        files.getLast().existsAsFile() && canKeepAsLastPath(folder))
    {
        const juce::ScopedLock sl(libraryLock);
        lastPath = folder;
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
        else if (!KRFileNameFilter::couldBeTyped(name))
            item.refusal = nameNotAllowed;
        else if (!fitsInFileName(name))
            item.refusal = nameTooLong;
        else
            item.target = getPresetFile(name);

        if (item.refusal.isEmpty() && item.target == juce::File())
            item.refusal = nameNotAllowed;

        items.add(item);
    }

    manager.threadPool->addJob(new ImportFilesJob(jobLink, std::move(items), readImportedFile), true);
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

    // What a write cut short by a crash left behind is no part of a backup, and a FIFO or a
    // device is no file to copy.
    files.removeIf([](const juce::File& f)
                   { return KRXmlFile::isTemporaryFile(f) || !KRRegularFileInputStream::isRegularFile(f); });
    manager.threadPool->addJob(new ExportFilesJob(jobLink, std::move(files), presetsFolder, folder), true);
}
