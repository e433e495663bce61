/*
 * Builds the sequencer page: a strip of controls across the top, a range bar, and one or two step
 * grids below, all tied to the manager's sequencer. The constructor adds each control and copies
 * the engine's current values into it without notifications. It subscribes to the sequencer and
 * playhead listeners only after that. Edits reach the sequencer three ways: through onClick and
 * onValueChange lambdas, through this panel acting as button and slider listener, and for some
 * controls through the action manager's undoable. resized lays out the strip with a juce::Grid,
 * then places the bar, grids, shift arrows and density limits panel by hand.
 */
#include "ui/panels/KRSequencerPanel.h"

#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/panels/KRInfinitySliderLAF.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRImages.h"

namespace
{
// Buttons sharing a radio group id are switched off when another in the group turns on. The two
// ids differ so the stereo and motion buttons stay independent.
constexpr int stereoRadioGroup = 1000;
constexpr int motionRadioGroup = 1001;

/** The images of the filter type's states, in KRFilterType order. */
constexpr const char* filterTypeImages[] = {"LP", "BP", "HP"};

// Returns a fresh copy of the named image, or null when the image set has no such key, so each
// filter state owns its own drawable.
std::unique_ptr<juce::Drawable> imageCopy(const juce::String& key)
{
    auto* image = KRImages::images().get(key);
    return image != nullptr ? image->createCopy() : nullptr;
}
} // namespace

KRSequencerPanel::KRSequencerPanel(KRManager& managerToUse)
    : manager(managerToUse), sequencer(managerToUse.sequencer.get())
{
    // Every control is built here, before the change handlers below run on them.
    addFlowMode();
    addStereoButtons();
    addLinkButton();
    addMotionButtons();
    addTempBypass();
    addFilter();
    addInfinity();
    addBypassButton();
    addDensityLimits();
    addBoxes();
    addLockButtons();
    addDensity();
    addDisintegration();
    addGridsBarAndArrows();

    // What the controls derive from the engine: the bar's cells, the density maximum, the right
    // grid, the countdowns.
    numOfStepsChanged(sequencer->numOfSteps);
    sequenceRangeChanged({sequencer->sequenceStart, sequencer->sequenceEnd});
    stereoSequencerActiveChanged(sequencer->stereoSequencerActive);
    disintegrationActiveChanged(sequencer->disintegrationActive);
    growActiveChanged(sequencer->growActive);
    disGrowStepsSizeChanged(sequencer->disGrowStepsSize);

    // Last, so no notification reaches a half-built page.
    sequencer->listeners.add(this);
    manager.playhead.listeners.add(this);
    // Repainted after registration, so both grids redraw with the state set above.
    leftGrid->repaint();
    rightGrid->repaint();
}

KRSequencerPanel::~KRSequencerPanel()
{
    // A hold cut short by closing the editor must not leave the sequencer bypassed, nor end a
    // latched bypass.
    if (tempBypassHeld)
        sequencer->setBypassActive(bypassLatchedBeforeHold, false);

    // Listeners are removed before any child is reset, so no callback can reach a control that is
    // already freed.
    sequencer->listeners.remove(this);
    manager.playhead.listeners.remove(this);
    // This panel was registered on the type button in addFilter, and is unregistered before
    // filterComponent goes.
    filterComponent->typeButton->button->removeListener(this);

    // These two buttons are detached from buttonLookAndFeel before they are destroyed, so no
    // component still refers to that look when it goes.
    linkButton->setLookAndFeel(nullptr);
    bypassButton->setLookAndFeel(nullptr);

    // The explicit resets fix the order in which the children are destroyed, instead of leaving it
    // to member declaration order.
    shiftRightButton.reset();
    shiftLeftButton.reset();
    densityLimitsPanel.reset();
    bypassButton.reset();
    disintegrationComponent.reset();
    infinityComponent.reset();
    filterComponent.reset();
    densityComponent.reset();
    tempBypassButton.reset();
    lockButtons.reset();
    wetBox.reset();
    smoothBox.reset();
    swingBox.reset();
    stepsBox.reset();
    rateBox.reset();
    motionButtons.reset();
    linkButton.reset();
    stereoButtons.reset();
    flowModeComponent.reset();
    rightGrid.reset();
    leftGrid.reset();
    rangeBar.reset();
}

