#include "library/KRLibraryManager.h"

#include "core/KRFileDescriptor.h"
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRRegularFileInputStream.h"
#include "core/KRThreadPool.h"
#include "core/KRXmlFile.h"
#include "library/KRBackupFolder.h"
#include "library/KRFileCopy.h"
#include "library/KRFileNameFilter.h"
#include "library/KRFolderLook.h"
#include "library/KRImportDialog.h"
#include "library/KRLibraryEntries.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <utility>

namespace
{
using Found = KRFileCopy::Found;

// Why a chosen file was not imported, as the failure message says it.
const juce::String notAPreset("not a preset");
const juce::String unreadable("unreadable");
const juce::String tooLarge("too large");
const juce::String nameNotAllowed("not a name a preset can have");
const juce::String nameTooLong("a name too long for a preset");
const juce::String notCopied("could not be copied");

/** One line of the failure message: the file's name, quoted so that blanks show, and why. */
juce::String failureLine(const juce::File& file, const juce::String& reason)
{
    return file.getFileName().quoted() + ": " + reason;
}

/** Why a file cannot be imported as a preset, or nothing when it can: it must be read (as every
    preset is read, within the reader's bounds) into a preset document. What the reader read but
    took for no document (an empty file, plain text, a damaged or refused one) is not a preset, as
    another document is; what it could not read (gone, no regular file, an error) is unreadable. */
juce::String refusalOfContent(const juce::File& file, const KRLibraryManager::FileReader& read)
{
    const auto document = read(file);

    if (document.element == nullptr)
    {
        switch (document.failure)
        {
            case KRXmlFile::ReadFailure::tooLarge:
                return tooLarge;
            case KRXmlFile::ReadFailure::refused:
                return notAPreset;
            case KRXmlFile::ReadFailure::none:
            case KRXmlFile::ReadFailure::missing:
            case KRXmlFile::ReadFailure::notAFile:
            case KRXmlFile::ReadFailure::unreadable:
                break;
        }

        return unreadable;
    }

    return document.element->getTagName().equalsIgnoreCase(KRGlobal::presetXmlTag) ? juce::String()
                                                                                   : notAPreset;
}

/** Where an import onto target writes: through a link to a regular file, so that the preset the
    user linked is the one replaced and the link stays; at target itself otherwise. A backup never
    writes through a link (KRBackupFolder). */
juce::File fileBehind(const juce::File& target)
{
    const auto isLink = target.isSymbolicLink();
    KRThreadPool::jobIsMoving();

    if (!isLink)
        return target;

    char resolved[PATH_MAX];
    const auto followed = ::realpath(target.getFullPathName().toRawUTF8(), resolved) != nullptr;
    KRThreadPool::jobIsMoving();

    if (!followed)
        return target;

    const juce::File linked{juce::String(juce::CharPointer_UTF8(resolved))};
    return KRRegularFileInputStream::isRegularFile(linked) ? linked : target;
}

/** Copies an imported file onto target, a preset of the library: through a link to a regular file
    (fileBehind), over a file that can be read or a link to nothing, at a name where nothing is.
    What is there but cannot be read, or is no file (a folder, a link to one), is kept. The file
    itself, reached through another path, is left as it is. At most maxBytes are copied.
    [a job's thread: it reads and writes files] */
bool importOnto(const juce::File& source, const juce::File& presetFile, const std::function<bool()>& stop,
                juce::int64 maxBytes)
{
    const auto target = fileBehind(presetFile);
    KRFileCopy::EntryId there;

    switch (KRFileCopy::lookAt(KRFileDescriptor::workingFolder(), target.getFullPathName(), source, there))
    {
        case Found::theSource:
            return true;

        case Found::aLink:
        {
            // fileBehind has followed a link to a regular file: this one leads elsewhere.
            const auto leadsSomewhere = target.exists();
            KRThreadPool::jobIsMoving();

            if (leadsSomewhere)
                return false;
        }
            [[fallthrough]];

        case Found::nothing:
        case Found::aFile:
            return KRFileCopy::copyAndReplace(source, AT_FDCWD, target, stop, maxBytes);

        case Found::anUnreadableFile:
        case Found::somethingElse:
        case Found::notLookedAt:
            break;
    }

    return false;
}

} // namespace

