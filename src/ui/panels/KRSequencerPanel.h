#pragma once

#include "core/KRManager.h"
#include "core/KRPlayhead.h"
#include "engine/KRSequencer.h"
#include "ui/panels/KRDensityControlComponent.h"
#include "ui/panels/KRDensityLimitsPanel.h"
#include "ui/panels/KRDisintegrationComponent.h"
#include "ui/panels/KRFilterComponent.h"
#include "ui/panels/KRFlowModeComponent.h"
#include "ui/panels/KRInfinityComponent.h"
#include "ui/panels/KRMultiButton.h"
#include "ui/panels/KRMultiTextButton.h"
#include "ui/panels/KRSequencerButtonLAF.h"
#include "ui/panels/KRShiftComponent.h"
#include "ui/panels/KRSliderBox.h"
#include "ui/panels/KRSlidersSequencer.h"
#include "ui/toolkit/KRRangeBar.h"

#include <JuceHeader.h>

/** The sequencer page, the editor's large middle area: a strip of sixteen controls along the top
    (flow or gate, mono or stereo, link, rate, play direction, steps, swing, smooth, wet, lock, the
    momentary bypass, density, filter, infinity, disintegration and grow, the latching bypass), the
    range bar below it, one step grid (mono) or two (stereo) below that, and an arrow at each edge
    that rotates the sequence by one step.

    The page keeps no model state: every control shows the engine's value, set silently, so
    opening the page changes nothing, and every user action goes to the engine's setters (not from
    the host). Edits that the history keeps (link, play direction, mono/stereo, lock mode, filter
    power and type, infinity, and each gesture on a box, the range bar or a grid) are one undoable
    step each; radio buttons act only when the click changes the engine. The momentary "Bypass"
    bypasses while it is held down and, let go, gives back the bypass the latching "BYPASS" held.
    Engine notifications, also those raised on other threads, update the controls silently on the
    message thread.

    Each control carries its KRParametersIDs component ID, by which tooltips and the MIDI-learn
    menu find it. [message thread]
*/
class KRSequencerPanel : public juce::Component,
                         public KRSequencer::Listener,
                         public juce::Button::Listener,
                         public juce::Slider::Listener,
                         public KRPlayhead::Listener
{
public:
    /** manager must outlive the page. */
    explicit KRSequencerPanel(KRManager& manager);
    ~KRSequencerPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    void buttonClicked(juce::Button*) override;
    void sliderValueChanged(juce::Slider*) override;
    void transportChanged(bool playing) override;

    //==============================================================================
    // Following the engine.
    void numOfStepsChanged(juce::uint8 steps) override;
    void densityResetChanged() override;
    void densityEnabledChanged(bool on) override;
    void densityCounterChanged(juce::uint8 count) override;
    void sequenceRangeChanged(juce::Range<juce::uint8> range) override;
    void dryWetChanged(double value) override;
    void quantizationChanged(KRNoteLength, bool isTriplet) override;
    void motionChanged(KRMotion motion) override;
    void flowModeChanged(bool on) override;
    void infinityStepsChanged(juce::uint8 steps) override;
    void infinityActiveChanged(bool on) override;
    void stereoSequencerActiveChanged(bool on) override;
    void linkSequencersActiveChanged(bool on) override;
    void lockStepsActiveChanged(bool on) override;
    void bypassChanged(bool on) override;
    void filterFrequencyChanged(float frequency) override;
    void filterResonanceChanged(float resonance) override;
    void filterTypeChanged(KRFilterType type) override;
    void filterActiveChanged(bool on) override;
    void smoothChanged(double value) override;
    void shuffleChanged(double value) override;
    void disintegrationActiveChanged(bool on) override;
    void growActiveChanged(bool on) override;
    void disGrowStepsSizeChanged(juce::uint8 steps) override;
    void disGrowCycleCounterChanged() override;
    void infinityCycleCounterChanged() override;

    //==============================================================================
    KRManager& manager;
    KRSequencer* sequencer;
    std::unique_ptr<KRRangeBar> rangeBar;
    std::unique_ptr<KRSlidersSequencer> leftGrid;
    std::unique_ptr<KRSlidersSequencer> rightGrid;
    std::unique_ptr<KRFlowModeComponent> flowModeComponent;
    KRSequencerButtonLAF buttonLookAndFeel;
    std::unique_ptr<KRMultiTextButton> stereoButtons;
    std::unique_ptr<juce::TextButton> linkButton;
    std::unique_ptr<KRMultiButton> motionButtons;
    std::unique_ptr<KRSliderBox> rateBox;
    std::unique_ptr<KRSliderBox> stepsBox;
    std::unique_ptr<KRSliderBox> swingBox;
    std::unique_ptr<KRSliderBox> smoothBox;
    std::unique_ptr<KRSliderBox> wetBox;
    std::unique_ptr<KRMultiButton> lockButtons;
    std::unique_ptr<KRMultiButton> tempBypassButton;
    std::unique_ptr<KRDensityControlComponent> densityComponent;
    std::unique_ptr<KRFilterComponent> filterComponent;
    std::unique_ptr<KRInfinityComponent> infinityComponent;
    std::unique_ptr<KRDisintegrationComponent> disintegrationComponent;
    std::unique_ptr<juce::TextButton> bypassButton;
    std::unique_ptr<KRDensityLimitsPanel> densityLimitsPanel;
    std::unique_ptr<KRShiftComponent> shiftLeftButton;
    std::unique_ptr<KRShiftComponent> shiftRightButton;

private:
    // Construction, in the order the children are stacked.
    void addFlowMode();
    void addStereoButtons();
    void addLinkButton();
    void addMotionButtons();
    void addTempBypass();
    void addFilter();
    void addInfinity();
    void addBypassButton();
    void addDensityLimits();
    void addBoxes();
    void addLockButtons();
    void addDensity();
    void addDisintegration();
    void addGridsBarAndArrows();

    /** A box of the strip: undoable, named, with its ID, tooltip and range, on the strip's grey. */
    std::unique_ptr<KRSliderBox> makeBox(const juce::String& id, const juce::String& name, double minimum,
                                         double maximum, double interval);
    /** The "LINK L-R" and "BYPASS" look: green text on dark grey while on. */
    void styleToggle(juce::TextButton& button, const juce::String& id, const juce::String& text);

    /** Recomputes a cycle slider's countdown (-1: not counting) from the engine. */
    void updateInfinityCounter(bool playing);
    void updateDisGrowCounter(bool playing);

    /** The momentary "Bypass" entered or left its held state. */
    void tempBypassStateChanged();
    bool tempBypassHeld = false;
    bool bypassLatchedBeforeHold = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSequencerPanel)
};