//==============================================================================
void KRSequencerPanel::addFlowMode()
{
    flowModeComponent = std::make_unique<KRFlowModeComponent>(sequencer);
    flowModeComponent->setComponentID(KRParametersIDs::flowMode);
    addAndMakeVisible(*flowModeComponent);
    // Shows the engine's current mode in the component.
    flowModeComponent->flowModeChanged(sequencer->flowMode);

    auto& flowSwitch = *flowModeComponent->switchButton;
    // The switch's toggle state means flow. The grids' gate mode is its inverse, so switching to
    // flow turns gate mode off on both grids. The grids are only built later in
    // addGridsBarAndArrows, but this lambda reads them only on a click.
    flowSwitch.onClick = [this, &flowSwitch]
    {
        const bool flow = flowSwitch.getToggleState();
        sequencer->setFlowMode(flow, false);
        leftGrid->gateMode = !flow;
        rightGrid->gateMode = !flow;
    };
}

void KRSequencerPanel::addStereoButtons()
{
    stereoButtons = std::make_unique<KRMultiTextButton>(2);

    for (int i = 0; i < 2; ++i)
    {
        auto& button = *stereoButtons->buttons[(size_t)i];
        // Index 0 is Mono and index 1 is Stereo.
        const bool stereo = i == 1;
        button.setButtonText(stereo ? "Stereo" : "Mono");
        button.setColour(juce::TextButton::buttonColourId, KRColours::mainLightGrayMid);
        button.setComponentID(KRParametersIDs::stereoSequencers);
        button.setClickingTogglesState(true);
        button.setRadioGroupId(stereoRadioGroup);

        // The radio group first reports the button it turns off, and a click on the lit button
        // changes nothing: only a button turned on for the other setting makes a step.
        button.onClick = [this, &button, stereo]
        {
            if (button.getToggleState() && sequencer->stereoSequencerActive != stereo)
                manager.actionManager.undoable([this, stereo]
                                               { sequencer->setStereoSequencerActive(stereo, false); });
        };
    }

    // Lights the button that matches the engine without running onClick, so building the page
    // records no undo step.
    stereoButtons->buttons[sequencer->stereoSequencerActive ? 1 : 0]->setToggleState(
        true, juce::dontSendNotification);
    addAndMakeVisible(*stereoButtons);
}

// Shared setup for the link and bypass text toggles. This panel listens for their clicks and a
// click flips the state. Lit text is green and unlit text is gray. All drawing goes through
// buttonLookAndFeel.
void KRSequencerPanel::styleToggle(juce::TextButton& button, const juce::String& id, const juce::String& text)
{
    button.setComponentID(id);
    button.setTooltip(KRToolTips::forID(id));
    button.addListener(this);
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonOnColourId, KRColours::mainLightGrayDarker);
    button.setColour(juce::TextButton::buttonColourId, KRColours::mainLightGrayMid);
    button.setColour(juce::TextButton::textColourOnId, KRColours::greenControl);
    button.setColour(juce::TextButton::textColourOffId, KRColours::grayControl);
    button.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    button.setLookAndFeel(&buttonLookAndFeel);
    button.setButtonText(text);
}

void KRSequencerPanel::addLinkButton()
{
    linkButton = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();
    // Both buttons on this look write their text turned a quarter turn.
    buttonLookAndFeel.textLayout = 1;
    styleToggle(*linkButton, KRParametersIDs::linkStereoSequencers, "LINK L-R");
    // Starts from the engine's link flag.
    linkButton->setToggleState(sequencer->linkSequencersActive, juce::dontSendNotification);
    addAndMakeVisible(*linkButton);
}

void KRSequencerPanel::addMotionButtons()
{
    // Each pair holds the default image key and the key of the image shown while on, in button
    // order.
    const std::pair<const char*, const char*> images[] = {
        {"forwarddef", "forwardon"}, {"backdef", "backon"}, {"pingpongdef", "pingpongon"}};

    motionButtons = std::make_unique<KRMultiButton>(3);
    for (size_t i = 0; i < 3; ++i)
    {
        auto& button = *motionButtons->buttons[i];
        // setImages takes its slots as normal, over, down, disabled, then normalOn. Only the first
        // slot and the on slot are filled.
        button.setImages(KRImages::images().get(images[i].first), nullptr, nullptr, nullptr,
                         KRImages::images().get(images[i].second));
        button.setColour(juce::DrawableButton::backgroundColourId, KRColours::mainLightGrayMid);
        button.setComponentID(KRParametersIDs::motion);
        button.setTooltip(KRToolTips::forID(KRParametersIDs::motion));
        button.addListener(this);
        button.setClickingTogglesState(true);
        button.setRadioGroupId(motionRadioGroup);
    }

    // motionChanged lights the button for the engine's current motion, so the buttons must already
    // exist.
    motionChanged(sequencer->motion);
    addAndMakeVisible(*motionButtons);
}

