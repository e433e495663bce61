#include "ui/panels/KRCycleSlider.h"

#include "core/KRColours.h"
#include "ui/panels/KRInfinitySliderLAF.h"

namespace KRCycleSlider
{
std::unique_ptr<KRGestureSlider> make(KRInfinitySliderLAF& look, juce::Colour textColour,
                                      const juce::String& componentID)
{
    auto slider = std::make_unique<KRGestureSlider>();
    slider->setSliderSnapsToMousePosition(false);
    slider->setRange(1.0, 64.0, 1.0);
    // Silent: the owner sets the engine's value; a pending change here would write 1 into it.
    slider->setValue(1.0, juce::dontSendNotification);
    slider->setColour(juce::Slider::textBoxTextColourId, textColour);
    slider->setColour(juce::Slider::textBoxBackgroundColourId, KRColours::whiteInactiveText);
    slider->setComponentID(componentID);
    slider->setLookAndFeel(&look);
    return slider;
}
} // namespace KRCycleSlider
