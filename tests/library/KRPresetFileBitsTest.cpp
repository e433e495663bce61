/*
 * Checks that every way the preset library rewrites a preset file keeps that file's permission
 * bits, and that a preset which is a symbolic link is written through rather than replaced. It
 * also checks that an export or import reached through a link to the presets folder changes no
 * file. PresetFileBits extends LibraryFixture with three folders and one link under the home
 * directory, all removed on teardown. The first test resets those folders, writes a preset,
 * optionally puts a link in its place, sets its bits, reloads the list and runs one rewrite.
 * filesIn snapshots whole trees so the second test can compare them before and after.
 */
#include "library/KRLibraryFixture.h"

#include "core/KRXmlFile.h"

#include <map>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every extra folder and link sits directly under the user's home directory, so the fixture can
// find and delete them by name alone.
juce::File homeFolder(const juce::String& name)
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
}

/** The permission bits of file, or of what a link there leads to. */
mode_t bitsOf(const juce::File& file)
{
    // Zero-initialised so that a failed stat yields bits 0 rather than leftover stack contents.
    struct stat info = {};
    ::stat(file.getFullPathName().toRawUTF8(), &info);
    // The mask 07777 keeps the setuid, setgid, sticky and rwx bits and drops the file-type bits; a
    // regular file with st_mode 0100644 gives 0644.
    return info.st_mode & 07777;
}

/** Each file below folder (links not followed) with its entry, bits and bytes. */
std::map<juce::String, std::tuple<dev_t, ino_t, mode_t, juce::String>> filesIn(const juce::File& folder)
{
    // Keys are paths relative to folder, so two snapshots of one tree compare entry by entry.
    std::map<juce::String, std::tuple<dev_t, ino_t, mode_t, juce::String>> files;

    for (const auto& f :
         folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        // lstat describes the entry itself, so a link shows as a link, and device plus inode
        // identify it; a file replaced by a new one with equal bits and bytes still compares
        // unequal.
        struct stat info = {};
        ::lstat(f.getFullPathName().toRawUTF8(), &info);
        files[f.getRelativePathFrom(folder)] = {info.st_dev, info.st_ino, info.st_mode, f.loadFileAsString()};
    }

    return files;
}

class PresetFileBits : public LibraryFixture
{
protected:
    // presetsLink is deleted as one entry, not recursively, so the presets folder it leads to is
    // not emptied through it.
    ~PresetFileBits() override
    {
        for (const auto& folder : {shared, incoming, backup})
            folder.deleteRecursively();

        presetsLink.deleteFile();
    }

    // Dismisses the replace confirmation through removeWithType, then runs finishJobs so the work
    // that the answer starts is done before files are checked.
    void answerYes()
    {
        popups().removeWithType(KRPopupType::confirmReplacePresets, 1);
        finishJobs();
    }

    const juce::File shared = homeFolder("Shared");
    const juce::File incoming = homeFolder("Incoming");
    const juce::File backup = homeFolder("Backup");
    const juce::File presetsLink = homeFolder("PresetsLink");
};
} // namespace