void KRSequencerPanel::addTempBypass()
{
    tempBypassButton = std::make_unique<KRMultiButton>(1);
    auto& button = *tempBypassButton->buttons[0];
    button.setButtonText("Bypass");
    button.setComponentID(KRParametersIDs::tempBypass);
    button.setTooltip(KRToolTips::forID(KRParametersIDs::tempBypass));
    // The third slot is the down image, so the picture changes only while the button is held.
    button.setImages(KRImages::images().get("bypassdef"), nullptr, KRImages::images().get("bypassclicked"));
    button.setColour(juce::DrawableButton::backgroundColourId, KRColours::mainLightGrayMid);
    addAndMakeVisible(*tempBypassButton);
    // onStateChange runs on every change of the button's state, not only on a click. This lets
    // tempBypassStateChanged react to press and release separately.
    button.onStateChange = [this] { tempBypassStateChanged(); };
}

void KRSequencerPanel::addFilter()
{
    filterComponent = std::make_unique<KRFilterComponent>(&manager);
    auto& type = *filterComponent->typeButton;
    // Index i of both image arrays matches filterTypeImages[i]; for i = 1 the keys are "BPON" and
    // "BPOFF".
    for (size_t i = 0; i < std::size(filterTypeImages); ++i)
    {
        type.activeImages[i] = imageCopy(juce::String(filterTypeImages[i]) + "ON");
        type.inactiveImages[i] = imageCopy(juce::String(filterTypeImages[i]) + "OFF");
    }
    type.button->addListener(this);
    addAndMakeVisible(*filterComponent);

    auto& cutoff = *filterComponent->cutoffBox->slider;
    auto& resonance = *filterComponent->resonanceBox->slider;
    auto& power = *filterComponent->powerButton->buttons[0];
    // Slider moves write to the sequencer directly, with no undo step. Only the power click goes
    // through undoable.
    cutoff.onValueChange = [this, &cutoff]
    { sequencer->setFilterFrequency((float)cutoff.getValue(), false); };
    resonance.onValueChange = [this, &resonance]
    { sequencer->setFilterResonance((float)resonance.getValue(), false); };
    power.onClick = [this, &power]
    {
        // The engine flag and the type button's look change inside the same action. The power
        // button's toggle state is read when the action runs rather than captured beforehand.
        manager.actionManager.undoable(
            [this, &power]
            {
                sequencer->setFilterActive(power.getToggleState(), false);
                filterComponent->typeButton->active = power.getToggleState();
                filterComponent->typeButton->repaint();
            });
    };

    // Shown as the engine has it, without running the power button's click.
    power.setToggleState(sequencer->filterActive, juce::dontSendNotification);
    power.setTooltip(KRToolTips::forID(KRParametersIDs::filterActive));
    resonance.setValue(sequencer->filterResonance, juce::dontSendNotification);
    cutoff.setValue(sequencer->filterFrequency, juce::dontSendNotification);
    // state is the int index into the image arrays above.
    type.state = (int)sequencer->filterType.load();
    type.active = sequencer->filterActive;
    type.repaint();
}

void KRSequencerPanel::addInfinity()
{
    infinityComponent = std::make_unique<KRInfinityComponent>(&manager);
    auto& toggle = *infinityComponent->toggleButton;
    toggle.addListener(this);
    toggle.setTooltip(KRToolTips::forID(KRParametersIDs::infinityActive));
    infinityComponent->slider->addListener(this);
    addAndMakeVisible(*infinityComponent);

    toggle.setToggleState(sequencer->infinityActive, juce::dontSendNotification);
    infinityComponent->slider->setValue(sequencer->infinitySteps, juce::dontSendNotification);
    // The -1 counter is stored on the slider for KRInfinitySliderLAF to read. The disintegration
    // slider gets the same value.
    infinityComponent->slider->getProperties().set(KRInfinitySliderLAF::counterProperty, -1);
    infinityComponent->slider->repaint();
}

void KRSequencerPanel::addBypassButton()
{
    bypassButton = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();
    // The name gives it the bypass shape and face of the look.
    bypassButton->setName(KRSequencerButtonLAF::bypassName);
    styleToggle(*bypassButton, KRParametersIDs::bypass, "BYPASS");
    bypassButton->setToggleState(sequencer->bypassActive, juce::dontSendNotification);
    addAndMakeVisible(*bypassButton);
}

