#pragma once

#include <JuceHeader.h>

#include "KRMessageLoop.h"
#include "KRWait.h"
#include "KRX11.h"

#include <vector>

/** Helpers for tests that drive components with the mouse and look at what they draw. */
namespace KRUiTest
{
inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};

/** A mouse event from the main mouse source at a position in the component, carrying the given
    buttons, as JUCE delivers it to the component's mouse handlers. */
inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            mods,
            juce::MouseInputSource::defaultPressure,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            &c,
            &c,
            now,
            position,
            now,
            1,
            false};
}

/** One press-drag-release gesture handed to the component's handlers: a press at the first
    point, a drag to each further point and a release at the last one. */
inline void gesture(juce::Component& c, const std::vector<juce::Point<float>>& points,
                    juce::ModifierKeys button = leftButton)
{
    if (points.empty())
        return;

    c.mouseDown(mouseAt(c, points.front(), button));
    for (size_t i = 1; i < points.size(); ++i)
        c.mouseDrag(mouseAt(c, points[i], button));
    c.mouseUp(mouseAt(c, points.back(), button));
}

/** A press and release at one point. */
inline void click(juce::Component& c, juce::Point<float> at, juce::ModifierKeys button = leftButton)
{
    gesture(c, {at}, button);
}

/** Two clicks at one point, then the double click, which JUCE sends after the second release. */
inline void doubleClick(juce::Component& c, juce::Point<float> at)
{
    click(c, at);
    click(c, at);
    c.mouseDoubleClick(mouseAt(c, at, leftButton));
}

/** The component drawn with its children into a transparent ARGB image of its own size. */
inline juce::Image render(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}

/** A drawing routine's output in a transparent ARGB image of the given size. */
template <typename Paint> juce::Image draw(int width, int height, Paint&& paint)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    paint(g);
    return image;
}

/** How many pixels have exactly this opaque colour (antialiased edges do not count). */
inline int countPixels(const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += data.getPixelColour(x, y) == colour ? 1 : 0;

    return count;
}

/** Puts a component on the desktop as a window of its own and shows it for the life of the
    object, as a host shows an editor; popups and key presses need a showing window. */
class OnDesktop
{
public:
    explicit OnDesktop(juce::Component& c) : component(&c)
    {
        KRX11::prepareForWindows();
        c.addToDesktop(0);
        c.setVisible(true);
        KRX11::keepFocusFromOtherProcesses(c);
        KRX11::dispatchPendingEvents(c);
    }

    ~OnDesktop()
    {
        if (component != nullptr)
            component->removeFromDesktop();
    }

private:
    juce::Component::SafePointer<juce::Component> component;

    JUCE_DECLARE_NON_COPYABLE(OnDesktop)
};

/** Makes a look the process-wide default for the life of the object, as the standalone program
    does, so that JUCE's own windows (the file chooser, for one) are drawn with it. */
class ScopedDefaultLook
{
public:
    explicit ScopedDefaultLook(juce::LookAndFeel& look) { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~ScopedDefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    JUCE_DECLARE_NON_COPYABLE(ScopedDefaultLook)
};

/** How many pixels differ between two images of one size; every pixel of the larger image when
    the sizes differ. */
inline int differingPixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return juce::jmax(a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());

    int count = 0;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += da.getPixelColour(x, y) != db.getPixelColour(x, y) ? 1 : 0;

    return count;
}

/** Whether every pixel is fully transparent. */
inline bool isBlank(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour(x, y).getAlpha() != 0)
                return false;

    return true;
}
} // namespace KRUiTest
