#include "core/KRFileReplacement.h"
#include "core/KRXmlFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class KRFileReplacementTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile("file-replacement-test");
    juce::File file = folder.getChildFile("preset.krx");
};

/** What stat gives for file, following links; an empty one when there is nothing. */
struct stat statOf(const juce::File& file)
{
    struct stat info = {};
    ::stat(file.getFullPathName().toRawUTF8(), &info);
    return info;
}

mode_t modeOf(const juce::File& file)
{
    return statOf(file).st_mode & 07777;
}

/** The hidden temporaries beside file. */
juce::Array<juce::File> temporariesIn(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, false, ".*.part", juce::File::FollowSymlinks::no);
}

bool writeText(const juce::File& file, const char* text)
{
    return KRFileReplacement::replace(file, text, std::strlen(text));
}
} // namespace

TEST_F(KRFileReplacementTest, ARewriteKeepsTheBitsOwnerAndGroupOfWhatItReplaces)
{
    const auto shared = folder.getChildFile("shared.krx");
    const auto link = folder.getChildFile("link.krx");
    ASSERT_EQ(::symlink("shared.krx", link.getFullPathName().toRawUTF8()), 0);

    struct Writer
    {
        const char* what;
        juce::File written;  // what the writer is given
        juce::File replaced; // the regular file that ends up rewritten
        std::function<bool(const juce::File&)> write;
    };
    const Writer writers[] = {
        {"raw bytes", file, file, [](const juce::File& f) { return writeText(f, "<new/>"); }},
        {"a document", file, file,
         [](const juce::File& f) { return KRXmlFile::write(juce::XmlElement("new"), f); }},
        {"a document through a link", link, shared,
         [](const juce::File& f) { return KRXmlFile::write(juce::XmlElement("new"), f); }},
    };

    // Tests run as root, who may give a file any owner: the rewrite gives it back the same.
    const auto owner = (uid_t)12345, group = (gid_t)23456;

    for (const auto& w : writers)
    {
        // A change of owner clears the set-user and set-group bits: those must come last.
        for (const mode_t mode : {0600u, 0444u, 0640u, 0755u, 0000u, 04755u, 02750u})
        {
            SCOPED_TRACE(juce::String(w.what) + ", mode " + juce::String::formatted("%04o", (unsigned)mode));
            ASSERT_TRUE(w.replaced.replaceWithText("<old/>"));
            const auto canOwn = ::chown(w.replaced.getFullPathName().toRawUTF8(), owner, group) == 0;
            ASSERT_EQ(::chmod(w.replaced.getFullPathName().toRawUTF8(), mode), 0);

            ASSERT_TRUE(w.write(w.written));

            EXPECT_TRUE(w.replaced.loadFileAsString().contains("new"));
            EXPECT_EQ(modeOf(w.replaced), mode);

            if (canOwn)
            {
                EXPECT_EQ(statOf(w.replaced).st_uid, owner);
                EXPECT_EQ(statOf(w.replaced).st_gid, group);
            }

            EXPECT_TRUE(temporariesIn(folder).isEmpty());
            w.replaced.deleteFile();
        }
    }

    EXPECT_TRUE(link.isSymbolicLink());
}

TEST_F(KRFileReplacementTest, ANewFileGetsTheBitsOfAnyNewFileAndAPrivateOneIsNeverReadableMeanwhile)
{
    // The bits JUCE gives a file it creates.
    const auto made = folder.getChildFile("made-by-juce");
    ASSERT_TRUE(made.create());

    ASSERT_TRUE(writeText(file, "new"));
    EXPECT_EQ(modeOf(file), modeOf(made));
    EXPECT_EQ(file.loadFileAsString(), "new");

    // What a private file is about to hold is as private beside it, from the first byte on.
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0600), 0);
    {
        KRFileReplacement replacement(file);
        ASSERT_TRUE(replacement.openedOk());
        ASSERT_TRUE(replacement.write("secret", 6));

        const auto temporaries = temporariesIn(folder);
        ASSERT_EQ(temporaries.size(), 1);
        EXPECT_EQ(modeOf(temporaries[0]), 0600u);
        EXPECT_EQ(file.loadFileAsString(), "new") << "nothing replaced before the commit";
    }

    // Never committed: the old file stays, and nothing is left beside it.
    EXPECT_EQ(file.loadFileAsString(), "new");
    EXPECT_TRUE(temporariesIn(folder).isEmpty());
}