TEST_F(PresetFileBits, EveryRewriteKeepsTheBitsOfTheFileItReplaces)
{
    using Holds = std::function<bool(const juce::XmlElement&)>;

    // One rewrite case: where the file is, how it is rewritten, where it is found afterwards and
    // what it must then contain.
    struct Path
    {
        const char* what;
        juce::File placed; // the file the program rewrites, as it finds it
        std::function<void()> rewrite;
        juce::File after; // the same file afterwards, as the program finds it
        Holds holds;      // what it holds once rewritten
        // Only the export case sets this false, since an export copies into its folder rather than
        // writing through what it finds there.
        bool throughItsLink = true; // whether a link at placed is written through, or replaced
    };

    // Most cases rewrite Groove.osnl in place; only the rename ends at Renamed.osnl.
    const auto groove = presetsFolder().getChildFile("Groove.osnl");
    const Path paths[] = {
        {"a favourite mark", groove, [this] { library().setPresetFavorite("Groove"); }, groove,
         [](const juce::XmlElement& p) { return p.getIntAttribute("favorite") == 1; }},
        {"a save over it", groove,
         [this]
         {
             sequencer().setDryWet(0.7, false);
             library().savePreset("Groove", false);
         },
         groove,
         [](const juce::XmlElement& p)
         { return p.getChildByName("sequencer")->getDoubleAttribute("dryWet") == 0.7; }},
        {"a rename", groove,
         [this] { library().renamePreset(library().presetNames.indexOf("Groove"), "Renamed"); },
         presetsFolder().getChildFile("Renamed.osnl"),
         [](const juce::XmlElement& p) { return p.getStringAttribute("name") == "Renamed"; }},
        {"a stored quick preset", groove, [this] { library().quickPresetClicked(4); }, groove,
         [](const juce::XmlElement& p)
         {
             const auto* slots = KRXmlFile::firstChildIgnoringCase(p, "quickPresets");
             return slots != nullptr && slots->getChildByName("quickPreset4") != nullptr;
         }},
        {"an import that replaces it", groove,
         [this]
         {
             // Order matters: the import file is written first, finishJobs lets the import raise
             // its replace confirmation, and answerYes accepts it.
             writeFile(incoming.getChildFile("Groove.osnl"), "<KROstinelTag imported=\"1\"/>");
             library().startImport({incoming.getChildFile("Groove.osnl")});
             finishJobs();
             answerYes();
         },
         groove, [](const juce::XmlElement& p) { return p.getIntAttribute("imported") == 1; }},
        {"an export over an older copy", backup.getChildFile("Groove.osnl"),
         [this]
         {
             library().startExport(backup);
             finishJobs();
         },
         backup.getChildFile("Groove.osnl"),
         [](const juce::XmlElement& p) { return p.getChildByName("sequencer") != nullptr; }, false},
    };

    // The bits any new file gets.
    const auto made = homeFolder("made-by-juce");
    // Learns the bits a freshly created file gets under the current umask, e.g. 0644 with umask
    // 022, which is what the export's plain copy must have.
    made.deleteFile();
    ASSERT_TRUE(made.create());
    const auto newFileBits = bitsOf(made);
    made.deleteFile();

    // Two link modes times two bit sets times six paths give 24 traced cases.
    for (const auto throughALink : {false, true})
    {
        // 0444 is read-only for everyone, so a rewrite must succeed without the write bit and
        // still leave the file read-only.
        for (const mode_t bits : {mode_t(0600), mode_t(0444)})
        {
            for (const auto& path : paths)
            {
                SCOPED_TRACE(juce::String(path.what) + (throughALink ? ", through a link" : "") + ", bits " +
                             juce::String::formatted("%04o", (unsigned)bits));
                // Rebuilt for each case so none sees files left by an earlier one.
                for (const auto& folder : {shared, incoming, backup})
                {
                    folder.deleteRecursively();
                    folder.createDirectory();
                }
                // The rename case leaves Renamed.osnl behind, which would otherwise be in the next
                // case's way.
                groove.deleteFile();
                presetsFolder().getChildFile("Renamed.osnl").deleteFile();

                // A preset as the library writes it; the file rewritten holds the same, at the
                // place the program finds it or where a link there leads.
                const auto text = savePresetWithDryWet("Groove", 0.3).loadFileAsString();
                // Through a link, the real file sits in shared under the same name and placed
                // becomes a link to it.
                const auto real = throughALink ? shared.getChildFile(path.placed.getFileName()) : path.placed;
                writeFile(real, text);

                if (throughALink)
                {
                    // savePresetWithDryWet has just written Groove.osnl, and symlink fails on an
                    // existing path, so the entry is removed first.
                    path.placed.deleteFile();
                    ASSERT_EQ(::symlink(real.getFullPathName().toRawUTF8(),
                                        path.placed.getFullPathName().toRawUTF8()),
                              0);
                }

                ASSERT_EQ(::chmod(real.getFullPathName().toRawUTF8(), bits), 0);
                // Rereads the list so the library sees the link, and loads Groove so save and
                // slot-store act on it.
                library().updatePresetList();
                library().loadPresetWithName("Groove");
                // realBefore records the real file's inode so the export case can show it was not
                // replaced.
                struct stat realBefore = {}, realAfter = {};
                ::lstat(real.getFullPathName().toRawUTF8(), &realBefore);

                path.rewrite();

                // No popup means, for example, no write failure on a 0444 file.
                EXPECT_TRUE(popupTypes().empty());
                const auto read = KRXmlFile::read(path.after);
                ASSERT_NE(read, nullptr);
                EXPECT_TRUE(path.holds(*read));

                if (throughALink && !path.throughItsLink)
                {
                    // A backup is a copy into its folder: a link there is replaced by a plain copy,
                    // and the file it led to is left as it was.
                    EXPECT_FALSE(path.after.isSymbolicLink());
                    EXPECT_EQ(bitsOf(path.after), newFileBits);
                    ASSERT_EQ(::lstat(real.getFullPathName().toRawUTF8(), &realAfter), 0);
                    EXPECT_EQ(realAfter.st_ino, realBefore.st_ino);
                    EXPECT_EQ(real.loadFileAsString(), text);
                    EXPECT_EQ(bitsOf(real), bits);
                }
                else
                {
                    // Every other path keeps the original bits, and the entry stays a link exactly
                    // when it was placed as one.
                    EXPECT_EQ(bitsOf(path.after), bits);
                    EXPECT_EQ(path.after.isSymbolicLink(), throughALink);
                }

                clearPopups();
            }
        }
    }
}