//==============================================================================
/** What the jobs of one library, and their waiting boxes, reach it through. The library cuts the
    link as it goes; from then on a job or a box touches nothing of the library. A call through the
    link holds its lock only while it posts to the message thread, copies a value or asks the
    thread pool about a job, never across file I/O, so cutting it waits for no file. Lock order:
    the link's lock, then the pool's. */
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
/** What a job and its waiting box share. The box may outlive the job (it closes when the job's
    report arrives), and the job the box (the user stopped waiting), so neither holds the other. */
class KRLibraryManager::SharedByJobAndBox
{
public:
    explicit SharedByJobAndBox(std::shared_ptr<JobLink> linkToUse) : link(std::move(linkToUse)) {}

    /** How long the job has not moved, as the pool tells (since it was queued, while it waits for
        a worker); 0 once it or the library is gone. [message thread] */
    int getMillisecondsSinceMoved() const
    {
        auto since = 0;

        if (const auto* running = job.load())
            link->call([running, &since](KRLibraryManager& l)
                       { since = l.manager.threadPool->getMillisecondsSinceMoved(running); });

        return since;
    }

    /** The user has stopped waiting: nothing the job reports from now on is delivered, and the
        job is asked to stop (a job still waiting for a worker is dropped). [message thread] */
    void stop();

    /** The job, while it lives: only compared by the pool, never called. */
    std::atomic<const juce::ThreadPoolJob*> job{nullptr};

    /** Whether the user has stopped waiting. [message thread] */
    bool stopped = false;

private:
    const std::shared_ptr<JobLink> link;

    JUCE_DECLARE_NON_COPYABLE(SharedByJobAndBox)
};

//==============================================================================
/** A job of one library. It may outlive the library: everything it needs of it is copied in at
    the start, and the rest goes through the link. */
class KRLibraryManager::Job : public juce::ThreadPoolJob
{
public:
    Job(const juce::String& name, std::shared_ptr<JobLink> linkToUse)
        : juce::ThreadPoolJob(name), link(std::move(linkToUse)),
          shared(std::make_shared<SharedByJobAndBox>(link))
    {
        shared->job = this;
    }

    ~Job() override { shared->job = nullptr; }

    const std::shared_ptr<JobLink> link;
    const std::shared_ptr<SharedByJobAndBox> shared;

protected:
    /** Whether the job is to end now, writing nothing more: its library is going. Each look also
        tells the pool that the job moves (a job that stops looking counts as stuck). */
    bool shouldStop()
    {
        KRThreadPool::jobIsMoving();
        return shouldExit() || link->isCut();
    }

    /** Runs f with the library on the message thread, unless the library is gone or the user
        has stopped waiting for this job by then: a job stopped that way shows nothing more, least
        of all the end that would close a later job's box. [the job's thread] */
    void report(std::function<void(KRLibraryManager&)> f)
    {
        link->call(
            [this, &f](KRLibraryManager& library)
            {
                library.postToLibrary(
                    [shared = this->shared, f = std::move(f)](KRLibraryManager& l)
                    {
                        if (!shared->stopped)
                            f(l);
                    });
            });
    }

    /** Progress values are only written on the message thread, where the popups read them. */
    void postProgress(const KRPopupController::Progress KRLibraryManager::*progress, double value)
    {
        report([progress, value](KRLibraryManager& l) { *(l.*progress) = value; });
    }
};

