#pragma once

#include <JuceHeader.h>

#include "ui/toolkit/KRHoldOrDrag.h"
#include "ui/toolkit/KRPopupLAF.h"
#include "ui/toolkit/KRTouchAndHold.h"

#include <memory>

class KRManager;

/** Opens the MIDI-learn menu of one editor: registered with the desktop, it sees the mouse
    events of every component of the process and acts on those inside its own editor.

    A right-button release on a control whose component ID names a learnable function, or
    holding any button on it for 800 ms without dragging (moving 9 px, or changing the control's
    value by a move: KRHoldOrDrag), opens a menu headed by the function's name, from which the
    user arms learning or removes the function's assignment (and on an occupied quick-preset
    slot, empties the slot). Controls take part by carrying their identifier as component ID and
    leaving right presses alone; nothing registers per control.

    A hold that opened the menu ends the press there: a button held to learn it does not click at
    the release, and the release opens no second menu. [message thread]
*/
class KRGlobalMouseListener : public juce::MouseListener
{
public:
    /** menuParent is the editor: menus are shown inside it, and only its components count. */
    KRGlobalMouseListener(KRManager& manager, juce::Component& menuParent);
    ~KRGlobalMouseListener() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    /** Builds and shows the menu for the event's component at the mouse; returns whether there
        was a menu to show. */
    bool showPopupForComponent(const juce::MouseEvent& e);

    /** Whether a hold on this component opened the menu during the press now being released:
        a control that acts in its own release handler (rather than by a click) asks this there
        and does nothing when it is true. */
    static bool isPressTakenByMenu(const juce::Component& c);

    juce::Component* const menuParent;
    KRManager& manager;
    /** Shared with the open menu's handler: JUCE deletes a menu left open when the editor closes
        only after the editor is gone, and the menu must not outlive its look. */
    std::shared_ptr<KRPopupLAF> popupLookAndFeel = std::make_shared<KRPopupLAF>();
    std::unique_ptr<juce::PopupMenu> menu;
    std::unique_ptr<KRTouchAndHold> touchAndHold;

private:
    bool isInOwnEditor(const juce::Component* c) const;
    void holdElapsed(const juce::MouseEvent& e);

    // Whether the press in progress is still a hold.
    KRHoldOrDrag holdOrDrag;

    // Set when a hold opened a menu during the current press, on the listener and as a property
    // of the held component, whose release handlers run before this listener's mouseUp.
    bool pressTakenByMenu = false;
    juce::Component::SafePointer<juce::Component> heldComponent;
    static inline const juce::Identifier pressTakenProperty{"pressTakenByLearnMenu"};

    void endPress();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRGlobalMouseListener)
};
