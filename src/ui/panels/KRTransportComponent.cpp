/*
 * Builds the header's transport strip and keeps it in step with the playhead in both directions.
 * User actions call the playhead's setters through buttonClicked and sliderValueChanged. The
 * playhead's listener callbacks set the controls back with dontSendNotification, so a change does
 * not loop back. The constructor reads the playhead's state before registering as its listener,
 * and the destructor unregisters before the controls are destroyed. syncToHostChanged switches the
 * controls between synced and free behaviour and also runs once at construction.
 */
#include "ui/panels/KRTransportComponent.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"
#include "ui/toolkit/KRTypedNumber.h"

namespace
{
bool isPlugin()
{
    // Anything other than the standalone app counts as a plug-in, and only a plug-in enables sync.
    return !juce::JUCEApplicationBase::isStandaloneApp();
}

// Space with no modifiers; it is the play button's shortcut only while free.
const juce::KeyPress spaceBar{juce::KeyPress::spaceKey, juce::ModifierKeys(), 0};
} // namespace

//==============================================================================
double KRTransportComponent::KRTransportSlider::snapValue(double attemptedValue, DragMode dragMode)
{
    // Only drags round to whole beats: a drag reaching 120.4 lands on 120, while a typed 120.4
    // arrives with notDragging and keeps its decimals.
    return dragMode == notDragging ? attemptedValue : std::round(attemptedValue);
}

double KRTransportComponent::KRTransportSlider::getValueFromText(const juce::String& text)
{
    // JUCE reads such a text as 0, which the range turns into 1 BPM.
    if (!KRTypedNumber::read(text))
        return getValue();

    return KRLeftButtonOnly<juce::Slider>::getValueFromText(text);
}

void KRTransportComponent::KRTransportSlider::setFollowsHost(bool followsHost)
{
    followingHost = followsHost;

    // Hiding with discard set drops any value half typed, so it cannot be applied once the host
    // drives the tempo.
    if (followingHost)
        hideTextBox(true);

    setTextBoxIsEditable(!followingHost);
    setMouseCursor(followingHost ? juce::MouseCursor::NormalCursor : juce::MouseCursor::UpDownResizeCursor);
}

bool KRTransportComponent::KRTransportSlider::takesPress(const juce::MouseEvent& e) const
{
    // While following the host, no press is taken; otherwise the left-button rule of the base
    // decides.
    return !followingHost && KRLeftButtonOnly<juce::Slider>::takesPress(e);
}

void KRTransportComponent::KRSyncButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                                 const juce::Colour&, bool, bool)
{
    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();
    // The badge is a square whose side is the height less 31% top and bottom: a 40-pixel-high
    // button gives 40 - 24.8 = 15.2, placed 7.5% of the width in from the left.
    const auto side = juce::jmax(0.0f, h - 2.0f * 0.31f * h);
    const juce::Rectangle<float> badge(0.075f * juce::jmax(w, 0.0f), 0.31f * h, side, side);

    g.setColour(button.getToggleState() ? KRColours::sequencerSlider : KRColours::mainLightGrayDarker);
    g.fillRoundedRectangle(badge, 0.16f * side);

    g.setColour(KRColours::whiteActiveText);
    // The text is 30% of the side high and is shrunk further if needed to fit the badge's width.
    g.setFont(KRFonts::fittedToWidth(KRFonts::fonts().bold(0.3f * side, 0.1f), button.getButtonText(), side));
    g.drawText(button.getButtonText(), badge, juce::Justification::centred, false);
}

//==============================================================================
KRTransportComponent::KRTransportComponent(KRManager& managerToUse) : manager(managerToUse)
{
    setOpaque(true);
    setComponentID("KRTransportComponent");

    const auto plugin = isPlugin();
    auto& playhead = manager.playhead;

    syncButton = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();
    syncButton->setComponentID(KRParametersIDs::transportSync);
    syncButton->setTooltip(KRToolTips::forID(KRParametersIDs::transportSync));
    syncButton->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    syncButton->setButtonText("SYNC");
    syncButton->setClickingTogglesState(true);
    // In the standalone the sync button neither takes clicks nor is enabled, and it starts off.
    syncButton->setInterceptsMouseClicks(plugin, true);
    syncButton->setToggleState(plugin && playhead.syncToHost, juce::dontSendNotification);
    syncButton->addListener(this);
    syncButton->setLookAndFeel(&syncButtonLAF);
    addAndMakeVisible(*syncButton);
    syncButton->setEnabled(plugin);

    tempoSlider = std::make_unique<KRTransportSlider>();
    tempoSlider->setComponentID(KRParametersIDs::transportTempo);
    tempoSlider->setTooltip(KRToolTips::forID(KRParametersIDs::transportTempo));
    tempoSlider->setSliderStyle(juce::Slider::LinearBarVertical);
    tempoSlider->setSliderSnapsToMousePosition(false);
    // The high sensitivity slows dragging across the 1 to 999 range, and snapValue still rounds
    // each drag to whole beats.
    tempoSlider->setMouseDragSensitivity(3000);
    // The 0.01 interval lets a typed tempo keep two decimals.
    tempoSlider->setRange(1.0, 999.0, 0.01);
    tempoSlider->setValue(playhead.bpm, juce::dontSendNotification);
    tempoSlider->setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    // The value box passes its mouse events on to the slider, the wheel too: the slider itself
    // must ignore the wheel for the box's to do nothing.
    tempoSlider->setScrollWheelEnabled(false);
    // Synced too: the learn menu finds the tempo only under the mouse. Its value box covers it
    // and passes the presses on to it.
    tempoSlider->setInterceptsMouseClicks(true, false);
    // The tempo's value box gets a font 19% of its height and a typing band inset 30% top and
    // bottom.
    stepperSliderLAF.fontHeightPercent = 19.0f;
    stepperSliderLAF.editorInsetPercent = 30.0f;
    tempoSlider->setLookAndFeel(&stepperSliderLAF);
    tempoSlider->addListener(this);
    addAndMakeVisible(*tempoSlider);

    playButton = std::make_unique<KRDrawableButton>();
    playButton->setComponentID(KRParametersIDs::transportPlay);
    playButton->setTooltip(KRToolTips::forID(KRParametersIDs::transportPlay));
    playButton->setClickingTogglesState(true);
    playButton->addListener(this);
    playButton->imagePaddingPercent = 31;
    auto& images = KRImages::images();
    playButton->setImages(images.playSYNC4286312BE07D.get(), nullptr, nullptr, nullptr,
                          images.nounstop4286312BE07D.get());
    playButton->setToggleState(playhead.isPlaying, juce::dontSendNotification);
    addAndMakeVisible(*playButton);

    // Sets the synced or free state on all three controls before listening, so the strip matches
    // the playhead from the start.
    syncToHostChanged(plugin && playhead.syncToHost);
    playhead.listeners.add(this);
}