void KRLibraryManager::SharedByJobAndBox::stop()
{
    stopped = true;

    struct ThisJob : juce::ThreadPool::JobSelector
    {
        explicit ThisJob(const SharedByJobAndBox* s) : shared(s) {}

        bool isJobSuitable(juce::ThreadPoolJob* job) override
        {
            auto* own = dynamic_cast<Job*>(job);
            return own != nullptr && own->shared.get() == shared;
        }

        const SharedByJobAndBox* shared;
    } selector(this);

    // Asked, not waited for: the job may be stuck in a read that never returns.
    link->call([&selector](KRLibraryManager& l) { l.manager.threadPool->removeAllJobs(true, 0, &selector); });
}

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

    /** What the job does with a target where something is already: asks once, at its end, about
        all of them; or, once the user said YES, replaces them. */
    enum class Existing
    {
        ask,
        replace
    };

    ImportFilesJob(std::shared_ptr<JobLink> linkToUse, juce::Array<Item> filesToCopy, FileReader reader,
                   Existing whatToDo)
        : Job("ImportFilesJob", std::move(linkToUse)), files(std::move(filesToCopy)), read(std::move(reader)),
          existing(whatToDo)
    {
    }

    JobStatus runJob() override
    {
        // The waiting box shows since the job was queued: looking at a chosen file may stall on
        // a share that stopped answering.
        if (existing == Existing::ask)
            keepFolderOfLastFile();

        juce::Array<Item> replacements;
        juce::StringArray failed;
        const auto n = files.size();
        const std::function<bool()> stop = [this] { return shouldStop(); };

        for (int k = 0; k < n && !shouldStop(); ++k)
        {
            const auto& item = files.getReference(k);

            // A replacement is read again: the file may have changed while the question waited.
            auto refusal = item.refusal.isNotEmpty() ? item.refusal : refusalOfContent(item.source, read);

            // The read may have taken long: a library gone meanwhile gets no file.
            if (shouldStop())
                break;

            if (refusal.isEmpty())
            {
                KRFileCopy::EntryId there;

                // A copy takes at most what the check reads: a file grown since is refused.
                if (existing == Existing::ask &&
                    KRFileCopy::lookAt(KRFileDescriptor::workingFolder(), item.target.getFullPathName(),
                                       item.source, there) != Found::nothing)
                    replacements.add(item);
                else if (!importOnto(item.source, item.target, stop, KRXmlFile::maxBytes))
                    refusal = notCopied;
            }

            if (refusal.isNotEmpty())
                failed.add(failureLine(item.source, refusal));

            postProgress(&KRLibraryManager::importProgress, (double)(k + 1) / (double)n);
        }

        report([failed, replacements](KRLibraryManager& library) { finish(library, failed, replacements); });
        return jobHasFinished;
    }

    const juce::Array<Item> files;
    const FileReader read;
    const Existing existing;

private:
    /** The next dialog opens where the last chosen file is, when that is a file. */
    void keepFolderOfLastFile()
    {
        const auto& last = files.getReference(files.size() - 1).source;

        if (const auto folder = last.getParentDirectory(); last.existsAsFile() && canKeepAsLastPath(folder))
            report(
                [folder](KRLibraryManager& library)
                {
                    const juce::ScopedLock sl(library.libraryLock);
                    library.lastPath = folder;
                });
    }

    /** Reports what failed, asks about what would be replaced and closes the waiting popup.
        [message thread] */
    static void finish(KRLibraryManager& library, const juce::StringArray& failed,
                       const juce::Array<Item>& replacements)
    {
        auto& popups = library.manager.popupController;

        if (!failed.isEmpty())
            popups.addPopupMessage(KRPopupType::importFailed, failed.joinIntoString("\n"), nullptr, nullptr);

        if (!replacements.isEmpty())
        {
            juce::String text;
            for (const auto& item : replacements)
                text << item.target.getFullPathName() << "\n";

            // The answer comes long after this job is gone: the callback owns its files. YES
            // copies them on the pool, as any import does, never on the thread that answered,
            // with a waiting box of its own.
            popups.addPopupMessage(
                KRPopupType::confirmReplacePresets, text,
                [weak = library.weakThis, replacements](int result)
                {
                    if (auto* l = weak.get(); l != nullptr && result == 1)
                        l->queueJob(new ImportFilesJob(l->jobLink, replacements, l->readImportedFile,
                                                       Existing::replace),
                                    l->onImportStarted, l->importProgress);
                },
                nullptr);
        }

        library.onImportFinished();
    }
};

