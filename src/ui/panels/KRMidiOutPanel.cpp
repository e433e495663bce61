#include "ui/panels/KRMidiOutPanel.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"
#include "ui/toolkit/KRTypedNumber.h"

namespace
{
/** The output's range: a slider shows its value within 0 .. 127 in whole steps. */
std::unique_ptr<juce::Slider> makeRangeSlider(int value, std::function<void(int)> write)
{
    auto slider = std::make_unique<KRLeftButtonOnly<juce::Slider>>(juce::Slider::LinearBarVertical,
                                                                   juce::Slider::TextBoxLeft);
    slider->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider->setRange(0.0, 127.0, 1.0);
    slider->setValue(value, juce::dontSendNotification);

    // A typed value is the number the text starts with, to the nearest whole step; a text that
    // holds no number keeps the value.
    auto* s = slider.get();
    slider->valueFromTextFunction = [s](const juce::String& text)
    { return KRTypedNumber::read(text).value_or(s->getValue()); };

    slider->onValueChange = [s, write = std::move(write)] { write((int)s->getValue()); };
    return slider;
}

std::unique_ptr<juce::ComboBox> makeBox()
{
    return std::make_unique<KRLeftButtonOnly<juce::ComboBox>>(juce::String());
}
} // namespace

KRMidiOutPanel::KRMidiOutPanel(KRManager& managerToUse) : manager(managerToUse), midiOut(managerToUse.midiOut)
{
    midiOut.listeners.add(this);

    // On/off switches.
    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
    {
        auto& button = rows[(size_t)i].activeButton;
        button = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();
        button->setClickingTogglesState(true);
        button->setToggleState(midiOut.outputs[(size_t)i].active.load(), juce::dontSendNotification);
        button->setColour(juce::DrawableButton::backgroundColourId, juce::Colour(0x00000000));
        button->setColour(juce::DrawableButton::backgroundOnColourId, KRColours::greenLow);
        button->setColour(juce::DrawableButton::textColourId, KRColours::whiteInactiveText);
        button->setColour(juce::DrawableButton::textColourOnId, KRColours::greenText);
        button->setLookAndFeel(&switchLookAndFeel);
        button->addListener(this);
        addAndMakeVisible(*button);
    }

    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
    {
        auto& row = rows[(size_t)i];
        const auto& output = midiOut.outputs[(size_t)i];

        // Channel box: "OMNI" (all 16 channels) is ID 1, channel n is ID n + 1.
        row.channelBox = makeBox();
        row.channelBox->addItem("OMNI", 1);
        for (int n = 1; n <= 16; ++n)
            row.channelBox->addItem(juce::String(n), n + 1);

        // Shown silently: sending the value back later could overwrite what a host thread loads
        // meanwhile.
        row.channelBox->setSelectedId(output.channel + 1, juce::dontSendNotification);

        // Controller box: "CCn" is ID n, so a stored 0 selects nothing.
        row.ccBox = makeBox();
        for (int n = 1; n <= 127; ++n)
            row.ccBox->addItem("CC" + juce::String(n), n);
        row.ccBox->setSelectedId(output.cc, juce::dontSendNotification);
    }

    for (auto* box : boxes())
    {
        box->setColour(juce::ComboBox::backgroundColourId, KRColours::mainLightGray);
        box->setColour(juce::ComboBox::textColourId, KRColours::whiteText);
        box->setLookAndFeel(&comboLookAndFeel);
        addAndMakeVisible(*box);
    }

    // Range sliders.
    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
    {
        auto& row = rows[(size_t)i];
        const auto& output = midiOut.outputs[(size_t)i];
        row.minSlider = makeRangeSlider(output.minRange, [this, i](int v) { midiOut.setMinRange(i, v); });
        row.maxSlider = makeRangeSlider(output.maxRange, [this, i](int v) { midiOut.setMaxRange(i, v); });

        // The look tells the two halves of a range apart by this name.
        row.minSlider->setName("Min");

        for (auto* slider : {row.minSlider.get(), row.maxSlider.get()})
        {
            slider->setLookAndFeel(&rangeSliderLookAndFeel);
            addAndMakeVisible(*slider);
        }
    }

    auto& images = KRImages::images();
    for (auto& row : rows)
        setControlButtonProps(row.resetButton, images.resetdef.get(), images.reset_on.get(), "RESET");

    const auto place = [this](std::unique_ptr<juce::Label>& label, const juce::String& text,
                              juce::Justification justification)
    {
        label = std::make_unique<juce::Label>();
        label->setJustificationType(justification);
        label->setText(text, juce::dontSendNotification);
        addAndMakeVisible(*label);
    };

    for (auto& row : rows)
    {
        place(row.channelLabel, "MIDI CHANNEL OUT", juce::Justification::centredLeft);
        place(row.rangeLabel, "CC RANGE", juce::Justification::centredRight);
    }

    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
    {
        auto& label = rows[(size_t)i].numberLabel;
        place(label, juce::String(i + 1), juce::Justification::centredLeft);
        label->setColour(juce::Label::textColourId, KRColours::greenText);
    }

    // The range stays adjustable while an output is off; only its boxes follow the switch.
    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
    {
        const bool on = midiOut.outputs[(size_t)i].active;
        rows[(size_t)i].channelBox->setEnabled(on);
        rows[(size_t)i].ccBox->setEnabled(on);
    }

    for (auto* box : boxes())
        box->addListener(this);
}

KRMidiOutPanel::~KRMidiOutPanel()
{
    midiOut.listeners.remove(this);
    // The widgets are declared after their looks, so they go first.
}

