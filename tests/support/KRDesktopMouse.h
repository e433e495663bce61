#pragma once

#include <JuceHeader.h>

#include "KRX11.h"

/** Drives a component with the mouse through a real window, the way JUCE delivers the operating
    system's events: hit testing, mouse listeners (a bar slider's value label forwards its events
    to the slider), double-click detection and the desktop's global mouse listeners all take part.
    Needs a display (the tests run under xvfb-run).

    The component is put on the desktop for the helper's lifetime. Positions are in its own
    coordinates. Every press comes a second after the previous event, so presses never merge
    into double clicks.
*/
class KRDesktopMouse
{
public:
    explicit KRDesktopMouse(juce::Component& c) : component(c)
    {
        KRX11::prepareForWindows();
        component.addToDesktop(0);
        component.setVisible(true);
        KRX11::keepFocusFromOtherProcesses(component);
        KRX11::keepPointerFromOtherProcesses(component);
        // The pointer events sent before the window stopped listening (its entering as it came
        // up) are handled now, before any press of the test.
        KRX11::dispatchPendingEvents(component);
    }

    ~KRDesktopMouse()
    {
        if (held.isAnyMouseButtonDown())
            release();
        component.removeFromDesktop();
    }

    /** Moves to p and presses the given buttons there. */
    void press(juce::Point<float> p, juce::ModifierKeys buttons)
    {
        time += 1000;
        send(p, {});
        held = buttons;
        send(p, held);
    }

    /** Moves to p with no button held, as the pointer passes over the component. */
    void moveTo(juce::Point<float> p)
    {
        held = {};
        send(p, held);
    }

    /** Moves to p with the buttons still held. */
    void dragTo(juce::Point<float> p) { send(p, held); }

    void release()
    {
        held = {};
        send(position, held);
    }

    void click(juce::Point<float> p, juce::ModifierKeys buttons)
    {
        press(p, buttons);
        release();
    }

    /** Two left clicks in quick succession at p, which JUCE takes as a double click. */
    void doubleClick(juce::Point<float> p)
    {
        click(p, juce::ModifierKeys::leftButtonModifier);
        held = juce::ModifierKeys::leftButtonModifier;
        send(p, held);
        release();
    }

    /** A press at `from`, a drag in `steps` equal moves to `to`, and the release there. */
    void drag(juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys buttons, int steps = 4)
    {
        press(from, buttons);
        for (int i = 1; i <= steps; ++i)
            dragTo(from + (to - from) * ((float)i / (float)steps));
        release();
    }

    /** One wheel notch at p, upwards for a positive amount. */
    void wheel(juce::Point<float> p, float amount)
    {
        send(p, {});
        juce::MouseWheelDetails details{};
        details.deltaY = amount;
        time += 1000;
        peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p, time, details);
    }

private:
    juce::ComponentPeer& peer() const
    {
        auto* p = component.getPeer();
        jassert(p != nullptr);
        return *p;
    }

    void send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        position = p;
        time += 10;
        peer().handleMouseEvent(
            juce::MouseInputSource::InputSourceType::mouse, p,
            juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags(mods.getRawFlags()),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& component;
    juce::ModifierKeys held;
    juce::Point<float> position;
    juce::int64 time = juce::Time::currentTimeMillis();
};