class KRLibraryManager::ExportFilesJob : public Job
{
public:
    ExportFilesJob(std::shared_ptr<JobLink> linkToUse, juce::File presetsFolderToUse,
                   juce::File destinationFolder)
        : Job("ExportFilesJob", std::move(linkToUse)), presetsFolder(std::move(presetsFolderToUse)),
          destination(std::move(destinationFolder))
    {
    }

    JobStatus runJob() override
    {
        // The waiting box shows since the job was queued: the chosen folder may be on a share
        // that stopped answering. Nothing at the chosen path does nothing; something that is no
        // folder is refused. Either way the box closes.
        const auto isFolder = destination.isDirectory();
        KRThreadPool::jobIsMoving();

        if (!isFolder)
        {
            const auto refused = destination.exists();
            report(
                [refused](KRLibraryManager& l)
                {
                    auto& popups = l.manager.popupController;
                    popups.removePopupMessage(KRPopupType::exporting, 1);

                    if (refused)
                        popups.addPopupMessage(KRPopupType::exportFailed, {}, nullptr, nullptr);
                });

            return jobHasFinished;
        }

        // The look may have hung for long: a job the user stopped waiting for ends here.
        if (shouldStop())
            return jobHasFinished;

        // The chosen folder is opened once the walk has found what the library reaches.
        const std::function<bool()> stop = [this] { return shouldStop(); };
        const auto library = KRLibraryEntries::walk(presetsFolder, stop);
        const KRBackupFolder folder(destination, library);
        const auto& refusal = folder.getRefusal();
        const auto& files = library.getFiles();
        const auto n = refusal.isEmpty() ? files.size() : 0;
        std::map<KRBackupFolder::WhyNot, juce::StringArray> skipped;

        for (int k = 0; k < n && !shouldStop(); ++k)
        {
            const auto source = childFile(presetsFolder, files[k]);

            if (const auto why = folder.copy(source, files[k], stop))
                skipped[*why].add(source.getFullPathName());

            postProgress(&KRLibraryManager::exportProgress, (double)(k + 1) / (double)n);
        }

        const auto failed = refusal.isNotEmpty() ? refusal : KRBackupFolder::describeNotCopied(skipped);

        report(
            [failed](KRLibraryManager& l)
            {
                if (failed.isNotEmpty())
                    l.onExportError(failed);

                l.onExportFinished();
            });
        return jobHasFinished;
    }

    const juce::File presetsFolder;
    const juce::File destination;
};

//==============================================================================
void KRLibraryManager::setUpJobCallbacks()
{
    jobLink = std::make_shared<JobLink>(*this);
    readImportedFile = [](const juce::File& file)
    {
        auto failure = KRXmlFile::ReadFailure::none;
        auto element = KRXmlFile::read(file, false, &failure);
        return ReadDocument(std::move(element), failure);
    };
    isFolderThere = [](const juce::File& folder) { return folder.isDirectory(); };

    auto& popups = manager.popupController;

    // The box's answer may come after the library went: it reaches the job through what the
    // box was given, which knows.
    const auto raise =
        [&popups](KRPopupType type, const KRPopupController::Progress& progress, WaitingJob job)
    {
        popups.addPopupMessage(
            type, {},
            [stop = std::move(job.stop)](int result)
            {
                if (result == KRPopupController::stoppedWaiting)
                    stop();
            },
            progress, std::move(job.sinceMoved));
    };

    onExportError = [&popups](juce::String paths)
    { popups.addPopupMessage(KRPopupType::exportFailedWithReason, paths, nullptr, nullptr); };
    onExportStarted = [this, raise](WaitingJob job)
    { raise(KRPopupType::exporting, exportProgress, std::move(job)); };
    onExportFinished = [this, &popups]
    {
        popups.removePopupMessage(KRPopupType::exporting, 1);
        updatePresetList();
    };
    onImportStarted = [this, raise](WaitingJob job)
    { raise(KRPopupType::importing, importProgress, std::move(job)); };
    onImportFinished = [this, &popups]
    {
        popups.removePopupMessage(KRPopupType::importing, 1);
        updatePresetList();
    };
}

