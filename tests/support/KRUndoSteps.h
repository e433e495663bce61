#pragma once

#include "core/KRActionManager.h"
#include "core/KRManager.h"
#include "engine/KRSequencer.h"

/** Counts the undo steps that edits leave, by walking undo back.

    mark() puts an action of its own into the history (dry/wet 0.3, a value nothing else sets);
    after the edits, stepsBackToMark() undoes until that action is undone too and returns how
    many steps came before it. */
class KRUndoSteps
{
public:
    explicit KRUndoSteps(KRManager& m) : history(m.actionManager), sequencer(*m.sequencer) {}

    void mark()
    {
        history.startAction();
        sequencer.setDryWet(markValue, false);
        history.endAction();
    }

    int stepsBackToMark()
    {
        int steps = 0;
        while (sequencer.dryWet == markValue && steps <= KRActionManager::numSnapshots)
        {
            history.undo();
            ++steps;
        }
        return steps - 1;
    }

    /** Whether the mark's own action is still in force (not undone). */
    bool markInForce() const { return sequencer.dryWet == markValue; }

private:
    static constexpr double markValue = 0.3;

    KRActionManager& history;
    KRSequencer& sequencer;
};