TEST_F(KRFileReplacementTest, InAFolderOfItsOwnItFollowsNoLinkThereNorWhereTheFoldersPathLeadsNow)
{
    const auto sub = folder.getChildFile("sub");
    const auto elsewhere = folder.getChildFile("elsewhere");
    ASSERT_TRUE(sub.createDirectory());
    ASSERT_TRUE(elsewhere.createDirectory());
    const auto linked = elsewhere.getChildFile("linked.krx");
    ASSERT_TRUE(linked.replaceWithText("linked"));
    ASSERT_EQ(::chmod(linked.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(linked.createSymbolicLink(sub.getChildFile("link.krx"), false));
    const auto made = folder.getChildFile("made-by-juce");
    ASSERT_TRUE(made.create());

    const auto descriptor = ::open(sub.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);

    // The folder's path now leads elsewhere: the folder opened is still the one written in.
    const auto moved = folder.getChildFile("moved");
    ASSERT_TRUE(sub.moveFileTo(moved));
    ASSERT_TRUE(elsewhere.createSymbolicLink(sub, false));

    for (const auto* name : {"link.krx", "new.krx"})
    {
        SCOPED_TRACE(name);
        KRFileReplacement replacement(descriptor, sub.getChildFile(name));
        ASSERT_TRUE(replacement.openedOk());
        ASSERT_TRUE(replacement.write("copy", 4));
        ASSERT_TRUE(replacement.commit());

        const auto written = moved.getChildFile(name);
        EXPECT_FALSE(written.isSymbolicLink());
        EXPECT_EQ(written.loadFileAsString(), "copy");
        EXPECT_EQ(modeOf(written), modeOf(made)) << "a link replaced as a new file";
    }

    ::close(descriptor);
    EXPECT_EQ(linked.loadFileAsString(), "linked");
    EXPECT_EQ(modeOf(linked), 0600u);
    EXPECT_FALSE(elsewhere.getChildFile("new.krx").exists());
    EXPECT_TRUE(temporariesIn(moved).isEmpty());
    EXPECT_TRUE(temporariesIn(elsewhere).isEmpty());
}

/** A commit asked whether to stop after each call that may hang (the sync, the stat, the close):
    stopped at any of them, it renames nothing and leaves no temporary; never stopped, it asks at
    each and replaces the file. */
TEST_F(KRFileReplacementTest, ACommitStoppedAtAnyOfItsLooksRenamesNothingAndLeavesNoTemporary)
{
    constexpr int numLooks = 3;

    for (int stopAt = 0; stopAt <= numLooks; ++stopAt)
    {
        SCOPED_TRACE(stopAt == numLooks ? "never stopped" : "stopped at look " + std::to_string(stopAt));
        ASSERT_TRUE(writeText(file, "old"));

        auto looks = 0;
        {
            KRFileReplacement replacement(file);
            ASSERT_TRUE(replacement.write("new", 3));
            EXPECT_EQ(replacement.commit([&looks, stopAt] { return looks++ == stopAt; }), stopAt == numLooks);
        }

        EXPECT_EQ(looks, stopAt == numLooks ? numLooks : stopAt + 1);
        EXPECT_EQ(file.loadFileAsString(), stopAt == numLooks ? "new" : "old");
        EXPECT_TRUE(temporariesIn(folder).isEmpty());
    }
}
