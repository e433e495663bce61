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

/** A window that counts the clicks it is given, on the desktop. */
struct ClickWindow
{
    ClickWindow()
    {
        KRX11::prepareForWindows();
        clicks.setBounds(100, 100, 200, 200);
        clicks.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        clicks.setVisible(true);
        KRX11::keepPointerFromOtherProcesses(clicks);
        KRX11::dispatchPendingEvents(clicks);
    }

    Clicks clicks;
};
} // namespace

// A click whose events an Xlib call made outside JUCE's handler of the X socket has read (a
// sync, as a repaint makes one) is handled without any other event coming: the socket is empty
// then, and JUCE's loop alone would sleep on them until the next event.
TEST(KRQueuedXEvents, AClickXlibReadOutsideJucesHandlerIsHandledWithoutAnotherEvent)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no X display";

    const juce::SharedResourcePointer<KRQueuedXEvents> queued; // as every editor holds it
    ClickWindow window;
    auto& clicks = window.clicks;

    ASSERT_GE(KRX11::queueClickUnhandled(clicks, {20, 20}), 2);

    EXPECT_TRUE(KRWait::until([&] { return clicks.releases == 1; })) << clicks.presses << " presses";
    EXPECT_EQ(clicks.presses, 1);
}

// The last editor closed while its wake was still to be handled: the next one's wakes still come.
TEST(KRQueuedXEvents, AnEditorOpenedAfterOneClosedWithAWakeUnhandledIsWokenToo)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no X display";

    ClickWindow window;
    auto& clicks = window.clicks;
    {
        const juce::SharedResourcePointer<KRQueuedXEvents> closing;
        ASSERT_GE(KRX11::queueClickUnhandled(clicks, {20, 20}), 2);
    }
    KRX11::dispatchPendingEvents(clicks);
    ASSERT_EQ(clicks.releases, 1);

    const juce::SharedResourcePointer<KRQueuedXEvents> opened;
    ASSERT_GE(KRX11::queueClickUnhandled(clicks, {20, 20}), 2);
    EXPECT_TRUE(KRWait::until([&] { return clicks.releases == 2; })) << clicks.presses << " presses";
    EXPECT_EQ(clicks.presses, 2);
}
