#pragma once

#include <JuceHeader.h>

#include "core/KRGlobal.h"

/** A JUCE button or slider that reacts to the left mouse button only.

    Any other press (above all the right button, the MIDI-learn menu's gesture) is not passed on
    to Base: it neither presses, toggles nor clicks a button, neither moves a slider nor opens an
    undo step, and the drags and the release of that press are dropped too. Every press records in
    the component property KRGlobal::rightClickIgnoredProps whether it was left alone, so a look
    can keep such a press unlit. The desktop's mouse listeners (the MIDI-learn menu) still see
    every event.

        std::unique_ptr<juce::TextButton> button = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();

    A bar slider's value label forwards its mouse events to the slider, so the slider follows this
    rule also for presses on the label; the label's own handlers (which open it for typing) follow
    it only when the label is one of these too (KRSliderValueLabel). [message thread]
*/
template <class Base> class KRLeftButtonOnly : public Base
{
public:
    using Base::Base;

    void mouseDown(const juce::MouseEvent& e) override
    {
        pressHandled = takesPress(e);
        this->getProperties().set(KRGlobal::rightClickIgnoredProps, !pressHandled);

        if (pressHandled)
            Base::mouseDown(e);
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (pressHandled)
            Base::mouseDrag(e);
    }

    void mouseUp(const juce::MouseEvent& e) override
    {
        // Base may delete this component (a click handler), so nothing is touched afterwards.
        if (std::exchange(pressHandled, false))
            Base::mouseUp(e);
    }

    void mouseDoubleClick(const juce::MouseEvent& e) override
    {
        if (isLeftButtonAlone(e.mods))
            Base::mouseDoubleClick(e);
    }

    /** Whether these buttons make a press this component handles: the left one, no other. */
    static bool isLeftButtonAlone(const juce::ModifierKeys& mods)
    {
        return mods.isLeftButtonDown() && !mods.isRightButtonDown() && !mods.isMiddleButtonDown();
    }

protected:
    /** Whether this press goes to Base: by default a press of the left button alone. */
    virtual bool takesPress(const juce::MouseEvent& e) const { return isLeftButtonAlone(e.mods); }

    /** Leaves the rest of the press now under way (its drags and release) to nobody. */
    void dropPress() noexcept { pressHandled = false; }

private:
    bool pressHandled = false;
};
