#include "standalone/KRStandaloneWindow.h"

#include "core/KRColours.h"
#include "standalone/KRStandaloneHolder.h"
#include "standalone/KRWindowManagerHints.h"

namespace
{
juce::ComponentBoundsConstrainer* constrainerOf(juce::Component* content)
{
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(content);
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}
} // namespace

KRStandaloneWindow::KRStandaloneWindow(const juce::String& title)
    : juce::DocumentWindow(title, KRColours::background,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
{
    // Well inside the 3 s after which JUCE drops an image not painted into.
    idleKeeper.startTimer(1000);
}

KRStandaloneWindow::~KRStandaloneWindow()
{
    idleKeeper.stopTimer();
    holder.reset();
}

void KRStandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}

//==============================================================================
juce::Rectangle<int> KRStandaloneWindow::allowedContentSize(juce::Rectangle<int> size) const
{
    auto* content = getContentComponent();
    auto* editorConstrainer = constrainerOf(content);

    if (editorConstrainer == nullptr)
        return size;

    // As the editor's corner would: the side that moved less from the editor's present shape
    // gives way.
    editorConstrainer->checkBounds(size, content->getLocalBounds(), {}, false, false, true, true);
    return size;
}

void KRStandaloneWindow::resized()
{
    const auto border = getContentComponentBorder();
    const auto area = border.subtractedFrom(getLocalBounds()).withZeroOrigin();
    const auto allowed = allowedContentSize(area);

    // A size from outside that the editor does not allow: the window takes the nearest one it
    // does, where it is, and the editor is laid out only at that one.
    if (getContentComponent() != nullptr && !isMinimised() && allowed != area)
    {
        resizeInPlace(
            {allowed.getWidth() + border.getLeftAndRight(), allowed.getHeight() + border.getTopAndBottom()});
        return;
    }

    juce::DocumentWindow::resized();
    updateWindowManagerHints();
}

void KRStandaloneWindow::childBoundsChanged(juce::Component* child)
{
    // The window follows the editor's corner, as JUCE's window would, but where it is.
    if (child != nullptr && child == getContentComponent() && isShowing())
    {
        const auto border = getContentComponentBorder();
        resizeInPlace(
            {child->getWidth() + border.getLeftAndRight(), child->getHeight() + border.getTopAndBottom()});
        return;
    }

    juce::DocumentWindow::childBoundsChanged(child);
}

void KRStandaloneWindow::resizeInPlace(juce::Point<int> size)
{
    if (size == juce::Point<int>(getWidth(), getHeight()))
        return;

    // Painted on screen, the window asks the window manager for the size without a position,
    // which JUCE would name too. Until its first paint JUCE sizes it at once: that paint sets the
    // native window's bounds once more, to the component's, and would undo a size asked for.
    if (!hasBeenPainted() || !KRWindowManagerHints::requestSize(*this, size))
        setSize(size.x, size.y);
}

bool KRStandaloneWindow::hasBeenPainted() const
{
    auto* peer = getPeer();
    return isShowing() && peer != nullptr && peer->getNativeHandle() == paintedWindow;
}

void KRStandaloneWindow::moved()
{
    juce::DocumentWindow::moved();

    // JUCE's own move replaces the window's size hints with its position and size alone.
    updateWindowManagerHints();
}

void KRStandaloneWindow::visibilityChanged()
{
    // Painted once before JUCE shows the native window (the window's base does, bringing it to
    // the front). JUCE's first paint of a native window sets its bounds once more, to the
    // component's: made on screen, it may come when JUCE knows the frame the window manager put
    // around the window but not yet where the window manager placed it, and it then moves the
    // window off that place by the frame's size. Painted again on screen, whether or not JUCE has
    // yet heard that the window shows.
    if (auto* peer = getPeer(); peer != nullptr && isVisible() && peer->getNativeHandle() != paintedWindow)
    {
        peer->performAnyPendingRepaintsNow();
        repaint();
    }

    juce::DocumentWindow::visibilityChanged();
    updateWindowManagerHints();
}

void KRStandaloneWindow::paintOverChildren(juce::Graphics& g)
{
    juce::DocumentWindow::paintOverChildren(g);

    // The first paint of a native window sets its bounds once more, which drops the hints again
    // without a move or resize to tell of it.
    if (auto* peer = getPeer(); peer != nullptr && peer->getNativeHandle() != paintedWindow)
    {
        paintedWindow = peer->getNativeHandle();
        updateWindowManagerHints();
    }
}

void KRStandaloneWindow::IdleKeeper::timerCallback()
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return;

    // Paints whatever is pending (mostly nothing), which stamps the image as just used.
    peer->performAnyPendingRepaintsNow();
    window.tellFrameSize();
}

void KRStandaloneWindow::tellFrameSize()
{
    auto* peer = getPeer();
    if (peer == nullptr || peer->getNativeHandle() == frameToldWindow)
        return;

    if (KRWindowManagerHints::tellFrameSize(*this))
        frameToldWindow = peer->getNativeHandle();
}

void KRStandaloneWindow::updateWindowManagerHints()
{
    auto* editorConstrainer = constrainerOf(getContentComponent());

    if (editorConstrainer == nullptr || !isOnDesktop())
        return;

    const auto border = getContentComponentBorder();
    const juce::Point<int> frame(border.getLeftAndRight(), border.getTopAndBottom());
    const juce::Point<int> minimum(editorConstrainer->getMinimumWidth(),
                                   editorConstrainer->getMinimumHeight());
    const juce::Point<int> maximum(editorConstrainer->getMaximumWidth(),
                                   editorConstrainer->getMaximumHeight());
    KRWindowManagerHints::set(*this, frame + minimum, frame + maximum,
                              editorConstrainer->getFixedAspectRatio());
    tellFrameSize();
}
