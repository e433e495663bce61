#pragma once

#include "library/KRLibraryFixture.h"
#include "support/KRDesktopMouse.h"
#include "support/KRScopedMonitor.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KREditor.h"

#include <memory>

/** A fresh instance on an empty presets folder (as at the first start) with its editor open on
    the desktop at 1067 x 800, driven through its window by the mouse and by real key presses. */
class EditorFixture : public LibraryFixture
{
protected:
    EditorFixture() { openEditor(); }
    ~EditorFixture() override { closeEditor(); }

    void openEditor()
    {
        editor = std::make_unique<KREditor>(instance->processor);
        mouse = std::make_unique<KRDesktopMouse>(*editor);
        KRX11::dispatchPendingEvents(*editor);
    }

    void closeEditor()
    {
        mouse.reset();
        editor.reset();
    }

    KRManager& manager() { return instance->manager; }
    KRPlayhead& playhead() { return instance->playhead; }

    /** Where a point of one of the editor's components lies in the editor. */
    juce::Point<float> inEditor(juce::Component& c, juce::Point<float> p)
    {
        return editor->getLocalPoint(&c, p);
    }

    juce::Point<float> centreOf(juce::Component& c)
    {
        return inEditor(c, c.getLocalBounds().getCentre().toFloat());
    }

    /** A click in the middle of a component, then what it posted. */
    void click(juce::Component& c, juce::ModifierKeys button = KRUiTest::leftButton)
    {
        mouse->click(centreOf(c), button);
        settle();
    }

    void doubleClick(juce::Component& c)
    {
        mouse->doubleClick(centreOf(c));
        settle();
    }

    /** A key typed into the editor's window, by X key symbol. */
    void pressKey(unsigned long keySymbol)
    {
        KRX11::pressKey(*editor, keySymbol);
        settle();
    }

    /** Types plain ASCII text key by key: lower-case letters, digits, blanks and the characters
        typed without shift. */
    void typeKeys(const juce::String& text)
    {
        for (auto c : text)
            KRX11::pressKey(*editor, (unsigned long)c);
        settle();
    }

    /** Lets the editor's window handle what has reached it and the message loop what that posted
        in turn, until nothing more waits. A timer's work is not waited for: a test expecting it
        waits for what the timer does. */
    void settle()
    {
        if (editor != nullptr)
            KRX11::dispatchPendingEvents(*editor);
        else
            KRMessageLoop::runUntilIdle();
    }

    KRScopedMonitor monitor{1024};
    std::unique_ptr<KREditor> editor;
    std::unique_ptr<KRDesktopMouse> mouse;
};
