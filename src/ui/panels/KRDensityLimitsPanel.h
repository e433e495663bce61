#pragma once

#include <JuceHeader.h>

#include "engine/KRSequencer.h"
#include "ui/panels/KRSliderBox.h"

#include <memory>

/** The density limits, shown over the page by "Sets": a dark rounded panel holding the "MIN" and
    "MAX" boxes (1 to 4, shown as 0, H, 2, 3) side by side with a thin divider.

    It writes the limits into the engine itself, without notification and without undo, and only
    ever with MIN <= MAX: a box moved past the other is set back to the other's value (after the
    message loop has run). It follows the engine's notified changes silently. [message thread]
*/
class KRDensityLimitsPanel : public juce::Component, public KRSequencer::Listener
{
public:
    /** The sequencer must outlive the panel. */
    explicit KRDensityLimitsPanel(KRSequencer* sequencer);
    ~KRDensityLimitsPanel() override;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    void densityLimitsChanged(juce::Range<juce::uint8> limits) override;

    KRSequencer* sequencer;
    std::unique_ptr<KRSliderBox> minBox;
    std::unique_ptr<KRSliderBox> maxBox;

private:
    /** Either box moved: holds the moved one at the other's value, or writes both to the engine. */
    void limitChanged(juce::Slider& moved);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDensityLimitsPanel)
};
