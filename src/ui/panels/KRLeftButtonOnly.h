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

    A slider's value label forwards its mouse events to the slider, so the label follows the same
    rule. [message thread]
*/
template <class Base> class KRLeftButtonOnly : public Base
{
public:
    using Base::Base;

    void mouseDown(const juce::MouseEvent& e) override
    {
        pressHandled = isLeftButtonAlone(e.mods);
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

private:
    bool pressHandled = false;
};
