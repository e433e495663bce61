#pragma once

#include <JuceHeader.h>

#include "engine/KRSequencer.h"
#include "ui/panels/KRDensitySlider.h"
#include "ui/panels/KRDensitySliderLAF.h"
#include "ui/panels/KRSequencerSliderLAF.h"

#include <array>
#include <memory>

class KRManager;

/** The step grid of one sequence: a row of up to 64 columns, each a bar showing the step's
    level, sub-pulses and lock over a density cell.

    The grid keeps no copy of the pattern: it reads the engine's steps, calls the engine's step
    setters and redraws from the engine's notifications. Mouse gestures in the bar area draw the
    pattern: in gate mode a gesture switches every step it crosses off when it started on an
    audible step and on otherwise, in flow mode it sets free levels, and in lock-edit mode it
    toggles the lock of each column it enters; only the left button draws. Each gesture that
    changes a step, like each such gesture on a density cell, is one undoable action; one that
    changes nothing (a locked step, a level it already has) leaves the history and its redo steps
    alone. The step being played is polled from the engine every 16 ms and painted over its bar.

    The owner gives the grid its bounds; the grid lays out the first numOfSteps columns and
    follows the engine's step count, range, step length and flow mode by itself.
*/
class KRSlidersSequencer : public juce::Component, private KRSequencer::Listener, public juce::Timer
{
public:
    /** A grid of the left sequence (isLeft) or of the right one. */
    KRSlidersSequencer(bool isLeft, KRManager& manager);
    ~KRSlidersSequencer() override;

    /** Shows density 1 on every step bar; the density cells keep their values. The owner calls it
        when the engine reports a density reset. */
    void resetDensity();

    /** The step painted as playing, or -1. */
    int getPlayingStep() const noexcept { return playingStep; }

    /** The step bar and density cell of a column, for the owner's layout checks and tests. */
    juce::Slider& getStepSlider(int step) const { return *stepSliders[(size_t)step]; }
    KRDensitySlider& getDensitySlider(int step) const { return *densitySliders[(size_t)step]; }

    /** The column under a horizontal position in the grid's coordinates, clamped to the steps. */
    int stepAt(float x) const;

    //==============================================================================
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    /** Polls the engine's playing step and repaints the old and the new playing column. */
    void timerCallback() override;

    /** Gate mode (steps on or off) rather than flow mode (free levels); follows the engine's
        flow mode, and the owner may also write it. */
    bool gateMode = true;

private:
    //==============================================================================
    void sequencesWereUpdated() override;
    void lockForStepChanged(bool isLeft, juce::uint8 step) override;
    void numOfStepsChanged(juce::uint8) override;
    void sequenceRangeChanged(juce::Range<juce::uint8>) override;
    void quantizationChanged(KRNoteLength, bool isTriplet) override;
    void flowModeChanged(bool) override;
    void sequenceStepChanged(bool isLeft, juce::uint8 step) override;

    KRSteps side() const;

    /** Shows one step's level, lock and density in its column. */
    void showStep(juce::uint8 step, const KRStep& s);
    void editAt(juce::Point<float> position);

    /** Whether an edit of a step changes what the engine holds: the step of this side, or of the
        other one while the sides are linked, is unlocked and `differs` from the edit. */
    bool changesStep(juce::uint8 step, const std::function<bool(const KRStep&)>& differs) const;
    /** Opens the current gesture's undo step before its first change; once per gesture. */
    void openStep();
    void repaintColumn(int step);

    //==============================================================================
    KRSequencerSliderLAF sequencerSliderLAF;
    KRDensitySliderLAF densitySliderLAF;
    std::array<std::unique_ptr<juce::Slider>, 64> stepSliders;
    std::array<std::unique_ptr<KRDensitySlider>, 64> densitySliders;
    int playingStep = -1;
    const bool isLeft;
    KRManager& manager;
    KRSequencer& sequencer;
    juce::uint8 lastEditedStep = 255; // last step handled by the current gesture; 255 = none yet
    bool eraseGesture = true;         // gate mode: the current gesture switches steps off
    bool stepOpen = false;            // the current gesture has opened its undo step
    bool pressHandled = false;        // the current press is the left button's

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSlidersSequencer)
};
