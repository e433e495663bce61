#include "ui/toolkit/KRGlobalMouseListener.h"

#include "core/KRManager.h"
#include "engine/KRMidiMappingsManager.h"
#include "library/KRLibraryManager.h"
#include "ui/toolkit/KRLearnMenuContent.h"

KRGlobalMouseListener::KRGlobalMouseListener(KRManager& managerToUse, juce::Component& parent)
    : menuParent(&parent), manager(managerToUse), touchAndHold(std::make_unique<KRTouchAndHold>())
{
    touchAndHold->onTouchAndHold = [this](const juce::MouseEvent* e)
    {
        if (e != nullptr)
            holdElapsed(*e);
    };
}

KRGlobalMouseListener::~KRGlobalMouseListener()
{
    touchAndHold->stopTimer();
}

bool KRGlobalMouseListener::isInOwnEditor(const juce::Component* c) const
{
    return c != nullptr && (c == menuParent || menuParent->isParentOf(c));
}

//==============================================================================
void KRGlobalMouseListener::mouseDown(const juce::MouseEvent& e)
{
    endPress();

    if (isInOwnEditor(e.eventComponent))
    {
        touchAndHold->startTouch(e);
        holdOrDrag.pressed(e);
    }
}

void KRGlobalMouseListener::mouseDrag(const juce::MouseEvent& e)
{
    if (touchAndHold->isTimerRunning() && holdOrDrag.dragged(e))
        touchAndHold->stopTimer();
}

void KRGlobalMouseListener::mouseUp(const juce::MouseEvent& e)
{
    if (touchAndHold->isTimerRunning())
        touchAndHold->stopTimer();

    if (e.mods.isRightButtonDown() && !pressTakenByMenu)
        showPopupForComponent(e);

    endPress();
}

void KRGlobalMouseListener::endPress()
{
    holdOrDrag.released();
    pressTakenByMenu = false;

    if (heldComponent != nullptr)
        heldComponent->getProperties().remove(pressTakenProperty);

    heldComponent = nullptr;
}

bool KRGlobalMouseListener::isPressTakenByMenu(const juce::Component& c)
{
    return c.getProperties()[pressTakenProperty];
}

void KRGlobalMouseListener::holdElapsed(const juce::MouseEvent& e)
{
    // The last move may have changed the value after this listener saw it.
    if (holdOrDrag.isDrag() || !showPopupForComponent(e))
        return;

    pressTakenByMenu = true;
    heldComponent = e.eventComponent;
    if (heldComponent != nullptr)
        heldComponent->getProperties().set(pressTakenProperty, true);

    // The release is still to come and would click a held button: the press ends here. The menu
    // is modal, so no drag re-presses it before the release.
    if (auto* button = dynamic_cast<juce::Button*>(e.eventComponent))
        button->setState(juce::Button::buttonNormal);
}

//==============================================================================
bool KRGlobalMouseListener::showPopupForComponent(const juce::MouseEvent& e)
{
    auto* c = e.eventComponent;
    if (!isInOwnEditor(c))
        return false;

    auto& mappings = *manager.midiMappingsManager;
    const auto content =
        KRLearnMenuContent::forControl(c->getComponentID(), e.getMouseDownX(), c->getWidth(), mappings,
                                       manager.libraryManager->getQuickPresetsState());
    if (!content)
        return false;

    menu = std::make_unique<juce::PopupMenu>();
    menu->setLookAndFeel(popupLookAndFeel.get());
    menu->addSectionHeader(content->header);
    menu->addItem(KRLearnMenuContent::learnOrRemoveItem, content->learnOrRemoveText(), true, true);

    if (content->presetSlotToClear >= 0)
        menu->addItem(KRLearnMenuContent::clearPresetItem, "CLEAR PRESET", true, true);

    const auto mouse = juce::Desktop::getMousePosition();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(c)
                             .withTargetScreenArea({mouse.x, mouse.y, 0, 0})
                             .withParentComponent(menuParent);

    // The handler outlives neither the instance nor this listener's editor by pointer: it keeps
    // the menu's contents and a weak reference to the mappings. It also keeps the look, which
    // JUCE releases with the handler, after deleting the menu.
    juce::WeakReference<KRMidiMappingsManager> weakMappings(&mappings);
    menu->showMenuAsync(options,
                        [chosen = *content, weakMappings, look = popupLookAndFeel](int itemID)
                        {
                            juce::ignoreUnused(look);

                            if (auto* m = weakMappings.get())
                                chosen.choose(itemID, *m);
                        });
    return true;
}
