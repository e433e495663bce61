#pragma once

#include <JuceHeader.h>

#include "core/KRPlayhead.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/panels/KRStepperSliderLAF.h"
#include "ui/toolkit/KRDrawableButton.h"

#include <memory>

class KRManager;

/** The header's transport strip: play/stop on the left, the tempo in beats per minute in the
    middle and "SYNC" on the right, all driving the instance's playhead and following it.

    Synced (a plug-in with sync on): "SYNC" lit, the tempo can be neither dragged nor typed, the
    space bar does nothing. Free: the tempo is dragged in whole beats or typed with decimals (left
    button only), and the space bar plays and stops while the editor has the keyboard focus.
    Either way a right click or a long press on the tempo opens its MIDI-learn menu. "SYNC" works
    only in a plug-in; the standalone program always runs free.

    The undo history holds no tempo, so no tempo gesture is an undo step: one would restore
    nothing and drop the steps redo could bring back. [message thread]
*/
class KRTransportComponent : public juce::Component,
                             public KRPlayhead::Listener,
                             public juce::Slider::Listener,
                             public juce::Button::Listener
{
public:
    /** The tempo slider: a left drag moves in whole beats, a typed value keeps its decimals.
        Other buttons move nothing: the right one is the MIDI-learn menu's. */
    class KRTransportSlider : public KRLeftButtonOnly<juce::Slider>
    {
    public:
        KRTransportSlider() = default;

        double snapValue(double attemptedValue, DragMode dragMode) override;
        /** A typed text that holds no number keeps the tempo as it is. */
        double getValueFromText(const juce::String& text) override;

        /** While the host gives the tempo, no press moves it and it cannot be typed (a value
            being typed is dropped); the slider still takes presses, so that the learn menu finds
            it under the mouse. */
        void setFollowsHost(bool followsHost);

    protected:
        bool takesPress(const juce::MouseEvent& e) const override;

    private:
        bool followingHost = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRTransportSlider)
    };

    /** The "SYNC" button: a small square badge, green while on, with the text in it. */
    class KRSyncButtonLAF : public juce::LookAndFeel_V4
    {
    public:
        KRSyncButtonLAF() = default;

        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override {}

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSyncButtonLAF)
    };

    explicit KRTransportComponent(KRManager& manager);
    ~KRTransportComponent() override;

    //==============================================================================
    /** Applies sync only in a plug-in: the standalone program's flag has no effect on its
        transport, so its tempo stays editable whatever a learned function sets. */
    void syncToHostChanged(bool sync) override;
    void transportChanged(bool playing) override;
    void tempoChanged(double bpm) override;

    void sliderValueChanged(juce::Slider*) override;
    void buttonClicked(juce::Button*) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    KRManager& manager;
    KRSyncButtonLAF syncButtonLAF;
    std::unique_ptr<juce::TextButton> syncButton;
    std::unique_ptr<KRDrawableButton> playButton;
    KRStepperSliderLAF stepperSliderLAF;
    std::unique_ptr<KRTransportSlider> tempoSlider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRTransportComponent)
};
