/*
 * Builds and lays out the settings page's centred column and keeps the MIDI channel box in step
 * with the mappings manager. The constructor builds the device section only in the standalone
 * program, then the rest of the children, then shows the stored channel and registers with the
 * MIDI and mappings managers. The channel box writes the channel only on a user selection, while
 * midiInputChannelChanged only shows it. resized fills the column from the top, taking every
 * height from the space still free, pins the font selector to the bottom and gives the mappings
 * list what remains.
 */
#include "ui/panels/KRSettingsPanel.h"

#include "core/KRColours.h"
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"

KRSettingsPanel::KRSettingsPanel(KRManager& managerToUse)
    : manager(managerToUse), midiManager(&managerToUse.midiManager),
      mappings(*managerToUse.midiMappingsManager)
{
    comboLookAndFeel.textIndentPercent = 5.0f;

    if (juce::JUCEApplicationBase::isStandaloneApp())
        buildDeviceSection();

    auto& images = KRImages::images();
    resetAllButton = std::make_unique<KRControlButton>("Reset All");
    resetAllButton->setImages(images.resetdef.get(), nullptr, images.reset_on.get(), nullptr,
                              images.reset_on.get(), nullptr, nullptr, nullptr);
    resetAllButton->setClickingTogglesState(false);
    resetAllButton->setComponentID(KRParametersIDs::resetMidiMaps);
    resetAllButton->setTooltip(KRToolTips::forID(KRParametersIDs::resetMidiMaps));
    resetAllButton->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    resetAllButton->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(*resetAllButton);
    resetAllButton->setButtonText("Reset All");
    // The list is not touched here; it changes through the mappings manager's notifications.
    resetAllButton->onClick = [this] { mappings.resetMappingsList(); };

    addLabel(mapChannelLabel, "MIDI Map Channel");
    addLabel(mappingsLabel, "MIDI Mappings");

    mappingsList = std::make_unique<KRMidiMappingsList>(&mappings);
    addAndMakeVisible(*mappingsList);

    mapChannelBox = std::make_unique<KRLeftButtonOnly<juce::ComboBox>>(juce::String());
    mapChannelBox->setLookAndFeel(&comboLookAndFeel);
    // Item IDs start at 1, so item index k has ID k + 1; midiInputChannelChanged relies on this
    // when it selects channel + 1 (channel 0 selects ID 1).
    mapChannelBox->addItemList(KRGlobal::midiChannelOtionsStrings, 1);
    addAndMakeVisible(*mapChannelBox);
    mapChannelBox->addListener(this);

    fontSizeSelector = std::make_unique<KRFontSizeSelector>();
    addAndMakeVisible(*fontSizeSelector);

    addLabel(fontSizeLabel, "Font Size");

    // Shown silently before the listeners are added, since the callbacks use mapChannelBox and
    // every other child, which all exist by now.
    midiInputChannelChanged(mappings.midiInputChannel);
    midiManager->listeners.add(this);
    mappings.listeners.add(this);
}

KRSettingsPanel::~KRSettingsPanel()
{
    midiManager->listeners.remove(this);
    mappings.listeners.remove(this);

    if (deviceManager != nullptr)
        deviceManager->removeChangeListener(this);

    // The audio and MIDI output boxes exist only in the standalone program, so each is checked for
    // null before its look-and-feel is reset and the box no longer refers to comboLookAndFeel.
    for (auto* box : {audioDeviceBox.get(), midiOutputBox.get(), mapChannelBox.get()})
        if (box != nullptr)
            box->setLookAndFeel(nullptr);
}

void KRSettingsPanel::addLabel(std::unique_ptr<juce::Label>& label, const juce::String& text)
{
    label = std::make_unique<juce::Label>();
    label->setText(text, juce::dontSendNotification);
    label->setInterceptsMouseClicks(false, false);
    label->setColour(juce::Label::textColourId, KRColours::whiteInactiveText);
    label->setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(*label);
}

//==============================================================================
void KRSettingsPanel::comboBoxChanged(juce::ComboBox* box)
{
    // The device boxes get the first look; deviceBoxChanged returns true when the box was one of
    // them.
    if (deviceBoxChanged(box))
        return;

    if (box != mapChannelBox.get())
        return;

    // Nothing selected: a stored channel the box does not list stays as it is.
    const auto index = box->getSelectedItemIndex();
    // The item index is passed as the channel: with the numbering above, index 0 is channel 0 and
    // index 5 is channel 5.
    if (index >= 0)
        mappings.setMidiInputChannel(index);
}

