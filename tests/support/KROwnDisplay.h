#pragma once

#include <sys/types.h>

/** Gives the test program an X server of its own (Xvfb) for its lifetime, when the environment
    asks for one with OSTINEL_OWN_DISPLAY=1, and points DISPLAY at it.

    Test programs run side by side on one shared display take keyboard focus from each other:
    a window that asks for focus gets it only if no other program's window took it in between,
    so a test that presses keys could find them going nowhere on a busy machine. A display per
    program leaves each test alone with its own windows.

    Without the variable, or when no Xvfb can be started, the inherited DISPLAY is kept. Build it
    first thing in main, before JUCE opens the display. */
class KROwnDisplay
{
public:
    KROwnDisplay();
    ~KROwnDisplay();

    KROwnDisplay(const KROwnDisplay&) = delete;
    KROwnDisplay& operator=(const KROwnDisplay&) = delete;

private:
    bool start(int number);

    pid_t server = -1;
};