std::array<juce::ComboBox*, 2 * KRMidiOut::numOutputs> KRMidiOutPanel::boxes() const
{
    return {rows[0].channelBox.get(), rows[1].channelBox.get(), rows[0].ccBox.get(), rows[1].ccBox.get()};
}

void KRMidiOutPanel::setControlButtonProps(std::unique_ptr<KRControlButton>& button,
                                           const juce::Drawable* normalImage, const juce::Drawable* downImage,
                                           const juce::String& name)
{
    button = std::make_unique<KRControlButton>(name);
    button->setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    button->setColour(juce::DrawableButton::textColourOnId, KRColours::whiteActiveText);
    button->setName(name);
    button->setImages(normalImage, nullptr, downImage, nullptr, downImage, nullptr, nullptr, nullptr);
    button->setToggleable(false);
    button->setClickingTogglesState(false);
    button->addListener(this);
    addAndMakeVisible(*button);
}

//==============================================================================
void KRMidiOutPanel::comboBoxChanged(juce::ComboBox* box)
{
    // A box showing no item (a value it does not list) has nothing to write.
    const auto id = box->getSelectedId();
    if (id == 0)
        return;

    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
    {
        if (box == rows[(size_t)i].channelBox.get())
            midiOut.setChannel(i, (juce::uint8)(id - 1));
        else if (box == rows[(size_t)i].ccBox.get())
            midiOut.setCC(i, (juce::uint8)id);
    }
}

void KRMidiOutPanel::buttonClicked(juce::Button* button)
{
    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
    {
        auto& row = rows[(size_t)i];

        if (button == row.resetButton.get())
            midiOut.resetRange(i);
        else if (button == row.activeButton.get())
            midiOut.setActive(i, row.activeButton->getToggleState());
    }
}

//==============================================================================
void KRMidiOutPanel::outputActiveChanged(int output, bool on)
{
    auto& row = rows[(size_t)output];
    row.activeButton->setToggleState(on, juce::dontSendNotification);
    const bool shownOn = row.activeButton->getToggleState();
    row.channelBox->setEnabled(shownOn);
    row.ccBox->setEnabled(shownOn);
    row.rangeLabel->setColour(juce::Label::textColourId,
                              shownOn ? KRColours::whiteText : KRColours::whiteInactiveText);
}

void KRMidiOutPanel::outputChannelChanged(int output, juce::uint8 channel)
{
    rows[(size_t)output].channelBox->setSelectedId(channel + 1, juce::dontSendNotification);
}

void KRMidiOutPanel::outputCCChanged(int output, juce::uint8 cc)
{
    rows[(size_t)output].ccBox->setSelectedId(cc, juce::dontSendNotification);
}

void KRMidiOutPanel::outputMinRangeChanged(int output, int value)
{
    rows[(size_t)output].minSlider->setValue(value, juce::dontSendNotification);
}

void KRMidiOutPanel::outputMaxRangeChanged(int output, int value)
{
    rows[(size_t)output].maxSlider->setValue(value, juce::dontSendNotification);
}

//==============================================================================
void KRMidiOutPanel::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::darkerSequencerBackground);
}

void KRMidiOutPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto r = [](float x) { return juce::roundToInt(x); };

    const auto top = juce::jmin(getHeight(), r(0.365f * h));
    const auto side = r(0.17f * w);
    const juce::Rectangle<int> area(side, top, juce::jmax(0, getWidth() - 2 * side), getHeight() - top);
    const auto rowHeight = juce::jmin(area.getHeight(), r(0.055f * h));
    const auto rowOffset = r(0.24f * h);

    // Each row's controls left to right, with the share of the width each takes; null is a gap.
    const auto columns = [](const Row& row)
    {
        return std::array<juce::Component*, 12>{row.channelLabel.get(),
                                                row.numberLabel.get(),
                                                row.activeButton.get(),
                                                nullptr,
                                                row.ccBox.get(),
                                                row.rangeLabel.get(),
                                                row.minSlider.get(),
                                                row.maxSlider.get(),
                                                nullptr,
                                                row.channelBox.get(),
                                                nullptr,
                                                row.resetButton.get()};
    };
    const float shares[] = {0.11f,  0.027f, 0.06f,  0.02f, 0.06f,  0.078f,
                            0.052f, 0.052f, 0.033f, 0.07f, 0.013f, 0.08f};

    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
    {
        const auto components = columns(rows[(size_t)i]);
        auto x = area.getX();
        auto free = area.getWidth();

        for (size_t c = 0; c < components.size(); ++c)
        {
            const auto width = juce::jmin(free, r(shares[c] * w));
            if (components[c] != nullptr)
                components[c]->setBounds(x, area.getY() + i * rowOffset, width, rowHeight);
            x += width;
            free -= width;
        }
    }

    // The captions' side margins scale with the page, JUCE's 5 px at the default size: a fixed
    // 5 px left the number column no room at the smallest editor, where "2" showed as dots.
    const auto font = KRFonts::fonts().bold((float)r(0.025f * h), 0.1f);
    const auto margin = r(0.0049f * w);
    for (const auto& row : rows)
        for (auto* label : {row.channelLabel.get(), row.numberLabel.get(), row.rangeLabel.get()})
        {
            // The font and its column are rounded apart, so at some small sizes the enlarged text
            // misses its room by a pixel or two even squeezed as far as JUCE goes: there the font
            // is made just small enough, rather than the caption cut to dots.
            const auto room = (float)juce::jmax(0, label->getWidth() - 2 * margin);
            label->setFont(KRFonts::fittedToWidth(
                font, label->getText(), room / juce::Font::getDefaultMinimumHorizontalScaleFactor()));
            label->setBorderSize({1, margin, 1, margin});
        }
}
