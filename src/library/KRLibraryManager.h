#pragma once

#include <JuceHeader.h>

#include "core/KRRegularFileInputStream.h"
#include "core/KRXmlFile.h"
#include "krk/krk_ListenerList.h"
#include "krk/krk_PostedCalls.h"
#include "ui/toolkit/KRPopupController.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class KRImportDialog;
class KRKnownContent;
class KRManager;

/** The state of one quick-preset slot; plain data, copied whole. */
struct KRQuickPresetState
{
    juce::uint8 index = 0; // the slot's number 0..15
    bool occupied = false; // the slot holds a stored state
    bool loaded = false;   // the slot was the last one recalled or stored
};

/** The preset library of one instance: the presets folders, the factory presets and "INIT", the
    sorted list of presets, saving, loading, renaming, deleting and marking presets, the 16
    quick-preset slots, import and backup export, and the library's part of the instance state.

    Threads. Every operation runs on the message thread (learned MIDI functions post theirs
    there), except:
    - the state part (saveStateToXml, loadStateFromXml), which hosts call on threads of their own;
    - setQuickPresetsState, which a learned undo runs on the audio thread: it never waits;
    - the getters, which copy under the lock and may be called from any thread.
    Import and export jobs walk folders and copy files on the process-wide thread pool and post
    everything else to the message thread, which looks at no file they read or write. They reach
    the library only through a link that it cuts as it goes, and look between files, between
    chunks of a copy and after each call of a copy's commit that may hang (up to just before its
    rename), whether they are to stop. They tell the pool they move at every call they make on the
    file system, so a share that answers late, but answers, has none taken for stuck.

    Each job's waiting box ("Importing...", "Exporting...") shows as the job is queued, also while
    it waits for a worker, and closes with what the job reports at its end. Once the job has not
    moved for KRPopupController::stopOfferedAfterMs (stuck on a share that stopped answering), or
    has waited that long for a worker without starting (the cap full of jobs that move), its box
    offers to stop waiting: that closes the box and asks the job to stop, or takes it off the
    queue at once, unstarted. From then on nothing the job reports reaches the message thread (no
    progress, failure, question or finish that would close a later box), and when its hung call
    returns it ends without writing more: a copy held in its commit, even in the sync just before
    the rename, renames nothing and removes its temporary. Its worker no longer counts against the
    pool's cap from the moment it is asked, so the next import or export starts at once, and the
    instance going does not wait for it again. Nor does it wait, going, for a job that has not
    moved for as long (jobGivenUpAfterMs), stopped or not: only a job that moves is waited for.

    Locks. libraryLock guards the loaded name, the last folder and the stored snapshots, and is
    held only while they change or are copied: never across file I/O, parsing, a sequencer load
    or a listener call. Lock order everywhere: libraryLock, then the sequencer's mutex. The slot
    states are one atomic word, so reading them never waits.

    Preset names. A name is usable only when it is not empty, holds no path separator and no
    control character, and its file name fits the file system (fitsInFileName); its file then lies
    directly in the presets or the Factory folder, whatever the name looks like (a leading "~" is
    part of the name). Every operation refuses any other name without touching a file; saving,
    renaming and importing say so when the name is too long.

    The list and the loads follow one rule: a name is listed exactly when getPresetFile gives a
    regular file (or a link to one) for it. The top of the presets folder holds the user's
    presets and the Factory folder the protected ones; a file in another subfolder, a file whose
    name is no usable name, a protected name at the top or another name in the Factory folder is
    not listed, as no load could reach it. FIFOs, devices and links to them are never opened.

    Files read from outside are rewritten with only what the program knows of them
    (KRKnownContent), and nothing is written that the program's own reader would refuse
    (KRXmlFile::write): a write that would not read back is refused with presetSaveFailed and its
    reason, and the old file stays. A preset that is a link (to a file shared with other programs,
    say) is written through and stays a link, also when it is renamed; a link that leads to no file
    is refused the same way.
*/
class KRLibraryManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void presetsListWasChanged() {}
        virtual void loadedPresetChanged(juce::String /*name*/) {}
        virtual void quickPresetChanged() {}
        virtual void favoritePresetChanged() {}
    };

    static constexpr int numQuickPresets = 16;
    using QuickPresetStates = std::array<KRQuickPresetState, numQuickPresets>;

    /** Creates the presets folder and, at the first start, the "Factory" folder with the
        factory presets, and lists the presets; "INIT" is a protected name from here on. */
    explicit KRLibraryManager(KRManager& manager);

    /** Stops this instance's import and export jobs and waits for those that move,
        jobStopTimeoutMs at most: not for those the user has stopped already, nor for one that has
        not moved for jobGivenUpAfterMs (stuck in a call), as the wait begins or during it. A job
        still busy then ends alone later, touching nothing of this library. A job still waiting
        for a worker is dropped. A look at a dialog's start folder is not waited for at all. */
    ~KRLibraryManager();

    //==============================================================================
    /** Saves the present state as "INIT" into the Factory folder unless that file exists or the
        factory install failed. */
    void createDefaultPresetIfNeeded();

    /** Writes the present state as a preset file and makes it the loaded preset. A protected
        (factory) name is refused silently unless toFactoryFolder is set, a name too long for a
        file shows presetNameTooLong, a failed write shows presetSaveFailed. */
    void savePreset(const juce::String& name, bool toFactoryFolder);

    /** Applies a preset file; a file that is gone, unreadable, too large or no preset shows
        presetLoadFailed with the name and the reason, and changes nothing. */
    void loadPresetWithName(const juce::String& name);

    /** Load the preset after or before the loaded one in presetNames, wrapping around; a loaded
        name that is not listed makes next load the first and previous the last. A step that fails
        still moves on: while the loaded preset stays the same, the next step starts from the
        preset that could not be loaded. */
    void loadNextPreset();
    void loadPreviousPreset();

    /** Loads the preset that many steps after (or, below zero, before) the loaded one, as that
        many next or previous steps would end, but reads only that preset. */
    void loadPresetSteps(int steps);

    /** Flips a preset's favourite mark in its file, rewritten with what the program knows of it;
        a file that cannot be read is left alone, a failed write shows presetSaveFailed with the
        reason. Always notifies favoritePresetChanged. */
    void setPresetFavorite(const juce::String& name);

    /** A preset's favourite mark, from the start tag of its file; false when that cannot be
        read. A file is read again only once it has changed (KRRegularFileInputStream::Identity),
        so a list that repaints costs no reads. [message thread] */
    bool isPresetFavorite(const juce::String& name) const;

    /** Deletes a preset's file; true when it is gone (also when it was gone already). */
    bool removePreset(const juce::String& name);

    /** Renames the preset at position row of presetNames. A protected or unusable new name is
        refused, one too long for a file with presetNameTooLong; a listed one asks first (YES replaces that
       preset, NO keeps both) and returns false. Whenever the rename does not happen at once,
       presetsListWasChanged is sent so an edited row shows its old name again. */
    bool renamePreset(int row, const juce::String& newName);

    /** Rescans the presets and the Factory folder into presetNames, "INIT" first: every name
        for which getPresetFile gives a regular file. */
    void updatePresetList();

    //==============================================================================
    /** Recalls an occupied slot, or stores the sequencer into an empty one and writes the slots
        into the loaded preset's file (a failure shows presetSaveFailed). */
    void quickPresetClicked(juce::uint8 slot);

    /** Empties one slot, or all of them, and writes that into the loaded preset's file. */
    void clearQuickPreset(juce::uint8 slot);
    void clearAllQuickPresets();

    /** Writes the slots into the loaded preset's file; true when that file is up to date
        (always while "INIT" is loaded), false when no preset is loaded or the file cannot be read
        or written, and then whyNot (when given) says why. */
    bool applyChangesToCurrentPresetFile(juce::String* whyNot = nullptr);

    /** Moves the loaded marks to those given, on the slots that are occupied now; which slots
        are occupied is never changed here, only by storing, clearing and loading. Never waits:
        a learned undo calls this on the audio thread. [any thread] */
    void setQuickPresetsState(const QuickPresetStates& newState);

    //==============================================================================
    /** Opens the platform's file dialog (for an import where Linux has none, KRImportDialog);
        its answer calls startImport or startExport.

        The dialog starts in the last folder when a look at it on a thread of its own
        (isFolderThere) finds it there within dialogFolderWaitMs, and in the presets folder
        otherwise: the message thread never waits longer for a folder (the dialog looks at its
        start folder itself, on the message thread), closing never waits for a look, and the thread
        pool never runs one, so a look that does not return holds back no import or export. While
        a look at that folder has not returned, from this instance or another, the next dialog
        waits only for what is left of its time and starts no other look (KRFolderLook). */
    void openImportPresetsDialog();
    void openExportPresetsDialog();

    /** Closes a file dialog still open, unanswered: the editor that opened it is closing, and a
        dialog left behind would end up behind the next editor. */
    void closeFileDialog();

    /** Copies the chosen files to the presets folder on the thread pool, each at most
        KRXmlFile::maxBytes; names where something is already (a link to nothing too) are collected
        into one replace question, whose YES copies them in a job of its own, each read and checked
        again. A replacement is written through a link to a regular file, and what is there but
        cannot be read is kept. Files that are no preset (another extension, or a file read that
        holds no preset document: empty, plain text, damaged, refused by the reader, another
        document), unreadable (gone, no regular file, a link to nothing, an error or a mode that
        keeps it from being read), too large, named as no typed preset could be or too long for a
        preset, or that cannot be copied are named with the reason in one importFailed message.
        The job takes the last chosen file's folder as the last folder when that file is there.
        Only names are looked at here; an empty list starts nothing. */
    void startImport(const juce::Array<juce::File>& files);

    /** Copies every file the presets folder holds into folder on the thread pool, keeping their
        paths below the presets folder: the regular files of it and of its subfolders, and links to
        regular files, copied as the file. A linked folder is never entered (one outside could hold
        a whole disk; one inside is copied at its real place). Temporary files a crash left behind
        are skipped. The job walks the folder; nothing here looks at a file. An empty path or
        nothing there does nothing; something that is no folder shows exportFailed.

        A backup never changes what the library reads, nor adds to it. The job opens the chosen
        folder once and judges and writes everything from there, whatever its path leads to
        meanwhile. The presets folder itself, by whatever path (links, "..", a mount at another
        place), a folder inside it, and a folder a link of the library leads to or one inside that,
        are refused with the reason before anything is copied; from a folder that holds the presets
        folder, nothing is written into a folder of the library, and the files that would go there
        are named as not copied; and whatever at a copy's name the library reaches (a file or link
        of it, a link in a chain of its links, the file a chain leads to) is kept and named. The
        files not copied are named grouped by why, in onExportError's text. */
    void startExport(const juce::File& folder);

    //==============================================================================
    /** The library's part of the state: loaded preset and last folder (state only) and the
        quick-preset slots. A state always names the loaded preset, empty when none is; reading,
        a name no preset can have counts as none, a last folder longer than maxPathBytes or that
        XML cannot carry as no folder, and of the stored slots only what KRKnownContent keeps is
        taken. [any thread] */
    void saveStateToXml(juce::XmlElement* root, bool isPreset);
    void loadStateFromXml(juce::XmlElement* root, bool isPreset);

    //==============================================================================
    /** Copies taken under the lock. [any thread] */
    juce::String getCurrentPresetName() const;
    juce::File getLastPath() const;
    QuickPresetStates getQuickPresetsState() const noexcept;
    std::unique_ptr<juce::XmlElement> getQuickPresetsXml() const;

    /** The file a preset name stands for: protected names live in the Factory folder, the rest
        at the top of the presets folder; an empty File for an unusable name. The name is never
        taken for a path (juce::File::getChildFile would take "~name" for a home folder). */
    juce::File getPresetFile(const juce::String& name) const;

    /** Whether a name may become a preset file: not empty, no path separator, no control
        character, not too long for a file. */
    static bool isValidPresetName(const juce::String& name);

    /** The longest file name, in bytes of UTF-8, that the usual Linux file systems take. */
    static constexpr int maxFileNameBytes = 255;

    /** Whether a preset of this name can be written: its file name, with the extension, is at
        most maxFileNameBytes long (the temporary file a write goes through keeps only the start of
        it). That leaves 250 bytes for the name: 250 Latin letters, 125 Greek, Cyrillic or Persian
        ones, 83 Japanese. */
    static bool fitsInFileName(const juce::String& name);

    /** Writes element into file in JUCE's default text format, creating missing folders. The
        text goes into a file beside it that then replaces it, so a failure keeps the old file.
        False on any failure, and then whyNot (when given) says why, as presetSaveFailed shows it;
        a text that would not read back is not written (KRXmlFile::write). */
    static bool saveXmlInFile(juce::File& file, std::unique_ptr<juce::XmlElement>& element,
                              juce::String* whyNot = nullptr);

    /** The file at relativePath below folder, whatever relativePath starts with: a name is never
        taken for a path of its own (File::getChildFile takes "~name" for a home folder). An empty
        File for an empty folder. */
    static juce::File childFile(const juce::File& folder, const juce::String& relativePath);

    /** The longest last folder a state keeps, in bytes of UTF-8 (Linux's PATH_MAX). */
    static constexpr int maxPathBytes = 4096;

    /** Why a preset file could not be read, as presetLoadFailed shows it. */
    static juce::String describe(KRXmlFile::ReadFailure failure);

    /** Writes one embedded preset; tests pass a writer that fails part-way. */
    using PresetWriter = std::function<bool(const juce::File& target, const void* data, size_t size)>;

    /** Writes the embedded factory presets into folder, which must not exist yet. All or nothing:
        a failure removes what was written and the folder, so the next start tries again. */
    static bool installFactoryPresets(const juce::File& folder, const PresetWriter& write);

    //==============================================================================
    KRManager& manager;

    /** What the import's check of a chosen file read: the document, or why there is none. A
        reader that gives only a document, as tests' do, gives no reason: a file it did not read
        is unreadable. */
    struct ReadDocument
    {
        ReadDocument(std::unique_ptr<juce::XmlElement> read,
                     KRXmlFile::ReadFailure why = KRXmlFile::ReadFailure::unreadable)
            : element(std::move(read)), failure(element != nullptr ? KRXmlFile::ReadFailure::none : why)
        {
        }

        std::unique_ptr<juce::XmlElement> element;
        KRXmlFile::ReadFailure failure;
    };

    /** Reads a chosen file for the import's check of its content; each import job takes a copy as
        it starts. Tests put in one that blocks. */
    using FileReader = std::function<ReadDocument(const juce::File&)>;
    FileReader readImportedFile;

    /** Whether a folder is there, for a dialog to start in it; called on the look's own thread,
        and copied into each look. Tests put in one that stalls. */
    using FolderLook = std::function<bool(const juce::File&)>;
    FolderLook isFolderThere;

    /** How long opening a dialog waits for the look at the last folder, in milliseconds; tests
        that need the look's answer on a busy machine wait longer. [message thread] */
    int dialogFolderWaitMs = 250;

    /** What a job's waiting box follows of it: how long the job has not moved, and how to stop
        it (the job then reports nothing more). Both may be called after the library went, and
        then do nothing. [message thread] */
    struct WaitingJob
    {
        KRPopupController::SinceMoved sinceMoved;
        std::function<void()> stop;
    };

    /** Called on the message thread: the started ones as a job is queued, with its progress at
        0; the others with what a job reports, unless the user has stopped waiting for it. */
    std::function<void(juce::String)> onExportError;
    std::function<void(WaitingJob)> onExportStarted;
    std::function<void()> onExportFinished;
    std::function<void(WaitingJob)> onImportStarted;
    std::function<void()> onImportFinished;

    juce::File presetsFolder;
    juce::File factoryPresetsFolder;

    /** Message thread only: the listed names, and the protected ones (the factory presets and
        "INIT"), whose files live in the Factory folder. */
    juce::StringArray presetNames;
    juce::StringArray factoryPresetNames;

    juce::CriticalSection libraryLock;
    krk::ListenerList<Listener> listeners;

    /** 0..1, shown by the progress popups, which hold them as long as they need them; written
        on the message thread only. */
    const KRPopupController::Progress exportProgress = std::make_shared<double>(0.0);
    const KRPopupController::Progress importProgress = std::make_shared<double>(0.0);

    /** How long the library waits for its jobs as it goes, in milliseconds. */
    static constexpr int jobStopTimeoutMs = 2000;

    /** How long a job may go without moving before the library, going, no longer waits for it,
        in milliseconds: as long as its box waits before it offers to stop waiting. Such a job is
        stuck in a call, and waiting could not help; one that moves is waited for. */
    static constexpr int jobGivenUpAfterMs = KRPopupController::stopOfferedAfterMs;

