#pragma once

#include <JuceHeader.h>

#include <functional>

/** The editor's icon button: a fitted image with a pointing-hand cursor.

    Right-button presses are left to the MIDI-learn menu unless ignoreRightClick is cleared; such
    a press neither presses, toggles nor clicks the button and is marked in the component property
    KRGlobal::rightClickIgnoredProps for the looks. The two hooks come on top of onClick. A click
    leaves the keyboard focus where it was. [message thread]
*/
class KRDrawableButton : public juce::DrawableButton
{
public:
    KRDrawableButton();
    ~KRDrawableButton() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    /** A square of side h - 2p centred across the width, p being the padding: shifted by the
        offsets, in percent of the width and height. */
    juce::Rectangle<float> getImageBounds() const override;

    /** Padding around the image in percent of the button height. */
    int imagePaddingPercent = 36;
    /** Horizontal shift of the image in percent of the button width. */
    int imageOffsetXPercent = 0;
    /** Vertical shift of the image in percent of the button height. */
    int imageOffsetYPercent = 0;

    /** Called after every press the button handles. */
    std::function<void()> onMouseDown;
    /** Called after every release the button handles, also outside the button. */
    std::function<void()> onMouseUp;

    /** When set, right-button presses and releases are not handled. */
    bool ignoreRightClick = true;

    /** For a momentary button whose action something else has ended while it is held: the press
        under way draws as let go until its release, however the mouse moves meanwhile. The
        release is still reported (onMouseUp) but clicks nothing. Does nothing while no press is
        under way. */
    void showPressEnded();

    /** @internal Keeps a press shown as ended from drawing as down again. */
    void buttonStateChanged() override;

private:
    bool pressUnderWay = false;
    bool pressShownEnded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDrawableButton)
};