// Sets up three presets with distinct bits (0600, a 0444 one in a subfolder, and a link to a 0640
// file in shared), then reaches the presets folder through presetsLink.
TEST_F(PresetFileBits, ExportAndImportThroughALinkToThePresetsFolderLeaveEveryFileAsItIs)
{
    writeFile(presetsFolder().getChildFile("Private.osnl"), "<KROstinelTag private=\"1\"/>");
    writeFile(presetsFolder().getChildFile("Sub").getChildFile("ReadOnly.osnl"), "<KROstinelTag/>");
    const auto kept = writeFile(shared.getChildFile("Kept.osnl"), "<KROstinelTag kept=\"1\"/>");
    ASSERT_TRUE(kept.createSymbolicLink(presetsFolder().getChildFile("Linked.osnl"), false));
    ASSERT_EQ(::chmod(presetsFolder().getChildFile("Private.osnl").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ(::chmod(presetsFolder().getChildFile("Sub/ReadOnly.osnl").getFullPathName().toRawUTF8(), 0444),
              0);
    ASSERT_EQ(::chmod(kept.getFullPathName().toRawUTF8(), 0640), 0);

    // Snapshots are taken after the link exists, so paths through it and the direct paths name the
    // same files.
    ASSERT_TRUE(presetsFolder().createSymbolicLink(presetsLink, false));
    const auto presetsBefore = filesIn(presetsFolder());
    const auto sharedBefore = filesIn(shared);

    // The backup chosen is the presets folder itself, reached through the link: refused, saying so.
    library().startExport(presetsLink);
    finishJobs();

    // Exactly one popup, of the failure-with-reason type.
    EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::exportFailedWithReason});
    EXPECT_TRUE(popupText(KRPopupType::exportFailedWithReason).contains(" is the presets folder itself"));
    // Comparing device, inode, mode and bytes fails if any file was replaced, copied over or had
    // its bits changed.
    EXPECT_EQ(filesIn(presetsFolder()), presetsBefore) << "every file the same entry, bits and bytes";
    EXPECT_EQ(filesIn(shared), sharedBefore);
    clearPopups();

    // A preset chosen for import through the link is the one it would replace.
    library().startImport(
        {presetsLink.getChildFile("Private.osnl"), presetsLink.getChildFile("Linked.osnl")});
    // finishJobs then answerYes, so that a replace confirmation, if one is raised, is accepted and
    // the import runs to its end.
    finishJobs();
    answerYes();

    // Importing each file onto itself ends with no popup and no change to either tree.
    EXPECT_TRUE(popupTypes().empty());
    EXPECT_EQ(filesIn(presetsFolder()), presetsBefore);
    EXPECT_EQ(filesIn(shared), sharedBefore);
}
