/*
 * Builds the two density-limit boxes, keeps MIN no higher than MAX and writes the pair into the
 * sequencer's limits. The constructor seeds both boxes silently from the engine's current limits,
 * then wires their value changes to limitChanged and registers as a sequencer listener.
 * densityLimitsChanged mirrors engine changes back without firing those callbacks. The destructor
 * unregisters before releasing the boxes, so no engine callback reaches a box that is gone.
 */
#include "ui/panels/KRDensityLimitsPanel.h"

#include "core/KRColours.h"

KRDensityLimitsPanel::KRDensityLimitsPanel(KRSequencer* s)
    : sequencer(s), minBox(std::make_unique<KRSliderBox>(nullptr, false)),
      maxBox(std::make_unique<KRSliderBox>(nullptr, false))
{
    const auto limits = sequencer->densityLimits;

    // Both boxes get the same setup; only the name and the starting value depend on which box this
    // is.
    for (auto* box : {minBox.get(), maxBox.get()})
    {
        const bool isMin = box == minBox.get();
        auto& slider = *box->slider;

        slider.setSliderSnapsToMousePosition(false);
        slider.showDensityLimit = true;
        box->lookAndFeel.compact = true;
        box->lookAndFeel.nameFontFactor = 0.15f;
        box->lookAndFeel.valueFontFactor = 0.9f;
        // A step of 1 keeps every value whole, so the int casts in limitChanged lose nothing.
        slider.setRange(1.0, 4.0, 1.0);
        slider.setName(isMin ? "MIN" : "MAX");
        // Silent: a pending change would write the limits back before anyone moved a box.
        slider.setValue(isMin ? limits.getStart() : limits.getEnd(), juce::dontSendNotification);
        slider.setColour(juce::Slider::textBoxTextColourId, KRColours::densityText);
        slider.setColour(juce::Slider::textBoxBackgroundColourId, KRColours::whiteInactiveText);
        slider.setColour(juce::Slider::backgroundColourId, KRColours::mainLightGrayDarker);
        slider.setTextBoxIsEditable(false);
    }

    addAndMakeVisible(*minBox);
    addAndMakeVisible(*maxBox);

    // Each callback reads both boxes in limitChanged, so it is attached only once both boxes
    // exist.
    minBox->slider->onValueChange = [this] { limitChanged(*minBox->slider); };
    maxBox->slider->onValueChange = [this] { limitChanged(*maxBox->slider); };

    sequencer->listeners.add(this);
}

KRDensityLimitsPanel::~KRDensityLimitsPanel()
{
    sequencer->listeners.remove(this);
    maxBox.reset();
    minBox.reset();
}

void KRDensityLimitsPanel::limitChanged(juce::Slider& moved)
{
    const auto lo = minBox->slider->getValue();
    const auto hi = maxBox->slider->getValue();

    // Example: MIN dragged to 3 while MAX is 2. MIN is set back to 2, and the engine is not
    // written until the asynchronous rerun sees 2 <= 2.
    if (lo > hi)
    {
        // The notification to come runs this again with both at the same value.
        moved.setValue(&moved == minBox->slider.get() ? hi : lo, juce::sendNotificationAsync);
        return;
    }

    sequencer->setDensityLimits(juce::Range<juce::uint8>((juce::uint8)(int)lo, (juce::uint8)(int)hi), false);
}

void KRDensityLimitsPanel::densityLimitsChanged(juce::Range<juce::uint8> limits)
{
    // Silent, so that mirroring the engine does not run limitChanged and write the same limits
    // back.
    minBox->slider->setValue(limits.getStart(), juce::dontSendNotification);
    maxBox->slider->setValue(limits.getEnd(), juce::dontSendNotification);
}

void KRDensityLimitsPanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto h = bounds.getHeight();

    g.setColour(KRColours::mainLightGrayDarker);
    // The corner radius is a tenth of the height and the outline a fortieth, so the frame scales
    // with the panel.
    g.fillRoundedRectangle(bounds, 0.1f * h);
    g.setColour(KRColours::background);
    g.drawRoundedRectangle(bounds, 0.1f * h, 0.025f * h);
}

void KRDensityLimitsPanel::paintOverChildren(juce::Graphics& g)
{
    const auto h = (float)getHeight();

    // This holds for any positive height; at zero height no divider is drawn.
    if (0.15f * h < 0.85f * h)
    {
        g.setColour(KRColours::background);
        // The divider is 1 px wide at the integer middle and runs from 15% to 85% of the height, a
        // length of 0.7 x h.
        g.fillRect((float)(getWidth() / 2), 0.15f * h, 1.0f, h - 0.3f * h);
    }
}

void KRDensityLimitsPanel::resized()
{
    // Example for a panel 100 wide and 40 high: m = 4, iw = 92, ih = 32, half = 46, so MIN sits at
    // x 4 and MAX at x 50. jmax keeps sizes at zero when the panel is smaller than its margins.
    const auto m = juce::roundToInt(0.1f * (float)getHeight());
    const auto iw = juce::jmax(0, getWidth() - 2 * m);
    const auto ih = juce::jmax(0, getHeight() - 2 * m);
    const auto half = iw / 2;

    minBox->setBounds(m, m, half, ih);
    // MAX takes iw - half so an odd inner width loses no pixel: an inner width of 93 splits into
    // 46 and 47.
    maxBox->setBounds(m + half, m, iw - half, ih);
}
