// The X headers come with JUCE's own declarations only when asked for before the first include,
// and only the GUI module: X's macros break other modules' names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "KRProgramWindow.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// Holds the test's own X connection, opened in the constructor and closed in the destructor; it
// stays null when DISPLAY cannot be opened, and then no program is started.
struct KRProgramWindow::Connection
{
    ::Display* display = nullptr;
};

namespace
{
void pause(int ms)
{
    juce::Thread::sleep(ms);
}

/** Windows come and go while the tree is walked: a look at one just gone is no error. */
int ignoreError(::Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

KRProgramWindow::KRProgramWindow(const juce::String& program, const juce::File& home)
    : x(std::make_unique<Connection>())
{
    // When this fails, the program is never spawned, so pid stays -1 and started() is false.
    x->display = XOpenDisplay(nullptr);
    if (x->display == nullptr)
        return;
    // The handler is process-wide; it drops errors for windows destroyed between XQueryTree and a
    // later property read, which Xlib's default handler would treat as fatal.
    XSetErrorHandler(ignoreError);

    const auto log = home.getChildFile("program.log").getFullPathName();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to the log, truncated at each start; the next step makes
    // descriptor 2 a copy of 1, so errors land in the same file.
    posix_spawn_file_actions_addopen(&actions, 1, log.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    // Every inherited variable except HOME is copied, and HOME is appended once, so the child sees
    // exactly one HOME.
    juce::StringArray environment;
    for (auto** e = environ; *e != nullptr; ++e)
        if (!juce::String(*e).startsWith("HOME="))
            environment.add(*e);
    environment.add("HOME=" + home.getFullPathName());

    // These pointers point into the strings of environment and program, which outlive the
    // posix_spawn call below.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(const_cast<char*>(e.toRawUTF8()));
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.toRawUTF8()), nullptr};

    // posix_spawn does not search PATH, so program must be a path. A failed spawn leaves pid -1,
    // which makes started() false and quit() do nothing.
    if (posix_spawn(&pid, program.toRawUTF8(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

KRProgramWindow::~KRProgramWindow()
{
    // The program is ended, within quit's default 30 s cap, before the connection is closed.
    quit();
    if (x->display != nullptr)
        XCloseDisplay(x->display);
}

bool KRProgramWindow::started() const
{
    return x->display != nullptr && pid > 0;
}

bool KRProgramWindow::quit(int capMs)
{
    if (pid <= 0)
        return true;

    kill(pid, SIGTERM);
    // For example, capMs 30000 allows at most about 1500 polls spaced 20 ms apart.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)capMs;
    int status = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // With WNOHANG, waitpid returns 0 while the child still runs; only a return equal to pid
        // means it ended and was reaped.
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            // An end by a signal, including the SIGTERM itself when the program does not handle
            // it, counts as false.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        pause(20);
    }

    // Past the cap, the child is killed and reaped with a blocking wait, so no zombie is left
    // behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return false;
}

namespace
{
bool belongsTo(::Display* display, ::Window w, pid_t pid)
{
    // With only_if_exists, None means no client ever named this atom, so no window can carry it.
    const auto atom = XInternAtom(display, "_NET_WM_PID", True);
    if (atom == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    auto ours = false;
    // Reads one item of type CARDINAL; Xlib hands format-32 data back as an array of long, hence
    // the cast below.
    if (XGetWindowProperty(display, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr)
    {
        ours = count == 1 && (pid_t) * (const long*)data == pid;
        XFree(data);
    }
    return ours;
}

/** A window's title: its _NET_WM_NAME (UTF-8, as JUCE sets it), or else its WM_NAME. */
juce::String titleOf(::Display* display, ::Window w)
{
    const auto atom = XInternAtom(display, "_NET_WM_NAME", True);
    const auto utf8 = XInternAtom(display, "UTF8_STRING", True);
    if (atom != None && utf8 != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // At most 1024 32-bit units (4096 bytes) are read, so a longer title is cut short.
        if (XGetWindowProperty(display, w, atom, 0, 1024, False, utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr)
        {
            const auto title = juce::String::fromUTF8((const char*)data, (int)count);
            XFree(data);
            // An empty _NET_WM_NAME falls through to WM_NAME rather than counting as an empty
            // title.
            if (count > 0)
                return title;
        }
    }

    XTextProperty property{};
    if (XGetWMName(display, w, &property) == 0 || property.value == nullptr)
        return {};
    const auto title = juce::String::fromUTF8((const char*)property.value, (int)property.nitems);
    XFree(property.value);
    return title;
}

::Window find(::Display* display, ::Window w, const juce::String& title, pid_t pid)
{
    // The search is depth-first. A window matches when its title, its _NET_WM_PID and its viewable
    // state all agree; otherwise its children are searched in XQueryTree's order, and the first
    // match is returned. Walking the whole tree also reaches client windows that a window manager
    // has placed inside frames.
    XWindowAttributes attributes{};
    if (titleOf(display, w) == title && belongsTo(display, w, pid) &&
        XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable)
        return w;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    // A window destroyed since its parent was listed fails here and is skipped as 0.
    if (!XQueryTree(display, w, &root, &parent, &children, &numChildren))
        return 0;

    ::Window found = 0;
    for (unsigned int i = 0; i < numChildren && found == 0; ++i)
        found = find(display, children[i], title, pid);

    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

unsigned long KRProgramWindow::findWindow(const juce::String& title) const
{
    return find(x->display, DefaultRootWindow(x->display), title, pid);
}

juce::Rectangle<int> KRProgramWindow::screenBoundsOf(unsigned long window) const
{
    XWindowAttributes attributes{};
    if (window == 0 || !XGetWindowAttributes(x->display, window, &attributes))
        return {};

    int left = 0, top = 0;
    ::Window child = 0;
    // Maps the window's origin to root coordinates; the width and height are the content size,
    // without any frame.
    XTranslateCoordinates(x->display, window, DefaultRootWindow(x->display), 0, 0, &left, &top, &child);
    return {left, top, attributes.width, attributes.height};
}

unsigned long KRProgramWindow::focusedWindow() const
{
    ::Window focused = 0;
    int revert = 0;
    // Besides real window ids, this can return None (0) or PointerRoot (1).
    XGetInputFocus(x->display, &focused, &revert);
    return focused;
}

void KRProgramWindow::moveTo(juce::Point<int> onScreen)
{
    // Screen -1 means the current screen. XSync makes the server handle the event before this
    // returns.
    XTestFakeMotionEvent(x->display, -1, onScreen.x, onScreen.y, CurrentTime);
    XSync(x->display, False);
}

void KRProgramWindow::clickAt(juce::Point<int> onScreen)
{
    moveTo(onScreen);
    pause(50);
    XTestFakeButtonEvent(x->display, 1, True, CurrentTime);
    XSync(x->display, False);
    pause(20);
    XTestFakeButtonEvent(x->display, 1, False, CurrentTime);
    XSync(x->display, False);
}

void KRProgramWindow::typeKey(unsigned long keySymbol)
{
    auto* display = x->display;
    const auto code = XKeysymToKeycode(display, keySymbol);
    // A key whose level-0 symbol differs from the one wanted gets Shift: 'A' (0x41) shares a key
    // with 'a', whose level-0 symbol is 0x61, so Shift is held, while 'a' itself needs none.
    const auto shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keySymbol;
    const auto shift = XKeysymToKeycode(display, XK_Shift_L);

    // Shift is pressed before the key and let go after it.
    if (shifted)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    pause(20);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    pause(20);
}

void KRProgramWindow::typeText(const juce::String& text)
{
    // Each character's code is passed as a key symbol; for Latin-1 characters, including ASCII,
    // the two are equal.
    for (auto c : text)
        typeKey((unsigned long)c);
}

juce::Image KRProgramWindow::grab(juce::Rectangle<int> onScreen) const
{
    // A size of zero or less is raised to 1. The image starts cleared, so it comes back black when
    // XGetImage fails.
    const auto width = juce::jmax(1, onScreen.getWidth());
    const auto height = juce::jmax(1, onScreen.getHeight());
    juce::Image image(juce::Image::RGB, width, height, true);

    auto* shot = XGetImage(x->display, DefaultRootWindow(x->display), onScreen.getX(), onScreen.getY(),
                           (unsigned int)width, (unsigned int)height, AllPlanes, ZPixmap);
    if (shot == nullptr)
        return image;

    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const auto p = XGetPixel(shot, column, row);
            // Each pixel is split as 0xRRGGBB: for example, 0x336699 gives red 0x33, green 0x66
            // and blue 0x99.
            image.setPixelAt(column, row,
                             juce::Colour((juce::uint8)(p >> 16), (juce::uint8)(p >> 8), (juce::uint8)p));
        }

    XDestroyImage(shot);
    return image;
}
