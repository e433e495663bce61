#pragma once

#include <JuceHeader.h>

#include <functional>

class KRManager;

/** A bar of equal cells on which the user picks a sub-range with the mouse.

    The range's start and end edges can be dragged (an edge drag always keeps two cells), the
    whole range can be moved by dragging its middle, a press outside the range moves the nearer end
    there and goes on as an edge drag, and a double click restores the full range. A vertical bar
    counts its cells from the bottom.

    Every range the user sets goes to onRangeChanged; each gesture is one undoable action, opened
    at its first change and closed at the release. The owner sets the range from the model with
    setRange and dontSendNotification, and the cell count with setNumCells. A right-button press
    belongs to the owner's context menu and changes nothing.
*/
class KRRangeBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Where a press landed. */
    enum Zone
    {
        startEdge = 0,
        endEdge = 1,
        middle = 2,
        outside = 3, // on a cell outside the range
        none = 4     // off the bar, or between gestures
    };

    /** The initial range is taken as it is; both ends are cells, counted from 0. */
    KRRangeBar(KRManager& manager, juce::Range<juce::uint8> initialRange, bool horizontal);
    ~KRRangeBar() override;

    /** Sets the range, each end limited to the last cell and the end not below the start.
        Nothing happens when it does not change. With a notification, the change is also handed
        to onRangeChanged inside an undoable action (which stays open until the mouse is
        released on the bar). */
    void setRange(juce::Range<juce::uint8> newRange, juce::NotificationType notification);
    juce::Range<juce::uint8> getRange() const noexcept { return range; }

    /** Sets the number of cells (at least 1), limits the range to them without notification,
        lays the bar out again and repaints it. */
    void setNumCells(juce::uint8 cells);
    juce::uint8 getNumCells() const noexcept { return numCells; }

    /** The zone of the gesture in progress; none between gestures. */
    Zone getDragZone() const noexcept { return dragZone; }

    //==============================================================================
    /** Free space on each side across the bar, in percent of its thickness. */
    float marginPercent = 22.0f;

    /** Receives every range the user sets. Without it the bar still follows the mouse but opens
        no undoable action. */
    std::function<void(juce::Range<juce::uint8>)> onRangeChanged;

    //==============================================================================
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

private:
    struct Location
    {
        Zone zone = none;
        int cell = 0;
    };

    Location locate(juce::Point<float> position) const;
    bool isOnBar(juce::Point<float> position) const;
    float length() const;
    void moveStartTo(int cell);
    void moveEndTo(int cell);
    void setRangeAndNotify(int start, int end);
    void notifyRangeChanged();

    //==============================================================================
    KRManager& manager;
    Zone dragZone = none;
    juce::Range<juce::uint8> range;
    const bool horizontal;
    float edgeSize = 0.0f; // length of an edge's grip along the bar
    int lastCell = 0;      // cell under the mouse at the last press or middle-drag step
    float cellSize = 0.0f; // length of one cell along the bar
    juce::uint8 numCells = 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRRangeBar)
};
