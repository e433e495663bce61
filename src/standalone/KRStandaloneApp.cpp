#include "standalone/KRStandaloneApp.h"

#include "core/KRGlobal.h"
#include "standalone/KRStandaloneHolder.h"
#include "standalone/KRStandaloneWindow.h"
#include "ui/toolkit/KREditor.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{
std::atomic<bool> terminationRequested{false};

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

extern "C" void onTerminationSignal(int)
{
    terminationRequested = true;
}
} // namespace

/** Turns a SIGTERM into the system's quit request: the handler only sets a flag, and this timer
    passes it on from the message thread. */
class KRStandaloneApp::TerminationWatcher : private juce::Timer
{
public:
    explicit TerminationWatcher(KRStandaloneApp& appToUse) : app(appToUse)
    {
#if JUCE_LINUX || JUCE_BSD
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
#endif
        startTimer(50);
    }

    ~TerminationWatcher() override
    {
        stopTimer();
#if JUCE_LINUX || JUCE_BSD
        std::signal(SIGTERM, SIG_DFL);
#endif
    }

private:
    void timerCallback() override
    {
        if (terminationRequested.exchange(false))
            app.systemRequestedQuit();
    }

    KRStandaloneApp& app;
};

//==============================================================================
KRStandaloneApp::KRStandaloneApp()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
}

KRStandaloneApp::~KRStandaloneApp() = default;

const juce::String KRStandaloneApp::getApplicationVersion()
{
    return KRGlobal::programVersion;
}

void KRStandaloneApp::initialise(const juce::String&)
{
    // Without a display the editor has no monitor to take its size from: say so and stop, before
    // anything is built or written.
    if (const auto problem = missingDisplay(); problem.isNotEmpty())
    {
        std::fprintf(stderr, "%s\n", problem.toRawUTF8());
        setApplicationReturnValue(1);
        quit();
        return;
    }

    // Watched from the start, so that a request arriving while the devices open is not lost.
    terminationWatcher = std::make_unique<TerminationWatcher>(*this);

    window = createWindow(getApplicationName());
    window->setVisible(true);
}

juce::String KRStandaloneApp::missingDisplay()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        return {};

    const auto* name = std::getenv("DISPLAY");
    const auto why = name == nullptr || *name == 0 ? juce::String("DISPLAY is not set")
                                                   : "cannot open DISPLAY \"" + juce::String(name) + "\"";
    return "no X display: " + why + "; Ostinel 2 needs a display to show its window";
}

std::unique_ptr<KRStandaloneWindow> KRStandaloneApp::createWindow(const juce::String& title)
{
    auto newWindow = std::make_unique<KRStandaloneWindow>(title);
    newWindow->holder = std::make_unique<KRStandaloneHolder>();
    newWindow->setUsingNativeTitleBar(true);

    // Not owned: the holder deletes the editor. The window follows the editor's size from here on.
    newWindow->setContentNonOwned(newWindow->holder->editor.get(), true);
    newWindow->centreWithSize(newWindow->getWidth(), newWindow->getHeight());

    // On the desktop only now that its title bar, size and place are set. JUCE gives a window on
    // the desktop that changes to the native title bar a new native window and shows it at once,
    // at the size and place it had then; a window manager frames it there, and the size and place
    // asked for next race with what the window manager reports back.
    newWindow->addToDesktop();
    return newWindow;
}

void KRStandaloneApp::shutdown()
{
    terminationWatcher.reset();

    if (window != nullptr && window->holder != nullptr)
        window->holder->saveState();

    window.reset();
}

void KRStandaloneApp::systemRequestedQuit()
{
    handleQuitRequest([] { juce::JUCEApplicationBase::quit(); });
}

void KRStandaloneApp::handleQuitRequest(std::function<void()> quit, int retriesLeft)
{
    auto& modals = *juce::ModalComponentManager::getInstance();
    const auto numModals = modals.getNumModalComponents();

    for (int i = numModals; --i >= 0;)
        if (auto* component = modals.getModalComponent(i))
            component->exitModalState(0);

    if (numModals == 0 || retriesLeft <= 0)
    {
        quit();
        return;
    }

    // Dismissed components close asynchronously; ask again once they have had their turn.
    juce::Timer::callAfterDelay(quitRetryMs, [quit = std::move(quit), retriesLeft]
                                { handleQuitRequest(quit, retriesLeft - 1); });
}

JUCE_CREATE_APPLICATION_DEFINE(KRStandaloneApp)
