#include "ui/toolkit/KREditor.h"

#include "core/KRColours.h"
#include "core/KRProcessor.h"
#include "library/KRBottomPanel.h"
#include "library/KRLibraryPanel.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRMidiOutPanel.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/panels/KRSettingsPanel.h"
#include "ui/toolkit/KRBackgroundComponent.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"
#include "ui/toolkit/KRInfoPanel.h"
#include "ui/toolkit/KRKeyboardFocus.h"

namespace
{
int widthFor(int height)
{
    return juce::roundToInt(height * 4.0 / 3.0);
}

/** A share of a size, formed in single precision and rounded to the nearest integer. */
int r(float share, int size)
{
    return juce::roundToInt(share * (float)size);
}

/** A size formed in single precision and truncated toward zero, never below 0. */
int t(float value)
{
    return juce::jmax(0, (int)value);
}
} // namespace

std::function<juce::Rectangle<int>(const juce::Component&)> KREditor::monitorAreaOf =
    [](const juce::Component& c) { return c.getParentMonitorArea(); };

juce::Rectangle<int> KREditor::minimumSizeFor(int monitorHeight)
{
    // The factor is the single-precision number just below 0.3, and the product stays in single
    // precision, so a 1000 px monitor gives 299, not 300.
    const auto height = (int)((float)monitorHeight * 0.29999998f);
    return {widthFor(height), height};
}

juce::Rectangle<int> KREditor::maximumSizeFor(int monitorHeight)
{
    const auto height = (int)((float)monitorHeight * 0.95f);
    return {widthFor(height), height};
}

//==============================================================================
KREditor::KREditor(KRProcessor& processorToUse)
    : juce::AudioProcessorEditor(processorToUse), pluginProcessor(processorToUse),
      manager(processorToUse.manager), globalMouseListener(manager, *this)
{
    // In the standalone program the look covers every window, the main window's title bar too.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        juce::LookAndFeel::setDefaultLookAndFeel(&defaultLookAndFeel);
    else
        setLookAndFeel(&defaultLookAndFeel);

    // Right clicks and long presses on learnable controls open the MIDI-learn menu.
    juce::Desktop::getInstance().addGlobalMouseListener(&globalMouseListener);

    backgroundComponent = std::make_unique<KRBackgroundComponent>();
    addAndMakeVisible(*backgroundComponent);
    controlPanel = std::make_unique<KRControlPanel>(manager);
    addAndMakeVisible(*controlPanel);
    sequencerPanel = std::make_unique<KRSequencerPanel>(manager);
    addAndMakeVisible(*sequencerPanel);
    bottomPanel = std::make_unique<KRBottomPanel>(manager);
    addAndMakeVisible(*bottomPanel);
    libraryPanel = std::make_unique<KRLibraryPanel>(manager);
    addChildComponent(*libraryPanel);
    settingsPanel = std::make_unique<KRSettingsPanel>(manager);
    addChildComponent(*settingsPanel);
    midiOutPanel = std::make_unique<KRMidiOutPanel>(manager);
    addChildComponent(*midiOutPanel);
    infoPanel = std::make_unique<KRInfoPanel>();
    addChildComponent(*infoPanel);

    // Added, never owned; whether it shows is the overlay's own business.
    addChildComponent(manager.popupController);

    // A settings file of the user's that could not be read is told of once in the process, over
    // the first editor that opens.
    if (const auto notice = KRGlobalSettingsManager::getInstance().takeUnreadableFileNotice();
        notice.isNotEmpty())
        manager.popupController.addPopupMessage(KRPopupType::settingsFileUnreadable, notice, nullptr,
                                                nullptr);

    headerPanel = std::make_unique<KRHeaderPanel>(manager);
    addAndMakeVisible(*headerPanel);

    // A clicked control keeps no keyboard focus: Return would click it again. The editor takes
    // it instead, so Return reaches nothing and the space bar the play button's shortcut (and
    // JUCE keeps a menu open only while one of its components holds the focus). The overlay's
    // messages take the focus themselves, so that Return and Escape answer them.
    setWantsKeyboardFocus(true);
    for (auto* page : std::initializer_list<juce::Component*>{
             backgroundComponent.get(), controlPanel.get(), sequencerPanel.get(), bottomPanel.get(),
             libraryPanel.get(), settingsPanel.get(), midiOutPanel.get(), infoPanel.get(), headerPanel.get()})
        KRKeyboardFocus::leaveToTextFields(*page);

    // Only the corner resizes; the host does not.
    setResizable(false, true);

    monitorArea = monitorAreaOf(*this);
    getConstrainer()->setFixedAspectRatio(1.3333333333333333);
    applySizeLimits();

    editorHeightChanged(manager.editorHeight);
    extraPanelChanged(manager.extraPanel);
    toolTipsActiveChanged(manager.toolTipsActive);
    showLibraryChanged(manager.showLibrary, false);

    // From here on moves and resizes are written back: the first sizing above is not.
    addComponentListener(this);
    manager.listeners.add(this);
}

KREditor::~KREditor()
{
    setLookAndFeel(nullptr);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &defaultLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);

    removeComponentListener(this);
    manager.listeners.remove(this);
    juce::Desktop::getInstance().removeGlobalMouseListener(&globalMouseListener);

    // The overlay keeps its open messages for the next editor.
    removeChildComponent(&manager.popupController);
}

void KREditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    endPressesOfClosedWindows();
}