void KRSequencerPanel::addDensityLimits()
{
    densityLimitsPanel = std::make_unique<KRDensityLimitsPanel>(sequencer);
    // It stays above its siblings and starts hidden. resized still places it under the density
    // control on every layout.
    densityLimitsPanel->setAlwaysOnTop(true);
    addAndMakeVisible(*densityLimitsPanel);
    densityLimitsPanel->setVisible(false);
}

// Builds one parameter's slider box. The id serves as both component id and tooltip key. The
// caller takes ownership and stores the box in its member slot.
std::unique_ptr<KRSliderBox> KRSequencerPanel::makeBox(const juce::String& id, const juce::String& name,
                                                       double minimum, double maximum, double interval)
{
    auto box = std::make_unique<KRSliderBox>(&manager, true);
    auto& slider = *box->slider;
    slider.setComponentID(id);
    slider.setTooltip(KRToolTips::forID(id));
    slider.setName(name);
    slider.setRange(minimum, maximum, interval);
    slider.setColour(juce::Slider::backgroundColourId, KRColours::mainLightGrayMid);
    return box;
}

void KRSequencerPanel::addBoxes()
{
    // Rate is an index from 0 to 11 in steps of 1, shown as a note length. A value of 3.0 becomes
    // KRNoteLength 3 when written.
    rateBox = makeBox(KRParametersIDs::sequenceQuantization, "RATE", 0.0, 11.0, 1.0);
    auto& rate = *rateBox->slider;
    rate.showNoteLength = true;
    rate.setValue((double)sequencer->quantization.load(), juce::dontSendNotification);
    rate.setTextBoxIsEditable(false);
    addAndMakeVisible(*rateBox);
    rate.onValueChange = [this, &rate]
    { sequencer->setQuantization(static_cast<KRNoteLength>((int)rate.getValue()), false); };

    // Steps run from 2 to 64. The value is narrowed through int to uint8, which holds that whole
    // range.
    stepsBox = makeBox(KRParametersIDs::sequenceLength, "STEPS", 2.0, 64.0, 1.0);
    auto& steps = *stepsBox->slider;
    steps.showPlainNumber = true;
    steps.setValue(sequencer->numOfSteps, juce::dontSendNotification);
    addAndMakeVisible(*stepsBox);
    steps.onValueChange = [this, &steps]
    { sequencer->setNumOfSteps((juce::uint8)(int)steps.getValue(), false, true, false); };

    // The three shares show the engine's fraction in percent.
    const struct
    {
        // Reference members let the loop below fill swingBox, smoothBox and wetBox in place.
        std::unique_ptr<KRSliderBox>& box;
        const juce::String& id;
        const char* name;
        double value;
    } shares[] = {{swingBox, KRParametersIDs::shuffle, "SWING", sequencer->shuffle},
                  {smoothBox, KRParametersIDs::smoother, "SMOOTH", sequencer->smooth},
                  {wetBox, KRParametersIDs::dryWet, "WET", sequencer->dryWet}};

    for (const auto& share : shares)
    {
        // The range is 0 to 100 in steps of 0.1, so an engine fraction of 0.375 shows as 37.5.
        share.box = makeBox(share.id, share.name, 0.0, 100.0, 0.1);
        share.box->slider->showHostPercent = true;
        share.box->slider->setTextBoxIsEditable(false);
        share.box->slider->setValue(share.value * 100.0, juce::dontSendNotification);
        addAndMakeVisible(*share.box);
        // These three boxes report to this panel's slider listener instead of an onValueChange
        // lambda.
        share.box->slider->addListener(this);
    }
}

void KRSequencerPanel::addLockButtons()
{
    auto& images = KRImages::images();
    lockButtons = std::make_unique<KRMultiButton>(2);

    auto& lock = *lockButtons->buttons[0];
    lock.addListener(this);
    lock.setComponentID(KRParametersIDs::lockStepsActive);
    lock.setTooltip(KRToolTips::forID(KRParametersIDs::lockStepsActive));
    lock.setClickingTogglesState(true);
    lock.setImages(images.get("lockdef"), nullptr, nullptr, nullptr, images.get("lockon"));

    auto& resetLocks = *lockButtons->buttons[1];
    resetLocks.addListener(this);
    resetLocks.setComponentID(KRParametersIDs::resetLockSteps);
    resetLocks.setTooltip(KRToolTips::forID(KRParametersIDs::resetLockSteps));
    // The reset button does not toggle, and its on image is the same as its default image, so it
    // looks the same in both states.
    resetLocks.setImages(images.get("resetdef"), nullptr, nullptr, nullptr, images.get("resetdef"));

    for (auto* button : {&lock, &resetLocks})
        button->setColour(juce::DrawableButton::backgroundColourId, KRColours::mainLightGrayMid);

    addAndMakeVisible(*lockButtons);
    lock.setToggleState(sequencer->lockStepsActive, juce::dontSendNotification);
}

