#pragma once

#include <JuceHeader.h>

#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"

#include <array>

class KRProcessor;
class KRManager;

/** The undo and redo history of one instance: a ring of 40 snapshots of the sequencer's main
    settings, both sequences and the quick-preset slot states.

    An undoable edit opens an action (which snapshots the state before the change) and closes it
    afterwards. Undo and redo bring a snapshot back through KRSequencer::changeSettings, in one
    short hold of the sequencer's mutex, so listeners, the editor and the host parameters follow as
    after any edit. A learned undo or redo runs on the audio thread, which holds the mutex already
    (got by trying, KRManager::ChangeLocks).

    While INSTANT is held, a snapshot takes the pattern the hold keeps aside, the one its release
    brings back: the remix heard meanwhile is never part of the history.
*/
class KRActionManager
{
public:
    static constexpr int numSnapshots = 40;

    struct Snapshot
    {
        std::array<KRStep, 64> stepsLeft{};
        std::array<KRStep, 64> stepsRight{};
        juce::uint8 numOfSteps = 16;
        juce::uint8 sequenceStart = 0;
        juce::uint8 sequenceEnd = 15;
        double dryWet = 1.0;
        double complexity = 0.55;
        double shuffle = 0.0;
        double smooth = 0.5;
        float filterFrequency = 20001.0f;
        float filterResonance = 1.0f;
        juce::uint8 filterType = 0;
        bool filterActive = false;
        juce::uint8 quantization = 7;
        juce::uint8 infinitySteps = 1;
        bool infinityActive = false;
        juce::uint8 motion = 0;
        bool stereoSequencerActive = true;
        bool linkSequencersActive = false;
        bool lockStepsActive = false;
        std::array<KRQuickPresetState, 16> quickPresetsState{};
        bool valid = false;
    };

    explicit KRActionManager(KRProcessor* processor);

    void startAction();
    void saveState();
    void endAction();

    /** Runs an edit as one undoable action: open, edit, close. Inside an action that is already
        open the edit simply joins it (and closes it). */
    template <class Edit> void undoable(Edit&& edit)
    {
        startAction();
        edit();
        endAction();
    }

    void undo();
    void redo();
    void restoreState(int slot);

private:
    /** What guards the ring: the sequencer's mutex, which also guards what a snapshot copies. */
    const juce::CriticalSection& lock() const;

    void capture();
    void closeAction();

    KRProcessor* processor;
    KRManager* manager;
    std::array<Snapshot, numSnapshots> snapshots{};
    juce::int8 headIndex = 0;
    juce::int8 redoCount = 0;
    bool actionOpen = false;

    JUCE_DECLARE_NON_COPYABLE(KRActionManager)
};
