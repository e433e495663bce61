#pragma once

#include <JuceHeader.h>

#include <initializer_list>
#include <vector>

/** Synthetic mouse events handed straight to a component's handlers, as JUCE would deliver them
    to that component: positions in its own coordinates, the button held in the modifiers. */
namespace KRMouse
{
inline juce::MouseEvent event(juce::Component& c, juce::Point<float> position,
                              juce::Point<float> downPosition, juce::ModifierKeys mods, int clicks = 1,
                              bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &c, &c, now, downPosition, now, clicks, dragged);
}

inline const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};

/** One press-drag-release gesture: a press at the first point, a drag to each further point and
    a release at the last one. */
inline void gesture(juce::Component& c, const std::vector<juce::Point<float>>& points,
                    juce::ModifierKeys button = left)
{
    if (points.empty())
        return;

    const auto down = points.front();
    c.mouseDown(event(c, down, down, button));
    for (size_t i = 1; i < points.size(); ++i)
        c.mouseDrag(event(c, points[i], down, button, 1, true));
    c.mouseUp(event(c, points.back(), down, button, 1, points.size() > 1));
}

/** A press and release at one point. */
inline void click(juce::Component& c, juce::Point<float> at, juce::ModifierKeys button = left)
{
    gesture(c, {at}, button);
}

/** Two clicks at one point followed by the double click, in JUCE's order. */
inline void doubleClick(juce::Component& c, juce::Point<float> at)
{
    click(c, at);
    click(c, at);
    c.mouseDoubleClick(event(c, at, at, left, 2));
}
} // namespace KRMouse
