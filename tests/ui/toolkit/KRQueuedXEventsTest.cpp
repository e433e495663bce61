#include "support/KRWait.h"
#include "support/KRX11.h"
#include "ui/toolkit/KRQueuedXEvents.h"

#include <gtest/gtest.h>

namespace
{
struct Clicks : juce::Component
{
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
    void mouseUp(const juce::MouseEvent&) override { ++releases; }

    int presses = 0, releases = 0;
};
} // namespace

// A click whose events an Xlib call made outside JUCE's handler of the X socket has read (a
// sync, as a repaint makes one) is handled without any other event coming: the socket is empty
// then, and JUCE's loop alone would sleep on them until the next event.
TEST(KRQueuedXEvents, AClickXlibReadOutsideJucesHandlerIsHandledWithoutAnotherEvent)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no X display";

    KRX11::prepareForWindows();
    const juce::SharedResourcePointer<KRQueuedXEvents> queued; // as every editor holds it
    Clicks clicks;
    clicks.setBounds(100, 100, 200, 200);
    clicks.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    clicks.setVisible(true);
    KRX11::keepPointerFromOtherProcesses(clicks);
    KRX11::dispatchPendingEvents(clicks);

    ASSERT_GE(KRX11::queueClickUnhandled(clicks, {20, 20}), 2);

    EXPECT_TRUE(KRWait::until([&] { return clicks.releases == 1; })) << clicks.presses << " presses";
    EXPECT_EQ(clicks.presses, 1);
}
