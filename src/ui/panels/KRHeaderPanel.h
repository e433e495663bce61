#pragma once

#include <JuceHeader.h>

#include "core/KRManager.h"
#include "ui/toolkit/KRDrawableButton.h"

#include <memory>

class KRPresetController;
class KRTransportComponent;

/** The bar along the top of the editor: from left to right the logo, the transport strip, the
    preset controller, undo and redo, and the MIDI-output, settings and info page switches.

    The switches and the logo choose the manager's extra page and follow it: a lit switch clicked
    turns its page off, a dark one replaces whatever page showed. The logo is a second info
    switch. The header paints nothing itself and takes no clicks of its own. [message thread]
*/
class KRHeaderPanel : public juce::Component, public KRManager::Listener
{
public:
    explicit KRHeaderPanel(KRManager& manager);
    ~KRHeaderPanel() override;

    /** Creates an icon button into slot, with second as its "on" image when isToggle (clicking
        then toggles it), else as its pressed image; id gives it its tooltip. */
    void addDrawableButton(std::unique_ptr<KRDrawableButton>& slot, const juce::Drawable* normal,
                           const juce::Drawable* second, const juce::String& id, bool isToggle);

    void extraPanelChanged(KRExtraPanel panel) override;

    void resized() override;

    //==============================================================================
    KRManager& manager;
    std::unique_ptr<KRDrawableButton> settingsButton;
    std::unique_ptr<KRDrawableButton> infoButton;
    std::unique_ptr<KRDrawableButton> undoButton;
    std::unique_ptr<KRDrawableButton> redoButton;
    std::unique_ptr<KRDrawableButton> logoButton;
    std::unique_ptr<KRDrawableButton> midiButton;
    std::unique_ptr<KRPresetController> presetController;
    std::unique_ptr<KRTransportComponent> transport;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRHeaderPanel)
};