KRTransportComponent::~KRTransportComponent()
{
    // Unregisters first, so no playhead callback reaches controls that are being destroyed.
    manager.playhead.listeners.remove(this);

    // Resetting the controls here destroys each one before either look-and-feel member it uses.
    tempoSlider.reset();
    playButton.reset();
    syncButton.reset();
}

//==============================================================================
void KRTransportComponent::syncToHostChanged(bool sync)
{
    // A sync request in the standalone is treated as free.
    const auto synced = sync && isPlugin();
    syncButton->setToggleState(synced, juce::dontSendNotification);

    tempoSlider->setFollowsHost(synced);

    if (synced)
    {
        // While synced, the space bar is not the play button's shortcut.
        playButton->clearShortcuts();
    }
    else
    {
        // A button asserts on a shortcut it holds already.
        if (!playButton->isRegisteredForShortcut(spaceBar))
            playButton->addShortcut(spaceBar);
    }
}

void KRTransportComponent::transportChanged(bool playing)
{
    playButton->setToggleState(playing, juce::dontSendNotification);
}

void KRTransportComponent::tempoChanged(double bpm)
{
    tempoSlider->setValue(bpm, juce::dontSendNotification);
}

void KRTransportComponent::sliderValueChanged(juce::Slider* slider)
{
    // The new tempo goes to the playhead; tempoChanged may then set it back on the slider without
    // notification.
    if (slider == tempoSlider.get())
        manager.playhead.setTempo(tempoSlider->getValue(), true);
}

void KRTransportComponent::buttonClicked(juce::Button* button)
{
    if (button == syncButton.get())
        manager.playhead.setSyncToHost(syncButton->getToggleState(), true);
    else if (button == playButton.get())
        manager.playhead.setPlaying(playButton->getToggleState(), true);
}

//==============================================================================
void KRTransportComponent::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // Margins of 26.88% of the height above and below give the band height: for h 40 the margin is
    // 10.75 and the band 18.5.
    const auto margin = 0.2688f * h;
    const auto band = juce::jmax(h - 2.0f * margin, 0.0f);

    g.setColour(KRColours::mainLightGrayDarker);

    // The circle has the band's diameter and is centred half the sync button's width plus 2.21% of
    // the strip width from the left edge, at the button's mid-height.
    const auto cx = (float)syncButton->getWidth() / 2.0f + 0.0221f * w;
    g.fillEllipse(cx - band / 2.0f, (float)syncButton->getHeight() / 2.0f - band / 2.0f, band, band);

    const auto right = w - 0.0034f * w;
    const auto inner = juce::jmax(w - 2.0f * 0.0034f * w, 0.0f);
    // left is clamped to right so the capsule never starts past it; end stops 6.7% of the inner
    // width short of right.
    const auto left = juce::jmin(cx, right);
    const auto end = right - 0.067f * inner;

    juce::Path capsule;
    const auto corner = 0.16f * band;
    // Only the top-right and bottom-right corners are rounded, per the curve flags.
    capsule.addRoundedRectangle(left, margin, juce::jmax(0.0f, end - left), band, corner, corner, false, true,
                                false, true);
    g.fillPath(capsule);
}

void KRTransportComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Sync takes 27% of the width at the right, play 31% at the left and the tempo the rest: for w
    // 200 that is s 54, p 62 and a tempo 84 wide starting at 62.
    const auto s = juce::jmin(w, juce::roundToInt(0.27f * (float)w));
    syncButton->setBounds(w - s, 0, s, h);

    const auto p = juce::jmin(w - s, juce::roundToInt(0.31f * (float)w));
    playButton->setBounds(0, 0, p, h);
    tempoSlider->setBounds(p, 0, w - s - p, h);
}