void KRSettingsPanel::midiInputChannelChanged(int channel)
{
    mapChannelBox->setSelectedId(channel + 1, juce::dontSendNotification);
}

//==============================================================================
void KRSettingsPanel::paint(juce::Graphics& g)
{
    // The corner is rounded to whole pixels, e.g. height 800 gives 6.
    const auto corner = (float)juce::roundToInt(0.0075f * (float)getHeight());
    g.setColour(KRColours::darkSequencerBackground);
    g.fillRoundedRectangle(mappingsList->getBounds().toFloat(), corner);

    // The inputs list gets the same dark backing as the mappings list, but only when the device
    // section exists.
    if (midiInputsList != nullptr && juce::JUCEApplicationBase::isStandaloneApp())
        g.fillRoundedRectangle(midiInputsList->getBounds().toFloat(), corner);
}

void KRSettingsPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto r = [](float x) { return juce::roundToInt(x); };

    // The column, and the space still free in it: y is the next row's top, free its height.
    const auto x0 = r(0.285701f * w);
    const auto columnWidth = juce::jmax(0, getWidth() - 2 * x0);
    auto free = juce::jmax(0, getHeight());
    free -= juce::jmin(free, r(0.0819f * h));
    auto y = juce::jmin(free, r(0.07f * h));
    free -= y;

    const auto font = KRFonts::fonts().bold(0.014f * h, 0.1f);
    const auto gap = r(0.018f * h);

    // Captions stand left of the column, centred on their widget's height.
    const auto captionWidth = r(0.2f * w);
    const auto captionX = x0 - r(0.0198f * w) - captionWidth;
    const auto captionHeight = r(0.03f * h);
    const auto captionBeside = [&](juce::Label& label, juce::Rectangle<int> widget)
    {
        label.setBounds(captionX, widget.getY() - captionHeight / 2 + widget.getHeight() / 2, captionWidth,
                        captionHeight);
        label.setFont(font);
    };

    // Each height and each gap is capped by free, so free never goes negative: in a very small
    // window the later rows get height 0 instead of overlapping.
    const auto row = [&](juce::Component& widget, float share, juce::Label& caption)
    {
        const auto height = juce::jmin(free, r(share * h));
        widget.setBounds(x0, y, columnWidth, height);
        captionBeside(caption, widget.getBounds());
        y += height;
        free -= height;
        const auto step = juce::jmin(free, gap);
        y += step;
        free -= step;
    };

    if (audioDeviceBox != nullptr && juce::JUCEApplicationBase::isStandaloneApp())
    {
        row(*audioDeviceBox, 0.04f, *audioDeviceLabel);
        row(*midiOutputBox, 0.04f, *midiOutputLabel);
        row(*midiInputsList, 0.1645f, *midiInputLabel);
        midiInputsList->setRowHeight(juce::jmax(1, r(0.035f * h)));
    }

    row(*mapChannelBox, 0.04f, *mapChannelLabel);

    // The selector takes its height off the bottom: with the example above and no device rows, the
    // channel row ends at 128 and the gap after it at 146, leaving free 772; the selector is 31
    // high at y 146 + 741 = 887, so its bottom meets 918.
    const auto selectorHeight = juce::jmin(free, r(0.031f * h));
    free -= selectorHeight;
    fontSizeSelector->setBounds(x0, y + free, columnWidth, selectorHeight);
    captionBeside(*fontSizeLabel, fontSizeSelector->getBounds());
    free -= juce::jmin(free, gap);

    // The list fills what remains between the current y and the gap above the selector.
    mappingsList->setBounds(x0, y, columnWidth, free);
    mappingsList->listBox->setRowHeight(juce::jmax(1, r(0.04f * h)));

    // This caption sits near the list's top rather than at its middle, and the Reset All button
    // lines up with it.
    mappingsLabel->setBounds(captionX, y - captionHeight / 2 + r(0.03f * h), captionWidth, captionHeight);
    mappingsLabel->setFont(font);

    resetAllButton->setBounds(mappingsList->getRight() + r(0.018f * w), mappingsLabel->getY(),
                              juce::jmax(0, r(0.084f * w)), captionHeight);
}
