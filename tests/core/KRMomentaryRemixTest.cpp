// INSTANT held across a load: whatever brings a whole pattern in (a preset, a quick preset, a host
// state, an undo or redo step) ends the hold, so the release keeps what was loaded, whichever
// thread the press, the load and the release come from and in whichever order a waiting release
// and the load reach the engine.

#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"
#include "support/KRAudioThreadRunner.h"
#include "support/KRLockHolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>
#include <utility>

namespace
{
constexpr int instantNote = 60;
constexpr int undoNote = 62;
constexpr int redoNote = 64;
const juce::String presetName("Held Instant Pattern");

struct Pattern
{
    KRSteps left, right;

    bool operator==(const Pattern& o) const
    {
        const auto same = [](const KRSteps& a, const KRSteps& b)
        {
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].lock != b[i].lock || a[i].volume != b[i].volume || a[i].density != b[i].density)
                    return false;
            return true;
        };
        return same(left, o.left) && same(right, o.right);
    }
    bool operator!=(const Pattern& o) const { return !(*this == o); }
};

/** Shown by a failed check: the levels of the first 16 steps of each side. */
void PrintTo(const Pattern& p, std::ostream* os)
{
    for (const auto* steps : {&p.left, &p.right})
    {
        *os << (steps == &p.left ? "left" : " right");
        for (size_t i = 0; i < 16; ++i)
            *os << ' ' << (*steps)[i].volume;
    }
}

/** An instance whose INSTANT is learned on a note, with a thread that plays the host's audio. */
struct Instance
{
    Instance()
    {
        processor.prepareToPlay(48000.0, 64);
        auto& mappings = *processor.manager.midiMappingsManager;
        const auto instant = mappings.getControllerWithName("Instant")->index;
        mappings.setControllerNote(instant, instantNote);
        mappings.setCCModeActiveWithIndex(instant, false);

        for (const auto& [name, note] : {std::pair<const char*, int>{"Undo", undoNote}, {"Redo", redoNote}})
        {
            const auto index = mappings.getControllerWithName(name)->index;
            mappings.setControllerNote(index, note);
            mappings.setCCModeActiveWithIndex(index, false);
        }

        audio = std::make_unique<KRAudioThreadRunner>(processor);
    }

    ~Instance()
    {
        audio.reset();
        library().getPresetFile(presetName).deleteFile();
    }

    KRSequencer& sequencer() { return *processor.manager.sequencer; }
    KRLibraryManager& library() { return *processor.manager.libraryManager; }
    Pattern pattern() { return {sequencer().getSteps(true), sequencer().getSteps(false)}; }

    void restoreSavedState()
    {
        processor.setStateInformation(savedState.getData(), (int)savedState.getSize());
    }

    /** A learned note on or off in one block; the block fails the test if it waits for a lock. */
    bool learnedNote(int note, bool down)
    {
        juce::MidiBuffer midi;
        midi.addEvent(down ? juce::MidiMessage::noteOn(1, note, (juce::uint8)100)
                           : juce::MidiMessage::noteOff(1, note),
                      0);
        return audio->block(midi);
    }

    bool learnedInstant(bool down) { return learnedNote(instantNote, down); }

    /** A learned function's note pressed and released, each in a block of its own. */
    bool learnedPress(int note) { return learnedNote(note, true) && learnedNote(note, false); }

    KRProcessor processor;
    std::unique_ptr<KRAudioThreadRunner> audio;
    juce::MemoryBlock savedState;
};

/** One kind of load. prepare makes what it loads from the present pattern, then changes the
    pattern, and returns the pattern the load brings back. */
struct Load
{
    const char* name;
    std::function<Pattern(Instance&)> prepare;
    std::function<void(Instance&)> load;
};

const Load loads[] = {
    {"preset load",
     [](Instance& i)
     {
         const auto saved = i.pattern();
         i.library().savePreset(presetName, false);
         i.sequencer().generateRandomSequence();
         return saved;
     },
     [](Instance& i) { i.library().loadPresetWithName(presetName); }},
    {"quick-preset recall",
     [](Instance& i)
     {
         const auto stored = i.pattern();
         i.library().quickPresetClicked(3);
         i.sequencer().generateRandomSequence();
         return stored;
     },
     [](Instance& i) { i.library().quickPresetClicked(3); }},
    {"host state, restored on a host thread",
     [](Instance& i)
     {
         const auto saved = i.pattern();
         i.processor.getStateInformation(i.savedState);
         i.sequencer().generateRandomSequence();
         return saved;
     },
     [](Instance& i) { std::thread([&i] { i.restoreSavedState(); }).join(); }},
    {"undo",
     [](Instance& i)
     {
         const auto before = i.pattern();
         i.processor.manager.actionManager.undoable([&i] { i.sequencer().generateRandomSequence(); });
         return before;
     },
     [](Instance& i) { i.processor.manager.actionManager.undo(); }},
    {"redo",
     [](Instance& i)
     {
         i.processor.manager.actionManager.undoable([&i] { i.sequencer().generateRandomSequence(); });
         const auto after = i.pattern();
         i.processor.manager.actionManager.undo();
         return after;
     },
     [](Instance& i) { i.processor.manager.actionManager.redo(); }},
};

