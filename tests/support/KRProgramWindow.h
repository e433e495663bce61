#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include <sys/types.h>

/** The built standalone program, started as a new user would (HOME in a folder of its own), and
    driven as a user drives it: by the X server's own pointer and keyboard (XTest), which go where
    the window manager's focus and the pointer send them, and seen only through what the screen
    shows. The test process speaks to the X server (DISPLAY) over a connection of its own, apart
    from JUCE's. Window ids are the X server's. */
class KRProgramWindow
{
public:
    /** Starts program with HOME set to home, its output going to home/program.log. */
    KRProgramWindow(const juce::String& program, const juce::File& home);

    /** Quits the program (quit()). */
    ~KRProgramWindow();

    bool started() const;

    /** Asks the program to quit (SIGTERM), and ends it for good when it has not within capMs;
        true when it ended by itself with status 0. */
    bool quit(int capMs = 30000);

    /** The program's viewable window of this title, 0 while there is none. */
    unsigned long findWindow(const juce::String& title) const;

    /** Where a window's content lies on the screen. */
    juce::Rectangle<int> screenBoundsOf(unsigned long window) const;

    /** The window the X server sends the keys to now (1 for the one under the pointer). */
    unsigned long focusedWindow() const;

    /** Moves the pointer to a point of the screen. */
    void moveTo(juce::Point<int> onScreen);

    /** Moves the pointer to a point of the screen and clicks the left button there. */
    void clickAt(juce::Point<int> onScreen);

    /** Presses a key and lets it go, by X key symbol, with Shift held where the symbol needs it. */
    void typeKey(unsigned long keySymbol);

    /** Types plain ASCII text key by key. */
    void typeText(const juce::String& text);

    /** The screen's pixels in an area, as shown now. */
    juce::Image grab(juce::Rectangle<int> onScreen) const;

    static constexpr unsigned long escapeKey = 0xff1b; // XK_Escape

private:
    struct Connection;
    std::unique_ptr<Connection> x;
    pid_t pid = -1;

    JUCE_DECLARE_NON_COPYABLE(KRProgramWindow)
};
