/*
 * Draws the quick-preset bar and passes its slot clicks to the library manager. The constructor
 * gives each slot button the shared look, sends each release to slotReleased and the clear-all
 * button to a confirmation popup, then copies the library's slot states and registers as its
 * listener; the destructor unregisters. quickPresetChanged writes each slot's occupied and loaded
 * flags into its button's properties, and the look reads only those properties when it paints.
 */
#include "library/KRBottomPanel.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRGlobalMouseListener.h"
#include "ui/toolkit/KRImages.h"

void KRBottomPanel::KRQuickPresetButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                                 const juce::Colour&, bool, bool isDown)
{
    const auto& properties = button.getProperties();
    auto colour = KRColours::mainLightGrayDarker;

    // Loaded outranks occupied. The held-down green shows only for buttons that trigger on the
    // press, which every slot button does.
    if ((bool)properties[loadedProperty] || (isDown && button.getTriggeredOnMouseDown()))
        colour = KRColours::clearGreen;
    else if ((bool)properties[occupiedProperty])
        colour = KRColours::mainLightGray;

    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();
    const auto left = !button.isConnectedOnLeft();
    const auto right = !button.isConnectedOnRight();

    juce::Path box;
    // The box is inset by 4% of the height on each side: for h = 50 the inset is 2 and the box is
    // 46 high. Only unconnected ends get rounded corners, so the first button rounds its left
    // side, the last its right, and the middle ones round nothing.
    box.addRoundedRectangle(0.04f * h, 0.04f * h, juce::jmax(0.0f, w - 0.08f * h),
                            juce::jmax(0.0f, h - 0.08f * h), 6.0f, 6.0f, left, right, left, right);
    g.setColour(colour);
    g.fillPath(box);
}

void KRBottomPanel::KRQuickPresetButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool,
                                                           bool)
{
    const auto occupied = (bool)button.getProperties()[occupiedProperty];
    g.setColour(occupied ? KRColours::whiteActiveText : KRColours::whiteInactiveText);
    g.setFont(KRFonts::fonts().bold(0.39f * (float)button.getHeight(), 0.1f));
    // An empty slot shows "+" whatever its button text is.
    g.drawText(occupied ? button.getButtonText() : juce::String("+"), button.getLocalBounds(),
               juce::Justification::centred, false);
}

//==============================================================================
KRBottomPanel::KRBottomPanel(KRManager& managerToUse) : manager(managerToUse)
{
    const auto tooltip = KRToolTips::forID(KRParametersIDs::quickPreset1);
    // Each slot's component ID is this stem followed by its 1-based number.
    const auto idStem = KRParametersIDs::quickPreset1.dropLastCharacters(1);
    const auto last = (int)quickPresetButtons.size() - 1;

    for (int i = 0; i <= last; ++i)
    {
        auto& button = quickPresetButtons[(size_t)i];
        button = std::make_unique<KRTextButton>();
        button->setButtonText(juce::String(i + 1));
        button->setLookAndFeel(&quickPresetLAF);
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        button->setClickingTogglesState(false);
        // The look draws the pressed colour only for buttons that trigger on the press.
        button->setTriggeredOnMouseDown(true);
        button->setComponentID(idStem + juce::String(i + 1));
        button->setTooltip(tooltip);
        addAndMakeVisible(*button);

        // With 16 buttons, button 0 is connected only on its right and button 15 only on its left.
        const int edges =
            (i > 0 ? juce::Button::ConnectedOnLeft : 0) | (i < last ? juce::Button::ConnectedOnRight : 0);
        button->setConnectedEdges(edges);
        // The slot index is captured by value, so each button reports its own slot on release.
        button->onMouseUp = [this, i] { slotReleased(i); };
    }

    auto& images = KRImages::images();
    clearAllButton = std::make_unique<KRDrawableButton>();
    clearAllButton->setImages(images.get("library_clear_off"), nullptr, images.get("library_clear_on"));
    clearAllButton->imagePaddingPercent = 28;
    // Asked first: the slots and their place in the preset's file cannot be brought back.
    clearAllButton->onClick = [this]
    {
        manager.popupController.addPopupMessage(
            KRPopupType::confirmClearQuickPresets, {},
            [weakLibrary = juce::WeakReference<KRLibraryManager>(manager.libraryManager.get())](int result)
            {
                if (auto* l = weakLibrary.get(); l != nullptr && result == 1)
                    l->clearAllQuickPresets();
            },
            nullptr);
    };
    addAndMakeVisible(*clearAllButton);

    // Syncing before registering makes the buttons show the library's state from the start, before
    // any change is notified.
    quickPresetChanged();
    manager.libraryManager->listeners.add(this);
}

KRBottomPanel::~KRBottomPanel()
{
    manager.libraryManager->listeners.remove(this);
}

void KRBottomPanel::slotReleased(int slot)
{
    // The release hook runs for left releases only: the buttons ignore right ones. A slot held
    // until the MIDI-learn menu opened is not stored or recalled at the release.
    if (KRGlobalMouseListener::isPressTakenByMenu(*quickPresetButtons[(size_t)slot]))
        return;

    // Bracketing the click makes the store or recall one undoable action.
    manager.actionManager.startAction();
    manager.libraryManager->quickPresetClicked((juce::uint8)slot);
    manager.actionManager.endAction();
}

void KRBottomPanel::quickPresetChanged()
{
    // The states are indexed like the buttons, one per slot.
    const auto states = manager.libraryManager->getQuickPresetsState();

    for (size_t i = 0; i < quickPresetButtons.size(); ++i)
    {
        auto& button = *quickPresetButtons[i];
        button.getProperties().set(occupiedProperty, states[i].occupied);
        button.getProperties().set(loadedProperty, states[i].loaded);
        button.repaint();
    }
}

//==============================================================================
void KRBottomPanel::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // The margin is 0.5% of the width and the box is 98.9% wide. For w = 1000 and h = 60, b = 5,
    // the rounded box is 55 high and the square box is 50 high. Only the last 5 px keep rounded
    // corners, so the top is square and the bottom rounded.
    const auto b = 0.005f * w;
    const auto width = juce::jmax(0.0f, 0.989f * w);

    // Rounded all round, then squared at the top by a plain box over the upper part.
    g.setColour(KRColours::darkerSequencerBackground);
    g.fillRoundedRectangle(b, 0.0f, width, juce::jmax(0.0f, h - b), 6.0f);
    g.fillRect(b, 0.0f, width, juce::jmax(0.0f, h - 2.0f * b));
}

void KRBottomPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto x = (int)(0.03f * w);
    const auto y = (int)(0.3f * h);
    // For w = 1000 the slots start at x = 30 and are 940 wide.
    const auto slotsWidth = juce::jmax(0, (int)(0.94f * w));
    const auto height = juce::jmax(0, (int)(0.46235f * h));

    juce::FlexBox row;
    // Equal flex values give every slot the same width.
    for (auto& button : quickPresetButtons)
        row.items.add(juce::FlexItem(*button).withFlex(1.0f));
    row.performLayout(juce::Rectangle<int>(x, y, slotsWidth, height));

    const auto r = x + slotsWidth;
    // The clear-all button fills from the slots' end to 0.5% before the right edge: for w = 1000
    // it spans from 970 to 995, 25 px. jmin and jmax keep its bounds valid when the panel is too
    // narrow.
    const auto end = getWidth() - juce::roundToInt(0.005f * w);
    clearAllButton->setBounds(juce::jmin(r, end), y, juce::jmax(0, end - r), height);
}