void KRLibraryManager::queueJob(Job* job, const std::function<void(WaitingJob)>& started,
                                const KRPopupController::Progress& progress)
{
    *progress = 0.0;
    started({[shared = job->shared] { return shared->getMillisecondsSinceMoved(); },
             [shared = job->shared] { shared->stop(); }});
    manager.threadPool->addJob(job, true);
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
    // limit, nor at all once its job has been still as long as its box waits to offer a stop:
    // it ends alone later, writing nothing. A job whose box the user stopped was let go then,
    // and is not waited for again (the pool waits for none asked before).
    OwnJobs selector(jobLink);
    manager.threadPool->removeAllJobs(true, jobStopTimeoutMs, &selector, jobGivenUpAfterMs);
}

//==============================================================================
juce::File KRLibraryManager::getDialogStartFolder()
{
    const auto folder = getLastPath();

    // The presets folder is made as the library starts: a dialog starts there without a look.
    if (folder.getFullPathName().isEmpty() || folder.getFileName().isEmpty() || folder == presetsFolder)
        return presetsFolder;

    // Never on the pool: a look stuck in a share that stopped answering would hold a worker that
    // imports and exports of every instance need.
    return KRFolderLook::isThere(folder, isFolderThere, dialogFolderWaitMs) ? folder : presetsFolder;
}

void KRLibraryManager::openImportPresetsDialog()
{
    closeFileDialog();

    const auto title = juce::String("Please select the presets to import...");
    const auto patterns = "*." + KRGlobal::presetFileExtension;

    // JUCE's own dialog would drop some selected files without a word (KRImportDialog).
    if (!juce::FileChooser::isPlatformDialogAvailable())
    {
        importDialog =
            std::make_unique<KRImportDialog>(title, getDialogStartFolder(), patterns,
                                             [weak = weakThis](const juce::Array<juce::File>& chosen)
                                             {
                                                 if (auto* library = weak.get())
                                                 {
                                                     library->importDialog.reset();
                                                     library->startImport(chosen);
                                                 }
                                             });
        return;
    }

    fileChooser =
        std::make_unique<juce::FileChooser>(title, getDialogStartFolder(), patterns, true, false, nullptr);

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
    closeFileDialog();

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
    // Deleting a dialog closes it; its answer is no longer called.
    fileChooser.reset();
    importDialog.reset();
}

void KRLibraryManager::startImport(const juce::Array<juce::File>& files)
{
    // A cancelled dialog gives no files and starts nothing.
    if (files.isEmpty())
        return;

    // Only names are looked at here: the files are read, and the last one's folder kept for the
    // next dialog, by the job. A chosen file may be on a share that no longer answers.
    //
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

    queueJob(new ImportFilesJob(jobLink, std::move(items), readImportedFile, ImportFilesJob::Existing::ask),
             onImportStarted, importProgress);
}

void KRLibraryManager::startExport(const juce::File& folder)
{
    // Whether the folder is there, and what the presets folder holds, the job finds out: either
    // may be on a share that no longer answers, and a linked folder may hold a whole disk.
    if (folder.getFullPathName().isEmpty())
        return;

    queueJob(new ExportFilesJob(jobLink, presetsFolder, folder), onExportStarted, exportProgress);
}
