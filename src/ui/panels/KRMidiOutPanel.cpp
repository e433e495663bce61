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
    for (auto* slot : {&activeButton1, &activeButton2})
    {
        auto& button = *slot;
        button = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();
        button->setClickingTogglesState(true);
        button->setToggleState(slot == &activeButton1 ? midiOut.outActive1.load() : midiOut.outActive2.load(),
                               juce::dontSendNotification);
        button->setColour(juce::DrawableButton::backgroundColourId, juce::Colour(0x00000000));
        button->setColour(juce::DrawableButton::backgroundOnColourId, KRColours::greenLow);
        button->setColour(juce::DrawableButton::textColourId, KRColours::whiteInactiveText);
        button->setColour(juce::DrawableButton::textColourOnId, KRColours::greenText);
        button->setLookAndFeel(&switchLookAndFeel);
        button->addListener(this);
        addAndMakeVisible(*button);
    }

    // Channel boxes: "OMNI" (all 16 channels) is ID 1, channel n is ID n + 1.
    channelBox1 = makeBox();
    channelBox2 = makeBox();
    channelBox1->addItem("OMNI", 1);
    channelBox2->addItem("OMNI", 1);
    for (int i = 1; i <= 16; ++i)
    {
        channelBox1->addItem(juce::String(i), i + 1);
        channelBox2->addItem(juce::String(i), i + 1);
    }
    // Shown silently: sending the value back later could overwrite what a host thread loads
    // meanwhile.
    channelBox1->setSelectedId(midiOut.midiChannelOut1 + 1, juce::dontSendNotification);
    channelBox2->setSelectedId(midiOut.midiChannelOut2 + 1, juce::dontSendNotification);

    // Controller boxes: "CCn" is ID n, so a stored 0 selects nothing.
    ccBox1 = makeBox();
    ccBox2 = makeBox();
    for (int i = 1; i <= 127; ++i)
    {
        ccBox1->addItem("CC" + juce::String(i), i);
        ccBox2->addItem("CC" + juce::String(i), i);
    }
    ccBox1->setSelectedId(midiOut.ccOut1, juce::dontSendNotification);
    ccBox2->setSelectedId(midiOut.ccOut2, juce::dontSendNotification);

    for (auto* box : {channelBox1.get(), channelBox2.get(), ccBox1.get(), ccBox2.get()})
    {
        box->setColour(juce::ComboBox::backgroundColourId, KRColours::mainLightGray);
        box->setColour(juce::ComboBox::textColourId, KRColours::whiteText);
        box->setLookAndFeel(&comboLookAndFeel);
    }
    for (auto* box : {channelBox1.get(), channelBox2.get(), ccBox1.get(), ccBox2.get()})
        addAndMakeVisible(*box);

    // Range sliders.
    minSlider1 = makeRangeSlider(midiOut.minRange1, [this](int v) { midiOut.setMinRange1(v); });
    maxSlider1 = makeRangeSlider(midiOut.maxRange1, [this](int v) { midiOut.setMaxRange1(v); });
    minSlider2 = makeRangeSlider(midiOut.minRange2, [this](int v) { midiOut.setMinRange2(v); });
    maxSlider2 = makeRangeSlider(midiOut.maxRange2, [this](int v) { midiOut.setMaxRange2(v); });
    for (auto* slider : {minSlider1.get(), maxSlider1.get(), minSlider2.get(), maxSlider2.get()})
    {
        // The look tells the two halves of a range apart by this name.
        if (slider == minSlider1.get() || slider == minSlider2.get())
            slider->setName("Min");

        slider->setLookAndFeel(&rangeSliderLookAndFeel);
        addAndMakeVisible(*slider);
    }

    auto& images = KRImages::images();
    setControlButtonProps(resetButton1, images.resetdef.get(), images.reset_on.get(), "RESET");
    setControlButtonProps(resetButton2, images.resetdef.get(), images.reset_on.get(), "RESET");

    for (auto* label :
         {&channelLabel1, &channelLabel2, &numberLabel1, &numberLabel2, &rangeLabel1, &rangeLabel2})
        *label = std::make_unique<juce::Label>();

    const auto place = [this](juce::Label& label, const juce::String& text, juce::Justification justification)
    {
        label.setJustificationType(justification);
        label.setText(text, juce::dontSendNotification);
        addAndMakeVisible(label);
    };
    place(*channelLabel1, "MIDI CHANNEL OUT", juce::Justification::centredLeft);
    place(*rangeLabel1, "CC RANGE", juce::Justification::centredRight);
    place(*channelLabel2, "MIDI CHANNEL OUT", juce::Justification::centredLeft);
    place(*rangeLabel2, "CC RANGE", juce::Justification::centredRight);
    place(*numberLabel1, "1", juce::Justification::centredLeft);
    place(*numberLabel2, "2", juce::Justification::centredLeft);
    numberLabel1->setColour(juce::Label::textColourId, KRColours::greenText);
    numberLabel2->setColour(juce::Label::textColourId, KRColours::greenText);

    // The range stays adjustable while an output is off; only its boxes follow the switch.
    channelBox1->setEnabled(midiOut.outActive1);
    ccBox1->setEnabled(midiOut.outActive1);
    channelBox2->setEnabled(midiOut.outActive2);
    ccBox2->setEnabled(midiOut.outActive2);

    for (auto* box : {channelBox1.get(), channelBox2.get(), ccBox1.get(), ccBox2.get()})
        box->addListener(this);
}

