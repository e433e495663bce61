/*
 * Builds the editor's top bar of icon buttons, the preset controller and the transport, and keeps
 * the page switches and the logo lit to match the manager's extra page. A switch click goes to the
 * manager, which reports the new page back through extraPanelChanged. Undo and redo call the
 * manager's action manager directly. resized lays the controls out right to left, as fractions of
 * the width.
 */
#include "ui/panels/KRHeaderPanel.h"

#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/panels/KRPresetController.h"
#include "ui/panels/KRTransportComponent.h"
#include "ui/toolkit/KRImages.h"

KRHeaderPanel::KRHeaderPanel(KRManager& managerToUse) : manager(managerToUse)
{
    // The children take clicks; the header itself lets them through.
    setInterceptsMouseClicks(false, true);

    auto& images = KRImages::images();
    // The toggle state is read after the click has flipped it, so a switch that just went dark
    // asks for no page and one that just lit asks for its own.
    const auto showPage = [this](KRDrawableButton& button, KRExtraPanel page)
    { manager.setExtraPanel(button.getToggleState() ? page : KRExtraPanel::none); };

    addDrawableButton(settingsButton, images.geardef.get(), images.gearon.get(), KRParametersIDs::settings,
                      true);
    settingsButton->onClick = [this, showPage] { showPage(*settingsButton, KRExtraPanel::settings); };

    addDrawableButton(infoButton, images.infodef.get(), images.infoon.get(), KRParametersIDs::info, true);
    infoButton->onClick = [this, showPage] { showPage(*infoButton, KRExtraPanel::info); };

    addDrawableButton(midiButton, images.mididefault.get(), images.midiclicked.get(), KRParametersIDs::midi,
                      true);
    midiButton->imagePaddingPercent = 32;
    midiButton->onClick = [this, showPage] { showPage(*midiButton, KRExtraPanel::midiOut); };

    // Undo and redo are plain buttons, so the second image is their pressed look and they never
    // stay lit.
    addDrawableButton(undoButton, images.undodefault.get(), images.undodefault.get(), KRParametersIDs::undo,
                      false);
    undoButton->imagePaddingPercent = 41;
    undoButton->onClick = [this] { manager.actionManager.undo(); };

    addDrawableButton(redoButton, images.redodef.get(), images.redodef.get(), KRParametersIDs::redo, false);
    redoButton->imagePaddingPercent = 41;
    redoButton->onClick = [this] { manager.actionManager.redo(); };

    presetController = std::make_unique<KRPresetController>(manager);
    addAndMakeVisible(*presetController);

    transport = std::make_unique<KRTransportComponent>(manager);
    addAndMakeVisible(*transport);

    // Reusing the info ID gives the logo the info tooltip; extraPanelChanged lights it exactly
    // when the info page shows.
    addDrawableButton(logoButton, images.logo.get(), images.logo.get(), KRParametersIDs::info, true);
    logoButton->imagePaddingPercent = -50;
    // Posted, so the logo's own click has finished before the info switch acts.
    logoButton->onClick = [this] { infoButton->triggerClick(); };

    // Matches the switches to the page already showing before listening for later changes.
    extraPanelChanged(manager.extraPanel);
    manager.listeners.add(this);
}

KRHeaderPanel::~KRHeaderPanel()
{
    manager.listeners.remove(this);
}

// The padding set here is only a default; callers overwrite it after the call.
void KRHeaderPanel::addDrawableButton(std::unique_ptr<KRDrawableButton>& slot, const juce::Drawable* normal,
                                      const juce::Drawable* second, const juce::String& id, bool isToggle)
{
    slot = std::make_unique<KRDrawableButton>();

    if (isToggle)
        slot->setImages(normal, nullptr, nullptr, nullptr, second);
    else
        slot->setImages(normal, nullptr, second);

    slot->imagePaddingPercent = 37;
    slot->setComponentID(id);
    slot->setTooltip(KRToolTips::forID(id));
    slot->setClickingTogglesState(isToggle);
    addAndMakeVisible(*slot);
}

void KRHeaderPanel::extraPanelChanged(KRExtraPanel panel)
{
    // Set silently, so following the manager never runs a switch's onClick and asks for a page
    // again.
    settingsButton->setToggleState(panel == KRExtraPanel::settings, juce::dontSendNotification);
    infoButton->setToggleState(panel == KRExtraPanel::info, juce::dontSendNotification);
    logoButton->setToggleState(panel == KRExtraPanel::info, juce::dontSendNotification);
    midiButton->setToggleState(panel == KRExtraPanel::midiOut, juce::dontSendNotification);
}

void KRHeaderPanel::resized()
{
    // Each width is clamped to the space still free, so a narrow header shrinks the leftmost parts
    // toward zero instead of overlapping. Example: W = 1000 puts info at x 949, settings at 908,
    // MIDI at 867, redo at 724, undo at 690, the preset controller at 365..677, the transport at
    // 224..359 and a 156-wide logo at x 0.
    const auto W = getWidth();
    const auto H = getHeight();
    const auto share = [W](float f) { return juce::roundToInt(f * (float)W); };
    auto r = W;

    // Takes a width from the free space on the left and places a control at its right end.
    const auto take = [&r, H](juce::Component& c, int wanted)
    {
        const auto w = juce::jmin(r, wanted);
        r -= w;
        c.setBounds(r, 0, w, H);
    };
    const auto gap = [&r](int wanted) { r -= juce::jmin(r, wanted); };

    gap(share(0.01f));
    take(*infoButton, share(0.041f));
    take(*settingsButton, share(0.041f));
    take(*midiButton, share(0.041f));
    gap(share(0.1089f));
    take(*redoButton, share(0.034f));
    take(*undoButton, share(0.034f));
    gap(share(0.013f));
    take(*presetController, share(0.312f));
    gap(share(0.0057729f));

    // The logo takes the left end, never wider than the space left of the transport.
    const auto t = juce::jmin(r, share(0.135f));
    transport->setBounds(r - t, 0, t, H);
    logoButton->setBounds(0, 0, juce::jmin(r - t, share(0.155796f)), H);
}