void KRSequencerPanel::addDensity()
{
    densityComponent = std::make_unique<KRDensityControlComponent>();
    auto& density = *densityComponent->densityBox->slider;
    density.addListener(this);
    density.setComponentID(KRParametersIDs::densityCount);
    density.setTooltip(KRToolTips::forID(KRParametersIDs::densityCount));

    // Each density button is paired with its parameter id, which becomes its component id and
    // tooltip key. All four report to this panel.
    const std::pair<juce::DrawableButton*, const juce::String&> buttons[] = {
        {densityComponent->resetButton->buttons[0].get(), KRParametersIDs::resetDensity},
        {densityComponent->setsButton->buttons[0].get(), KRParametersIDs::densityRange},
        {densityComponent->powerButton->buttons[0].get(), KRParametersIDs::densityEnabled},
        {densityComponent->randomButton->buttons[0].get(), KRParametersIDs::randomDensity}};
    for (const auto& [button, id] : buttons)
    {
        button->addListener(this);
        button->setComponentID(id);
        button->setTooltip(KRToolTips::forID(id));
    }

    // Sets the component up for the engine's enabled flag, then shows the count without notifying.
    densityEnabledChanged(sequencer->densityEnabled);
    density.setValue(sequencer->densityCounter, juce::dontSendNotification);
    addAndMakeVisible(*densityComponent);
}

void KRSequencerPanel::addDisintegration()
{
    disintegrationComponent = std::make_unique<KRDisintegrationComponent>();
    addAndMakeVisible(*disintegrationComponent);

    // Each toggle is paired with its engine flag. The tooltip is looked up by the component id the
    // button already carries, since none is set here.
    const std::pair<juce::DrawableButton*, bool> toggles[] = {
        {disintegrationComponent->disintegrateButton.get(), sequencer->disintegrationActive},
        {disintegrationComponent->growButton.get(), sequencer->growActive}};
    for (const auto& [toggle, on] : toggles)
    {
        toggle->addListener(this);
        toggle->setToggleState(on, juce::dontSendNotification);
        toggle->setTooltip(KRToolTips::forID(toggle->getComponentID()));
    }

    auto& cycles = *disintegrationComponent->slider;
    cycles.addListener(this);
    cycles.setValue(sequencer->disGrowStepsSize, juce::dontSendNotification);
    cycles.getProperties().set(KRInfinitySliderLAF::counterProperty, -1);
}

void KRSequencerPanel::addGridsBarAndArrows()
{
    // The left grid is always visible. The right grid is added hidden and shown only while stereo
    // sequencing is on.
    leftGrid = std::make_unique<KRSlidersSequencer>(true, manager);
    addAndMakeVisible(*leftGrid);
    rightGrid = std::make_unique<KRSlidersSequencer>(false, manager);
    addChildComponent(*rightGrid);
    rightGrid->setVisible(sequencer->stereoSequencerActive);

    // The bar starts at the engine's sequence range. A drag writes back through setSequenceRange
    // with no undo step.
    rangeBar = std::make_unique<KRRangeBar>(
        manager, juce::Range<juce::uint8>(sequencer->sequenceStart, sequencer->sequenceEnd), true);
    rangeBar->setComponentID(KRParametersIDs::sequenceRangeBar);
    rangeBar->setTooltip(KRToolTips::forID(KRParametersIDs::sequenceRangeBar));
    rangeBar->onRangeChanged = [this](juce::Range<juce::uint8> range)
    { sequencer->setSequenceRange(range, false); };
    rangeBar->marginPercent = 44.0f;
    addAndMakeVisible(*rangeBar);

    shiftLeftButton = std::make_unique<KRShiftComponent>(true);
    // Each arrow moves the whole sequence one way on every click.
    shiftLeftButton->onClick = [this] { sequencer->setMoveSequenceToLeft(); };
    addAndMakeVisible(*shiftLeftButton);
    shiftRightButton = std::make_unique<KRShiftComponent>(false);
    shiftRightButton->onClick = [this] { sequencer->setMoveSequenceToRight(); };
    addAndMakeVisible(*shiftRightButton);
}