void KREditor::endPressesOfClosedWindows()
{
    auto* peer = getPeer();

    if (peer == nullptr)
        return;

    bool ended = false;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        // Still dragging, but what it pressed is gone with its window.
        if (!source.isDragging() || source.getComponentUnderMouse() != nullptr)
            continue;

        // A release outside every component of this window: it reaches no component, and the
        // source holds no press afterwards.
        const juce::Point<float> outside(-1.0f, -1.0f);
        peer->handleMouseEvent(
            source.getType(), outside, juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::Time::currentTimeMillis(), {}, source.getIndex());
        ended = true;
    }

    // The window system's record of held buttons too: it would turn the next move over this
    // editor into a press.
    if (ended)
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
}

//==============================================================================
void KREditor::applySizeLimits()
{
    const auto minimum = minimumSizeFor(monitorArea.getHeight());
    const auto maximum = maximumSizeFor(monitorArea.getHeight());
    getConstrainer()->setSizeLimits(minimum.getWidth(), minimum.getHeight(), maximum.getWidth(),
                                    maximum.getHeight());
}

void KREditor::componentMovedOrResized(juce::Component& component, bool, bool)
{
    if (&component != this)
        return;

    const auto area = monitorAreaOf(*this);

    if (area != monitorArea)
    {
        monitorArea = area;
        applySizeLimits();
        getConstrainer()->setBoundsForComponent(this, getBounds(), false, false, false, false);

        if (auto* top = getTopLevelComponent())
            top->repaint();
    }

    manager.setEditorHeight(getHeight(), false);
}

void KREditor::editorHeightChanged(int height)
{
    // A stored height comes from outside (a state, a hand-edited file): held to the limits of
    // this monitor both ways, as the corner resizer holds it.
    const auto wanted = height < 1 ? KRManager::defaultEditorHeight : height;
    const auto h = juce::jlimit(minimumSizeFor(monitorArea.getHeight()).getHeight(),
                                maximumSizeFor(monitorArea.getHeight()).getHeight(), wanted);
    setBounds(getX(), getY(), widthFor(h), h);
}

void KREditor::setMainColumnVisible(bool visible)
{
    controlPanel->setVisible(visible);
    sequencerPanel->setVisible(visible);
    bottomPanel->setVisible(visible);
}

void KREditor::extraPanelChanged(KRExtraPanel panel)
{
    settingsPanel->setVisible(panel == KRExtraPanel::settings);

    if (panel == KRExtraPanel::settings && settingsPanel->isShowing() &&
        juce::JUCEApplicationBase::isStandaloneApp())
        settingsPanel->updateAudioDevices();

    setMainColumnVisible(panel == KRExtraPanel::none || panel == KRExtraPanel::midiOut);

    // Above every page but below the overlay, so a message over it stays in reach.
    midiOutPanel->setVisible(panel == KRExtraPanel::midiOut);
    midiOutPanel->toBehind(&manager.popupController);

    if (panel == KRExtraPanel::midiOut)
        midiOutPanel->grabKeyboardFocus();

    for (int i = 0; i < KRMidiOut::numOutputs; ++i)
        midiOutPanel->outputActiveChanged(i, manager.midiOut.outputs[(size_t)i].active);

    infoPanel->setVisible(panel == KRExtraPanel::info);
    libraryPanel->setVisible(manager.showLibrary);
}

void KREditor::showLibraryChanged(bool show, bool grabFocus)
{
    // Closing the library brings back the main pages only where no full page covers them.
    const KRExtraPanel extra = manager.extraPanel;
    setMainColumnVisible(!show && (extra == KRExtraPanel::none || extra == KRExtraPanel::midiOut));
    libraryPanel->setVisible(show);

    if (show)
        libraryPanel->prepareToShow(grabFocus);
}

void KREditor::toolTipsActiveChanged(bool active)
{
    tooltipWindow->active = active;

    if (!active)
        tooltipWindow->hideTip();
}

//==============================================================================
void KREditor::focusGained(FocusChangeType)
{
    manager.popupController.showIfNeeded();
}

void KREditor::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::whiteActiveText);
}

std::unique_ptr<juce::ComponentTraverser> KREditor::createKeyboardFocusTraverser()
{
    return KRKeyboardFocus::makeTextFieldTraverser();
}

void KREditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto w = (float)width;

    backgroundComponent->setBounds(getLocalBounds());
    manager.popupController.setBounds(getLocalBounds());

    const auto y0 = r(0.085f, height);
    const juce::Rectangle<int> extraArea(0, y0, width, juce::jmax(0, height - y0));
    settingsPanel->setBounds(extraArea);
    infoPanel->setBounds(extraArea);
    libraryPanel->setBounds(extraArea);

    const auto m = r(0.015f, width);
    const auto iw = juce::jmax(0, width - 2 * m);
    auto rest = juce::jmax(0, height - 2 * m);

    const auto hh = juce::jmin(rest, r(0.074999996f, height));
    headerPanel->setBounds(m, m, iw, hh);
    rest -= hh;

    const auto ch = juce::jmin(rest, r(0.19f, height));
    controlPanel->setBounds(m, m + hh, iw, ch);
    rest -= ch;

    // The sequencer page starts right of the margin and runs a little wider than the column.
    const auto sh = juce::jmin(rest, r(0.598f, height));
    sequencerPanel->setBounds(t(0.02f * w), m + hh + ch, t((float)iw - 0.01f * w), sh);
    rest -= sh;

    bottomPanel->setBounds(m, m + hh + ch + sh, iw, rest);

    const auto sequencer = sequencerPanel->getBounds();
    const auto barTop = bottomPanel->getY();
    const auto midiTop = sequencer.getY() + t(0.16f * (float)sequencer.getHeight());
    midiOutPanel->setBounds(sequencer.getX(), juce::jmin(midiTop, barTop), juce::jmax(0, (int)(width * 0.96)),
                            juce::jmax(0, barTop - midiTop));
}