KRMidiOutPanel::~KRMidiOutPanel()
{
    midiOut.listeners.remove(this);
    // The widgets are declared after their looks, so they go first.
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

    if (box == channelBox1.get())
        midiOut.setMidiChannelOut1((juce::uint8)(id - 1));
    else if (box == channelBox2.get())
        midiOut.setMidiChannelOut2((juce::uint8)(id - 1));
    else if (box == ccBox1.get())
        midiOut.setCCOut1((juce::uint8)id);
    else if (box == ccBox2.get())
        midiOut.setCCOut2((juce::uint8)id);
}

void KRMidiOutPanel::buttonClicked(juce::Button* button)
{
    if (button == resetButton1.get())
        midiOut.setResetRange1();
    else if (button == resetButton2.get())
        midiOut.setResetRange2();
    else if (button == activeButton1.get())
        midiOut.setOutActive1(activeButton1->getToggleState());
    else if (button == activeButton2.get())
        midiOut.setOutActive2(activeButton2->getToggleState());
}

//==============================================================================
void KRMidiOutPanel::outputSwitched(juce::TextButton& button, juce::ComboBox& channelBox,
                                    juce::ComboBox& ccBox, juce::Label& rangeLabel, bool on)
{
    button.setToggleState(on, juce::dontSendNotification);
    const bool shownOn = button.getToggleState();
    channelBox.setEnabled(shownOn);
    ccBox.setEnabled(shownOn);
    rangeLabel.setColour(juce::Label::textColourId,
                         shownOn ? KRColours::whiteText : KRColours::whiteInactiveText);
}

void KRMidiOutPanel::activeSeq1Changed(bool on)
{
    outputSwitched(*activeButton1, *channelBox1, *ccBox1, *rangeLabel1, on);
}

void KRMidiOutPanel::activeSeq2Changed(bool on)
{
    outputSwitched(*activeButton2, *channelBox2, *ccBox2, *rangeLabel2, on);
}

void KRMidiOutPanel::midiChannelOut1Changed(juce::uint8 channel)
{
    channelBox1->setSelectedId(channel + 1, juce::dontSendNotification);
}

void KRMidiOutPanel::midiChannelOut2Changed(juce::uint8 channel)
{
    channelBox2->setSelectedId(channel + 1, juce::dontSendNotification);
}

void KRMidiOutPanel::ccOut1Changed(juce::uint8 cc)
{
    ccBox1->setSelectedId(cc, juce::dontSendNotification);
}

void KRMidiOutPanel::ccOut2Changed(juce::uint8 cc)
{
    ccBox2->setSelectedId(cc, juce::dontSendNotification);
}

void KRMidiOutPanel::midiOut1MinRangeChanged(int value)
{
    minSlider1->setValue(value, juce::dontSendNotification);
}

void KRMidiOutPanel::midiOut1MaxRangeChanged(int value)
{
    maxSlider1->setValue(value, juce::dontSendNotification);
}

void KRMidiOutPanel::midiOut2MinRangeChanged(int value)
{
    minSlider2->setValue(value, juce::dontSendNotification);
}

void KRMidiOutPanel::midiOut2MaxRangeChanged(int value)
{
    maxSlider2->setValue(value, juce::dontSendNotification);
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
    const juce::Rectangle<int> rows(side, top, juce::jmax(0, getWidth() - 2 * side), getHeight() - top);
    const auto rowHeight = juce::jmin(rows.getHeight(), r(0.055f * h));
    const auto rowOffset = r(0.24f * h);

    struct Piece
    {
        juce::Component* first;
        juce::Component* second;
        float share;
    };
    const Piece pieces[] = {{channelLabel1.get(), channelLabel2.get(), 0.11f},
                            {numberLabel1.get(), numberLabel2.get(), 0.027f},
                            {activeButton1.get(), activeButton2.get(), 0.06f},
                            {nullptr, nullptr, 0.02f},
                            {ccBox1.get(), ccBox2.get(), 0.06f},
                            {rangeLabel1.get(), rangeLabel2.get(), 0.078f},
                            {minSlider1.get(), minSlider2.get(), 0.052f},
                            {maxSlider1.get(), maxSlider2.get(), 0.052f},
                            {nullptr, nullptr, 0.033f},
                            {channelBox1.get(), channelBox2.get(), 0.07f},
                            {nullptr, nullptr, 0.013f},
                            {resetButton1.get(), resetButton2.get(), 0.08f}};

    auto x = rows.getX();
    auto free = rows.getWidth();
    for (const auto& piece : pieces)
    {
        const auto width = juce::jmin(free, r(piece.share * w));
        if (piece.first != nullptr)
        {
            const juce::Rectangle<int> bounds(x, rows.getY(), width, rowHeight);
            piece.first->setBounds(bounds);
            piece.second->setBounds(bounds.translated(0, rowOffset));
        }
        x += width;
        free -= width;
    }

    // The captions' side margins scale with the page, JUCE's 5 px at the default size: a fixed
    // 5 px left the number column no room at the smallest editor, where "2" showed as dots.
    const auto font = KRFonts::fonts().bold((float)r(0.025f * h), 0.1f);
    const auto margin = r(0.0049f * w);
    for (auto* label : {channelLabel1.get(), channelLabel2.get(), numberLabel1.get(), numberLabel2.get(),
                        rangeLabel1.get(), rangeLabel2.get()})
    {
        // The font and its column are rounded apart, so at some small sizes the enlarged text
        // misses its room by a pixel or two even squeezed as far as JUCE goes: there the font
        // is made just small enough, rather than the caption cut to dots.
        const auto room = (float)juce::jmax(0, label->getWidth() - 2 * margin);
        label->setFont(KRFonts::fittedToWidth(font, label->getText(),
                                              room / juce::Font::getDefaultMinimumHorizontalScaleFactor()));
        label->setBorderSize({1, margin, 1, margin});
    }
}