//==============================================================================
void KRSequencerPanel::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    // Only the two top corners are rounded.
    g.setColour(KRColours::darkerSequencerBackground);
    // The rounded fill covers the whole panel. A square fill over the lower 90% then hides the
    // lower rounded corners; for h = 200 it covers y 20 to 200.
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);
    g.fillRect(0.0f, 0.1f * h, w, juce::jmax(0.0f, 0.9f * h));
}

void KRSequencerPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float)w;
    const auto fh = (float)h;

    // The strip: sixteen columns of 177 fractions in all.
    const auto inner = juce::jmax(h - 2, 0);
    // The strip is 16% of the height, but never taller than the height less one pixel top and
    // bottom. At h = 300, inner = 298 and strip = 48.
    const auto strip = juce::jmin(inner, juce::roundToInt(fh * 0.16f));
    {
        using Fr = juce::Grid::Fr;
        juce::Grid grid;
        grid.templateRows = {juce::Grid::TrackInfo(Fr(1))};
        // Each item below takes the column at the same position, so the two lists must stay in
        // step.
        for (const int fraction : {10, 10, 6, 10, 6, 10, 10, 10, 10, 6, 6, 24, 24, 10, 19, 6})
            grid.templateColumns.add(juce::Grid::TrackInfo(Fr(fraction)));
        grid.columnGap = grid.rowGap = juce::Grid::Px(2);
        for (auto* item : std::initializer_list<juce::Component*>{
                 flowModeComponent.get(), stereoButtons.get(), linkButton.get(), rateBox.get(),
                 motionButtons.get(), stepsBox.get(), swingBox.get(), smoothBox.get(), wetBox.get(),
                 lockButtons.get(), tempBypassButton.get(), densityComponent.get(), filterComponent.get(),
                 infinityComponent.get(), disintegrationComponent.get(), bypassButton.get()})
            grid.items.add(juce::GridItem(*item));
        // Laid out inset by 1 px, at width w - 2 and height strip.
        grid.performLayout({1, 1, juce::jmax(w - 2, 0), strip});
    }

    // The range bar, then the grids below it, across the same width.
    const auto rest = inner - strip;
    // One pixel of gap below the strip, or none when no height is left.
    const auto gap = juce::jmin(rest, 1);
    const auto x = (int)(0.026f * fw);
    // 2.6% of the width is kept free at each side. At w = 1000 the bar and grids start at x = 26
    // and are 948 wide.
    const auto width = juce::jmax((int)((double)w - 2.0 * 0.026 * (double)w), 0);
    // The bar is 7% of the height, capped by what remains. At h = 300: rest = 250, gap = 1,
    // barHeight = 21, so the grids start at y = 71 and are 228 tall.
    const auto barHeight = juce::jmin(rest - gap, juce::roundToInt(fh * 0.07f));
    rangeBar->setBounds(x, strip + gap + 1, width, barHeight);

    const auto gridsY = strip + gap + barHeight + 1;
    const auto gridsHeight = rest - gap - barHeight;
    // The split depends on the engine's stereo flag at the moment this runs.
    if (sequencer->stereoSequencerActive)
    {
        // The upper grid takes the odd pixel.
        const auto lower = juce::jmin(gridsHeight, (int)((float)gridsHeight * 0.5f));
        leftGrid->setBounds(x, gridsY, width, gridsHeight - lower);
        rightGrid->setBounds(x, gridsY + gridsHeight - lower, width, lower);
    }
    else
    {
        leftGrid->setBounds(x, gridsY, width, gridsHeight);
    }

    // The arrows sit at the left and right edges, 1.5% of the width wide, from 58% to 68% of the
    // height.
    shiftLeftButton->setBoundsRelative(0.0f, 0.58f, 0.015f, 0.1f);
    shiftRightButton->setBoundsRelative(0.985f, 0.58f, 0.015f, 0.1f);

    const auto density = densityComponent->getBounds();
    // The limits panel takes the density control's x and width, starts 17% of the panel height
    // below that control's top and is 12% tall. It is placed after the grid layout so it follows
    // the density control's new bounds.
    densityLimitsPanel->setBounds(density.getX(), (int)((float)density.getY() + 0.17f * fh),
                                  density.getWidth(), (int)(0.12f * fh));
}