/** Who holds INSTANT: the editor's button on the message thread, or a learned note on the audio
    thread. */
struct Source
{
    const char* name;
    std::function<void(Instance&, bool down)> set;
};

const Source sources[] = {
    {"the editor's button", [](Instance& i, bool down) { i.sequencer().momentaryRemix(down); }},
    {"a learned note", [](Instance& i, bool down) { EXPECT_TRUE(i.learnedInstant(down)); }},
};
} // namespace

TEST(KRMomentaryRemixThreads, WhatIsLoadedWhileInstantIsHeldStandsAfterTheRelease)
{
    for (const auto& load : loads)
        for (const auto& source : sources)
        {
            SCOPED_TRACE(juce::String(load.name) + ", held by " + source.name);
            Instance i;
            i.sequencer().generateRandomSequence();
            const auto loaded = load.prepare(i);
            const auto before = i.pattern();
            ASSERT_NE(before, loaded);

            source.set(i, true);
            ASSERT_NE(i.pattern(), before) << "remixed on the press";

            load.load(i);
            ASSERT_EQ(i.pattern(), loaded);
            EXPECT_FALSE(i.sequencer().instantHeld) << "the load ended the hold";

            source.set(i, false);
            EXPECT_EQ(i.pattern(), loaded) << "the release keeps what was loaded";

            // A new hold saves the loaded pattern and gives it back.
            source.set(i, true);
            EXPECT_NE(i.pattern(), loaded);
            source.set(i, false);
            EXPECT_EQ(i.pattern(), loaded);
        }
}

TEST(KRMomentaryRemixThreads, OfALoadAndALearnedReleaseThatWaitedForTheLockTheLoadStands)
{
    struct Case
    {
        const char* name;
        bool restoreFirst;
    };

    // Either order leaves the state: a release that waited from before it is handed on first and
    // then overwritten; one that waits from after it finds no hold left to end.
    for (const auto& c : {Case{"the release waits, then a host thread restores the state", false},
                          Case{"a host thread restores the state, then the release waits", true}})
    {
        SCOPED_TRACE(c.name);
        Instance i;
        i.sequencer().generateRandomSequence();
        const auto loaded = loads[2].prepare(i); // a host state
        ASSERT_TRUE(i.learnedInstant(true));
        ASSERT_NE(i.pattern(), loaded);

        const auto restore = [&i] { std::thread([&i] { i.restoreSavedState(); }).join(); };

        if (c.restoreFirst)
            restore();

        {
            // The audio thread finds the lock taken: the release waits with its stamp.
            KRLockHolder holder(i.sequencer().mutex);
            EXPECT_TRUE(i.learnedInstant(false));
        }

        if (!c.restoreFirst)
            restore();

        // Whatever still waited has reached the engine now.
        EXPECT_TRUE(i.audio->block());
        EXPECT_EQ(i.pattern(), loaded);
        EXPECT_FALSE(i.sequencer().instantHeld);
    }
}

TEST(KRMomentaryRemixThreads, RedoAfterAnUndoDuringAHeldInstantBringsBackThePatternBeforeTheHold)
{
    struct History
    {
        const char* name;
        std::function<void(Instance&)> undo, redo;
    };

    const History histories[] = {
        {"the editor's undo and redo", [](Instance& i) { i.processor.manager.actionManager.undo(); },
         [](Instance& i) { i.processor.manager.actionManager.redo(); }},
        {"learned undo and redo", [](Instance& i) { EXPECT_TRUE(i.learnedPress(undoNote)); },
         [](Instance& i) { EXPECT_TRUE(i.learnedPress(redoNote)); }},
    };

    for (const auto& source : sources)
        for (const auto& history : histories)
            for (const auto releaseBeforeRedo : {true, false})
            {
                SCOPED_TRACE(juce::String("held by ") + source.name + ", " + history.name +
                             (releaseBeforeRedo ? ", released before the redo" : ", redo while held"));
                Instance i;
                i.sequencer().generateRandomSequence();
                const auto before = i.pattern();

                // Dice: the pattern that stands when INSTANT is pressed.
                i.processor.manager.actionManager.undoable([&i] { i.sequencer().generateRandomSequence(); });
                const auto diced = i.pattern();
                ASSERT_NE(diced, before);

                source.set(i, true);
                const auto remix = i.pattern();
                ASSERT_NE(remix, diced) << "remixed on the press";

                history.undo(i);
                EXPECT_EQ(i.pattern(), before);

                if (releaseBeforeRedo)
                    source.set(i, false);

                history.redo(i);
                EXPECT_EQ(i.pattern(), diced) << "what stood before the hold, not the remix";

                if (!releaseBeforeRedo)
                    source.set(i, false);

                EXPECT_EQ(i.pattern(), diced) << "the release changes nothing";

                // The way back and forth again keeps to the same two patterns.
                history.undo(i);
                EXPECT_EQ(i.pattern(), before);
                history.redo(i);
                EXPECT_EQ(i.pattern(), diced);
            }
}
