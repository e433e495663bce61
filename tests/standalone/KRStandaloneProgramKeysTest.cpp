#include "core/KRColours.h"
#include "core/KRProcessor.h"
#include "library/KRLibraryPanel.h"
#include "support/KRProgramWindow.h"
#include "support/KRStalledShare.h"
#include "support/KRWait.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRPresetController.h"
#include "ui/toolkit/KREditor.h"
#include "ui/toolkit/KRPopupController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
/** Where the controls a user reaches for lie in the program's windows, taken from the program's
    own components laid out as it lays them out: an editor of the window's size, a message box
    over it, and JUCE's own file dialog as the program opens it where Linux has no dialog program. */
struct Layout
{
    juce::Rectangle<int> editor, libraryButton, exportButton, boxStrip, box;
    // How the buttons look where they lie, the library button on the page the program opens at.
    juce::Image libraryButtonLook, exportButtonLook;
    juce::Rectangle<int> dialog, fileBox, openButton;
    juce::Colour dialogBackground;
};

template <typename T> T* findIn(juce::Component& parent, std::function<bool(T&)> matches)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<T*>(child); c != nullptr && matches(*c))
            return c;
        if (auto* found = findIn<T>(*child, matches))
            return found;
    }
    return nullptr;
}

Layout layOut()
{
    Layout layout;
    auto processor = std::make_unique<KRProcessor>();
    {
        auto owned = std::make_unique<KREditor>(*processor);
        auto& editor = *owned;
        layout.editor = editor.getLocalBounds();
        auto& library = *editor.headerPanel->presetController->libraryButton;
        layout.libraryButton = editor.getLocalArea(&library, library.getLocalBounds());
        layout.libraryButtonLook = editor.createComponentSnapshot(layout.libraryButton);
        processor->manager.setShowLibrary(true, false);
        auto& exportButton = *editor.libraryPanel->exportButton;
        layout.exportButton = editor.getLocalArea(&exportButton, exportButton.getLocalBounds());
        layout.exportButtonLook = editor.createComponentSnapshot(layout.exportButton);
    }

    KRPopupController overlay;
    overlay.setBounds(layout.editor);
    overlay.add(KRPopupType::presetLoadFailed, "Init", nullptr, nullptr);
    auto& box = *overlay.popups.back();
    layout.box = box.getBounds();
    layout.boxStrip = overlay.getLocalArea(&box, box.okButton->getBounds());

    using Browser = juce::FileBrowserComponent;
    juce::WildcardFileFilter filter({}, "*", {});
    Browser browser(Browser::openMode | Browser::canSelectDirectories,
                    juce::File::getCurrentWorkingDirectory(), &filter, nullptr);
    juce::FileChooserDialogBox dialog("Please select the destination Folder...", {}, browser, false,
                                      browser.findColour(juce::AlertWindow::backgroundColourId), nullptr);
    dialog.centreWithDefaultSize(nullptr);
    layout.dialog = dialog.getLocalBounds();
    layout.dialogBackground = dialog.getBackgroundColour();
    auto* fileBox =
        findIn<juce::TextEditor>(browser, [&browser](auto& t) { return t.getParentComponent() == &browser; });
    auto* open = findIn<juce::TextButton>(dialog, [&browser](auto& b)
                                          { return b.getButtonText() == browser.getActionVerb(); });
    if (fileBox != nullptr)
        layout.fileBox = dialog.getLocalArea(fileBox, fileBox->getLocalBounds());
    if (open != nullptr)
        layout.openButton = dialog.getLocalArea(open, open->getLocalBounds());
    return layout;
}

/** How many pixels of an image are within a few steps of a colour, in parts of the whole. */
float shareOf(const juce::Image& image, juce::Colour colour, int tolerance = 3)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - colour.getRed()) <= tolerance &&
                std::abs(p.getGreen() - colour.getGreen()) <= tolerance &&
                std::abs(p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return (float)count / (float)(image.getWidth() * image.getHeight());
}

