#pragma once

#include "support/KRDesktopMouse.h"
#include "support/KRTestInstance.h"
#include "support/KRUiTestHelpers.h"
#include "support/KRUndoSteps.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include <JuceHeader.h>

/** Helpers the sequencer-page widget tests share. */
namespace KRPanelTest
{
/** Sets the global text enlargement for the life of the object. */
struct ScopedTextSize
{
    explicit ScopedTextSize(int extra) : before(settings().extraFontHeight)
    {
        settings().extraFontHeight = extra;
    }
    ~ScopedTextSize() { settings().extraFontHeight = before; }
    static KRGlobalSettingsManager& settings() { return KRGlobalSettingsManager::getInstance(); }
    const int before;
};

/** Types a text into a label's editor and commits it, as Return would. */
inline void typeInto(juce::Label& label, const juce::String& text)
{
    label.showEditor();
    if (auto* editor = label.getCurrentTextEditor())
        editor->setText(text, false);
    label.hideEditor(false);
}

/** The image's drawn area in its button's coordinates. */
inline juce::Rectangle<float> drawnArea(const juce::Drawable& image)
{
    return image.getDrawableBounds().transformedBy(image.getTransform());
}

/** Whether the pixel is covered (edge antialiasing may leave a square corner a shade short). */
inline bool isSolid(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha() >= 250;
}

/** Whether `inner` fits `outer` as juce::RectanglePlacement::centred places it: same centre,
    inside, and touching it on at least one axis. */
inline bool fitsCentred(juce::Rectangle<float> inner, juce::Rectangle<float> outer, float tolerance = 0.01f)
{
    const auto near = [tolerance](float a, float b) { return std::abs(a - b) <= tolerance; };
    return inner.getCentre().getDistanceFrom(outer.getCentre()) <= tolerance &&
           inner.getWidth() <= outer.getWidth() + tolerance &&
           inner.getHeight() <= outer.getHeight() + tolerance &&
           (near(inner.getWidth(), outer.getWidth()) || near(inner.getHeight(), outer.getHeight()));
}
} // namespace KRPanelTest