private:
    class JobLink;
    class SharedByJobAndBox;
    class Job;
    class ImportFilesJob;
    class ExportFilesJob;

    /** Cuts the jobs' link, asks this library's jobs to stop and waits until those that move
        have, or for jobStopTimeoutMs. */
    void stopJobs();

    juce::File presetFileIn(const juce::File& folder, const juce::String& name) const;

    /** The preset document in file; nullptr when there is none, and then whyNot says why. */
    static std::unique_ptr<juce::XmlElement> readPreset(const juce::File& file, juce::String& whyNot);

    /** Rewrites a preset's file with what the program knows of it (named name), changed by
        change; nothing and why not when it cannot be read, or written. wasRead tells the two
        apart. */
    juce::String
    rewritePreset(const juce::File& file, const juce::String& name,
                  const std::function<void(juce::XmlElement& preset, const juce::XmlElement& read)>& change,
                  bool& wasRead);

    /** Whether a folder may be kept as the last folder: a state can carry its path. */
    static bool canKeepAsLastPath(const juce::File& folder);

    /** A failure popup's text: the name, then why. */
    static juce::String failureText(const juce::String& name, const juce::String& whyNot);

    /** Learns what a rewrite keeps from the program's own writers. */
    std::unique_ptr<KRKnownContent> makeKnownContent();

    bool tryToLoadPreset(const juce::String& name);
    bool movePreset(const juce::String& oldName, const juce::String& newName);
    void storeQuickPreset(juce::uint8 slot);
    void recallQuickPreset(juce::uint8 slot);
    void notifyListChanged();
    void notifyQuickPresetChanged();
    void notifyLoadedPresetChanged(const juce::String& name);
    /** Where a dialog starts: the last folder, or the presets folder when a look at the last one
        does not find it there in time. [message thread] */
    juce::File getDialogStartFolder();
    void setUpJobCallbacks();

    /** Raises the job's waiting box with started (progress set to 0) and queues the job: the box
        shows at once, also while the job waits for a worker. [message thread] */
    void queueJob(Job* job, const std::function<void(WaitingJob)>& started,
                  const KRPopupController::Progress& progress);

    /** Runs f on the message thread unless this library is gone by then. [any thread] */
    void postToLibrary(std::function<void(KRLibraryManager&)> f);

    static juce::uint32 packSlots(const QuickPresetStates& states) noexcept;
    static QuickPresetStates unpackSlots(juce::uint32 bits) noexcept;

    // Guarded by libraryLock.
    juce::String currentPresetName;
    juce::File lastPath;
    std::unique_ptr<juce::XmlElement> quickPresetsXml;

    /** Bit i: slot i occupied; bit 16 + i: slot i loaded. Written under libraryLock, except by
        setQuickPresetsState, which only moves loaded marks. */
    std::atomic<juce::uint32> slotBits{0};

    /** The last step through the list that failed: the preset loaded then, and the one it could
        not load. Message thread only. */
    struct FailedStep
    {
        juce::String from, to;
    } failedStep;

    /** The favourite marks read, by file, with the identity of the file they were read from.
        Message thread only. */
    struct Favourite
    {
        KRRegularFileInputStream::Identity identity;
        bool isFavourite = false;
    };
    mutable std::map<juce::String, Favourite> favourites;

    std::unique_ptr<KRKnownContent> knownContent;
    bool factoryInstallFailed = false;
    std::shared_ptr<JobLink> jobLink;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<KRImportDialog> importDialog;

    juce::WeakReference<KRLibraryManager> weakThis;

    /** What postToLibrary hands the message thread; cancelled first as the library goes. */
    krk::PostedCalls posted;

    JUCE_DECLARE_WEAK_REFERENCEABLE(KRLibraryManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRLibraryManager)
};
