#pragma once

#include <JuceHeader.h>

#include "core/KRManager.h"
#include "ui/toolkit/KRDefaultLAF.h"
#include "ui/toolkit/KRGlobalMouseListener.h"
#include "ui/toolkit/KRQueuedXEvents.h"
#include "ui/toolkit/KRTooltipWindow.h"

#include <functional>
#include <memory>

class KRProcessor;
class KRHeaderPanel;
class KRControlPanel;
class KRSequencerPanel;
class KRBottomPanel;
class KRInfoPanel;
class KRLibraryPanel;
class KRMidiOutPanel;
class KRSettingsPanel;
class KRBackgroundComponent;

/** The editor window of one instance: it owns the pages, lays them out in fixed shares of its
    size at 4:3, and keeps its size between limits taken from the height of the monitor it is on.

    It keeps no interface state of its own: the height, the extra page, whether the library shows
    and whether tooltips are on live in the manager, which outlives the window. The editor applies
    them when built and follows them as a manager listener; after every move or resize it stores
    its height in the manager without a notification. The manager's message overlay is a child
    but is not owned. In the standalone program the editor's look is the process default while
    the editor lives. Only text fields and the editor itself take the keyboard focus, so Return and
    space never reach a button or a box the user clicked (KRKeyboardFocus). [message thread]
*/
class KREditor : public juce::AudioProcessorEditor, public juce::ComponentListener, public KRManager::Listener
{
public:
    explicit KREditor(KRProcessor& processorToUse);
    ~KREditor() override;

    //==============================================================================
    void extraPanelChanged(KRExtraPanel panel) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    /** Resizes to the height at 4:3, held to the current monitor's minimum and maximum; a
        height below 1 (a damaged state) is taken as the default 800. */
    void editorHeightChanged(int height) override;
    void showLibraryChanged(bool show, bool grabFocus) override;
    void toolTipsActiveChanged(bool active) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** On a window of its own or a host's: ends a press left over from a window that closed
        before its release (see endPressesOfClosedWindows). */
    void parentHierarchyChanged() override;

    /** Hands the focus on to the newest message, if one shows: JUCE gives the focus of a window
        that gets it back from another window (a file dialog's) to the component that had it when
        it went, without telling the message that took it since, and the key that brought it
        back would answer no message. */
    void focusGained(FocusChangeType cause) override;

    /** Moves the keyboard focus between text fields only (KRKeyboardFocus). */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    //==============================================================================
    /** The user area of the monitor a component is on. Replaceable, because a test cannot move
        a window between monitors. */
    static std::function<juce::Rectangle<int>(const juce::Component&)> monitorAreaOf;

    /** The size limits for a monitor of height monitorHeight: 30 % and 95 % of it, at 4:3. */
    static juce::Rectangle<int> minimumSizeFor(int monitorHeight);
    static juce::Rectangle<int> maximumSizeFor(int monitorHeight);

    KRProcessor& pluginProcessor;
    KRManager& manager;
    juce::SharedResourcePointer<KRTooltipWindow> tooltipWindow;
    juce::SharedResourcePointer<KRQueuedXEvents> queuedXEvents;
    KRDefaultLAF defaultLookAndFeel;
    std::unique_ptr<KRHeaderPanel> headerPanel;
    std::unique_ptr<KRControlPanel> controlPanel;
    std::unique_ptr<KRSequencerPanel> sequencerPanel;
    std::unique_ptr<KRBottomPanel> bottomPanel;
    std::unique_ptr<KRInfoPanel> infoPanel;
    std::unique_ptr<KRLibraryPanel> libraryPanel;
    std::unique_ptr<KRMidiOutPanel> midiOutPanel;
    std::unique_ptr<KRSettingsPanel> settingsPanel;
    std::unique_ptr<KRBackgroundComponent> backgroundComponent;
    KRGlobalMouseListener globalMouseListener;
    juce::Rectangle<int> monitorArea;

private:
    void applySizeLimits();
    void setMainColumnVisible(bool visible);

    /** A press whose window closed before the button was released (an editor closed by the host
        during a press) stays open in JUCE's mouse input and modifier state: the release went to a
        window that was gone. The next press, on this editor, would then count as a drag of that
        press and be lost. Ends such a press, without an event to any component. */
    void endPressesOfClosedWindows();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KREditor)
};