/** Whether the screen shows what an image of the same size shows, but for a few pixels: the
    program and this test draw with the same code, fonts and scale. */
bool looksLike(const juce::Image& shown, const juce::Image& expected)
{
    if (shown.getBounds() != expected.getBounds())
        return false;

    int count = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
        {
            const auto p = shown.getPixelAt(x, y), q = expected.getPixelAt(x, y);
            if (std::abs(p.getRed() - q.getRed()) <= 8 && std::abs(p.getGreen() - q.getGreen()) <= 8 &&
                std::abs(p.getBlue() - q.getBlue()) <= 8)
                ++count;
        }
    return (float)count / (float)(shown.getWidth() * shown.getHeight()) > 0.97f;
}

float differenceBetween(const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++count;
    return (float)count / (float)(a.getWidth() * a.getHeight());
}
} // namespace

// The program's own dialog holds the keyboard focus when its answer starts the backup, whose
// waiting box comes up in the program's window; once that box offers STOP WAITING, the first
// Escape the user types stops waiting. Run as a user runs it: the built program, a fresh one each
// time, under a window manager, with the X server's own pointer and keys, and a backup folder on a
// share whose syncs never answer. Started by tests/CMakeLists.txt under twm; skipped elsewhere.
TEST(StandaloneProgramKeys, OneEscapeStopsWaitingAfterTheProgramsOwnDialog)
{
    const auto* program = std::getenv("OSTINEL_STANDALONE_PROGRAM");
    if (program == nullptr || std::getenv("OSTINEL_WINDOW_MANAGER") == nullptr)
        GTEST_SKIP() << "runs the built program under a window manager (tests/CMakeLists.txt)";
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    const auto layout = layOut();
    ASSERT_FALSE(layout.fileBox.isEmpty());
    ASSERT_FALSE(layout.openButton.isEmpty());

    constexpr int runs = 5;
    for (int run = 1; run <= runs; ++run)
    {
        SCOPED_TRACE(testing::Message() << "run " << run << " of " << runs);

        KRStalledShare share;
        ASSERT_TRUE(share.isMounted()) << share.getError();
        ASSERT_TRUE(share.getBackingFolder().getChildFile("Backups").createDirectory());
        share.stall(KRStalledShare::Call::sync);

        const auto home = juce::File::createTempFile("-program-home");
        ASSERT_TRUE(home.createDirectory());
        KRProgramWindow window(program, home);
        // Released before the program is asked to quit, also where a step fails: a program waiting
        // for the share's answer can be ended by no signal.
        KRStalledShare::ScopedRelease releaseAtEnd(share);
        ASSERT_TRUE(window.started());

        const auto log = [&home] { return home.getChildFile("program.log").loadFileAsString(); };

        // The window, at the editor's size.
        unsigned long main = 0;
        ASSERT_TRUE(KRWait::until([&] { return (main = window.findWindow("Ostinel 2")) != 0; }, 60000))
            << log();
        ASSERT_TRUE(KRWait::until(
            [&] { return window.screenBoundsOf(main).getWidth() == layout.editor.getWidth(); }));
        const auto editor = window.screenBoundsOf(main);
        ASSERT_EQ(editor.getHeight(), layout.editor.getHeight());
        const auto onScreen = [&editor](juce::Rectangle<int> r) { return r + editor.getPosition(); };

        // "..." opens the library once the window shows it (a window on screen may not be drawn
        // yet, and a click before goes nowhere); then "Backup & Export" shows where it lies.
        const auto libraryArea = onScreen(layout.libraryButton);
        ASSERT_TRUE(KRWait::until([&] { return looksLike(window.grab(libraryArea), layout.libraryButtonLook); }))
            << "the window does not show its library button";
        window.clickAt(libraryArea.getCentre());
        const auto exportArea = onScreen(layout.exportButton);
        ASSERT_TRUE(KRWait::until([&] { return looksLike(window.grab(exportArea), layout.exportButtonLook); }))
            << "the library did not open";

        // Backup & Export, then the share's folder typed into the dialog's file box, then Open.
        window.clickAt(exportArea.getCentre());
        unsigned long dialog = 0;
        ASSERT_TRUE(KRWait::until(
            [&] { return (dialog = window.findWindow("Please select the destination Folder...")) != 0; }))
            << log();
        ASSERT_TRUE(KRWait::until(
            [&] { return window.screenBoundsOf(dialog).getWidth() == layout.dialog.getWidth(); }));
        // The window manager gives the keys to the window under the pointer, so the pointer goes
        // into the dialog first; once it has the keys, the window manager has framed it and it
        // lies where it stays. JUCE may learn that its window has the keys only with the next
        // event the X server sends it, and then hands them to the dialog itself: the click into
        // the file box comes after. The box shows that it has the keys (its outline lights), then
        // what was typed.
        window.moveTo(window.screenBoundsOf(dialog).getCentre());
        ASSERT_TRUE(KRWait::until([&] { return window.focusedWindow() == dialog; }))
            << "the keys go elsewhere";
        // Where it is drawn: it may still move once on screen (the window manager's frame, JUCE's
        // own move after its first paint), so its top rows must show its background.
        juce::Rectangle<int> dialogArea;
        ASSERT_TRUE(KRWait::until(
            [&]
            {
                dialogArea = window.screenBoundsOf(dialog);
                return shareOf(window.grab(dialogArea.withHeight(6)), layout.dialogBackground) > 0.9f;
            }))
            << "the dialog is not drawn where it lies";
        const auto fileBox = layout.fileBox + dialogArea.getPosition();
        const auto emptyBox = window.grab(fileBox);
        window.clickAt(fileBox.getCentre());
        ASSERT_TRUE(KRWait::until([&] { return differenceBetween(window.grab(fileBox), emptyBox) > 0.0f; }))
            << "the file box did not take the keys";
        const auto focusedBox = window.grab(fileBox);
        window.typeText(share.getMountFolder().getChildFile("Backups").getFullPathName());
        ASSERT_TRUE(
            KRWait::until([&] { return differenceBetween(window.grab(fileBox), focusedBox) > 0.01f; }))
            << "the typed folder does not show";
        window.clickAt((layout.openButton + dialogArea.getPosition()).getCentre());
        ASSERT_TRUE(
            KRWait::until([&] { return window.findWindow("Please select the destination Folder...") == 0; }))
            << "the dialog did not take the folder";

        // The backup holds at its first sync; three seconds on the box offers STOP WAITING, white
        // letters in its strip.
        ASSERT_TRUE(share.waitUntilStalled(1)) << log();
        const auto strip = onScreen(layout.boxStrip);
        ASSERT_TRUE(KRWait::until(
            [&] { return shareOf(window.grab(strip), KRColours::whiteActiveText, 40) > 0.02f; }, 30000))
            << "no STOP WAITING";
        const auto boxShows = [&]
        { return shareOf(window.grab(onScreen(layout.box)), KRColours::warningWindowBackground) > 0.5f; };
        ASSERT_TRUE(boxShows());

        // One Escape, typed as the user types it.
        window.typeKey(KRProgramWindow::escapeKey);
        const auto stopped = KRWait::until([&] { return !boxShows(); }, 5000);
        EXPECT_TRUE(stopped) << "the first Escape did not stop waiting; the keys go to window 0x" << std::hex
                             << window.focusedWindow() << ", the program's is 0x" << main;
        if (!stopped)
        {
            window.typeKey(KRProgramWindow::escapeKey);
            EXPECT_TRUE(KRWait::until([&] { return !boxShows(); }, 5000)) << "nor did a second one";
        }

        share.release();
        EXPECT_TRUE(window.quit()) << log();
        home.deleteRecursively();
        if (!stopped)
            break;
    }
}
