#pragma once

#include <JuceHeader.h>

#include <functional>

class KRStandaloneWindow;

/** The standalone program: one window with its device holder, built at start-up; the state file
    is written once at shutdown.

    On Linux no platform quit request reaches a JUCE program, so a SIGTERM counts as the system's
    request to quit. Without a display the program prints why and ends with exit status 1.
*/
class KRStandaloneApp : public juce::JUCEApplication
{
public:
    KRStandaloneApp();
    ~KRStandaloneApp() override;

    const juce::String getApplicationName() override { return "Ostinel 2"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;

    /** Dismisses open modal components and asks again until none is left; see handleQuitRequest. */
    void systemRequestedQuit() override;

    void suspended() override {}
    void resumed() override {}

    /** One try at the system's quit request: with no modal component open it calls quit;
        otherwise it dismisses every modal component and tries again after quitRetryMs, up to
        maxQuitRetries times, and then calls quit anyway so that a component that will not go
        cannot keep the program alive. */
    static void handleQuitRequest(std::function<void()> quit, int retriesLeft = maxQuitRetries);

    static constexpr int quitRetryMs = 100;
    static constexpr int maxQuitRetries = 50;

    /** The one line to print when the program cannot show a window, starting "no X display:";
        empty when a display is there. */
    static juce::String missingDisplay();

    /** The main window with a new holder, its editor as content, centred, on the desktop but
        not yet visible. */
    static std::unique_ptr<KRStandaloneWindow> createWindow(const juce::String& title);

    std::unique_ptr<KRStandaloneWindow> window;

private:
    class TerminationWatcher;
    std::unique_ptr<TerminationWatcher> terminationWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRStandaloneApp)
};
