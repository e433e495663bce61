/*
 * Tells, from one mouse event's modifier flags, whether a press, drag or release goes on to
 * juce::Button; only the press check writes its answer onto the button.
 */
#include "ui/toolkit/KRButtonGestures.h"

#include "core/KRGlobal.h"

namespace KRButtonGestures
{
bool acceptPress(juce::Button& button, const juce::MouseEvent& e, bool ignoreRightClick)
{
    const bool ignored = (ignoreRightClick && e.mods.isRightButtonDown()) || e.mods.isMiddleButtonDown();
    // Also written as false, which clears the flag an earlier ignored press left.
    button.getProperties().set(KRGlobal::rightClickIgnoredProps, ignored);
    return !ignored;
}

bool acceptDrag(const juce::MouseEvent& e)
{
    return !e.mods.isPopupMenu();
}

bool acceptRelease(const juce::MouseEvent& e, bool ignoreRightClick)
{
    return !((ignoreRightClick && e.mods.isRightButtonDown()) || e.mods.isMiddleButtonDown());
}
} // namespace KRButtonGestures
