#pragma once

#include "ui/panels/KRControlButtonLAF.h"
#include "ui/toolkit/KRDrawableButton.h"

/** The icon-and-text button of the control panel and the MIDI-output and settings pages: its
    icon in the left half, its name in bold to the right, on a pill that darkens while the button
    is on.

    It toggles on click until told otherwise. Right-button presses are always left to the
    MIDI-learn menu (KRDrawableButton's rule with ignoreRightClick kept set); onMouseDown and
    onMouseUp run after every other press and release, the release also outside the button. The
    icon keeps its aspect ratio inside the left half and moves left as the global text size grows,
    so a longer name still fits beside it. [message thread]
*/
class KRControlButton : public KRDrawableButton
{
public:
    explicit KRControlButton(const juce::String& name);
    ~KRControlButton() override;

    void paint(juce::Graphics&) override;

    /** Where the icon is fitted: half the width and height, vertically centred, starting at
        (0.01 - 0.175 e) W, e being the text enlargement as a fraction (0 .. 0.2). */
    juce::Rectangle<float> getImageBounds() const override;

    KRControlButtonLAF lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRControlButton)
};
