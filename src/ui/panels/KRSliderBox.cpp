/*
 * Builds the box's slider with its default 2 to 64 range and text colours, gives it the box's
 * look, and hooks the manager's undo history only for an undoable box.
 */
#include "ui/panels/KRSliderBox.h"

#include "core/KRColours.h"
#include "core/KRManager.h"

KRSliderBox::KRSliderBox(KRManager* manager, bool undoable) : slider(std::make_unique<KRSliderBoxSlider>())
{
    // A press does not jump the value to the mouse; dragging moves it from where it is.
    slider->setSliderSnapsToMousePosition(false);
    slider->setRange(2.0, 64.0, 1.0);
    slider->setColour(juce::Slider::textBoxTextColourId, KRColours::greenControl);
    slider->setColour(juce::Slider::textBoxBackgroundColourId, KRColours::whiteInactiveText);
    slider->setLookAndFeel(&lookAndFeel);
    addAndMakeVisible(*slider);

    if (undoable && manager != nullptr)
        slider->undoHistory = &manager->actionManager;
}

// The slider goes before the look it uses (declaration order).
KRSliderBox::~KRSliderBox() = default;

void KRSliderBox::resized()
{
    slider->setBounds(getLocalBounds());
}
