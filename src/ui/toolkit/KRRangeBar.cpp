/*
 * Keeps a sub-range of equal cells and edits it with mouse gestures. locate turns a point into a
 * cell and a zone, and mouseDown picks the gesture from that zone. mouseDrag then moves one edge
 * or the whole range through moveStartTo, moveEndTo or setRange. Every user change passes
 * notifyRangeChanged, which opens an action in the manager's action manager before calling the
 * callback; mouseUp and a double click close it. resized must run before locate can find a cell:
 * cellSize starts at 0, and until then locate reports none.
 */
#include "ui/toolkit/KRRangeBar.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "ui/panels/KRLeftButtonOnly.h"

#include <cmath>

KRRangeBar::KRRangeBar(KRManager& m, juce::Range<juce::uint8> initialRange, bool isHorizontal)
    : manager(m), range(initialRange), horizontal(isHorizontal)
{
}

KRRangeBar::~KRRangeBar() = default;

//==============================================================================
void KRRangeBar::setRange(juce::Range<juce::uint8> newRange, juce::NotificationType notification)
{
    // Both ends are clamped to the last cell before the comparison, so a request that clamps to
    // the current range changes nothing.
    const int last = numCells - 1;
    const int start = std::min((int)newRange.getStart(), last);
    const int end = std::min((int)newRange.getEnd(), last);

    if (start == range.getStart() && end == range.getEnd())
        return;

    // With 8 cells, 5..12 becomes 5..7, and 9..3 becomes 7..7 because the end is raised to the
    // clamped start.
    range = juce::Range<juce::uint8>((juce::uint8)start, (juce::uint8)std::max(start, end));
    repaint();

    if (notification != juce::dontSendNotification)
        notifyRangeChanged();
}

void KRRangeBar::setNumCells(juce::uint8 cells)
{
    numCells = std::max((juce::uint8)1, cells);
    // Runs before resized, so the range already fits the new count when cellSize is recomputed; a
    // count of 0 becomes 1.
    setRange(range, juce::dontSendNotification);
    resized();
    repaint();
}

void KRRangeBar::notifyRangeChanged()
{
    if (onRangeChanged == nullptr)
        return;

    // The action is opened at a gesture's first actual change, not at the press.
    manager.actionManager.startAction();
    onRangeChanged(range);
}

void KRRangeBar::setRangeAndNotify(int start, int end)
{
    // Takes the ends as given, without setRange's clamping: moveStartTo and moveEndTo have already
    // limited them.
    range = juce::Range<juce::uint8>((juce::uint8)start, (juce::uint8)end);
    repaint();
    notifyRangeChanged();
}

void KRRangeBar::moveStartTo(int cell)
{
    // The start stays at least one cell below the end, so an edge drag never shrinks the range
    // under two cells.
    const int start = std::max(0, std::min(cell, (int)range.getEnd() - 1));
    if (start != range.getStart())
        setRangeAndNotify(start, range.getEnd());
}

void KRRangeBar::moveEndTo(int cell)
{
    // The end stays at least one cell above the start and no further than the last cell.
    const int end = std::min(std::max(cell, (int)range.getStart() + 1), numCells - 1);
    if (end != range.getEnd())
        setRangeAndNotify(range.getStart(), end);
}

//==============================================================================
float KRRangeBar::length() const
{
    return (float)(horizontal ? getWidth() : getHeight());
}

bool KRRangeBar::isOnBar(juce::Point<float> position) const
{
    const float a = horizontal ? position.x : position.y;
    return a >= 0.0f && a < length();
}

KRRangeBar::Location KRRangeBar::locate(juce::Point<float> position) const
{
    Location where;
    // Before the first resized, cellSize is 0 and every point is reported as none.
    if (!isOnBar(position) || cellSize <= 0.0f)
        return where;

    const float a = horizontal ? position.x : position.y;
    // Measured from the top, but a vertical bar counts cells from the bottom: 16 cells over 160 px
    // give cellSize 10, and y = 5 falls in cell 15.
    const int fromOrigin = juce::jlimit(0, numCells - 1, (int)std::floor(a / cellSize));
    where.cell = horizontal ? fromOrigin : numCells - 1 - fromOrigin;

    const int start = range.getStart();
    const int end = range.getEnd();
    const float cellOrigin = (float)where.cell * cellSize;

    // The horizontal grip is edgeSize long. At a width of 320 with 16 cells, cellSize is 20 and
    // edgeSize 10, so with the start at cell 2 only x from 40 to 50 grabs the start edge.
    if (horizontal)
    {
        // When start and end share a cell, its left half is the start edge, its right half the end.
        if (where.cell == start && position.x < cellOrigin + edgeSize)
            where.zone = startEdge;
        else if (where.cell == end && position.x > cellOrigin + cellSize - edgeSize)
            where.zone = endEdge;
        else if (where.cell < start || where.cell > end)
            where.zone = outside;
        else
            where.zone = middle;
    }
    else
    {
        // A vertical bar has no grip inside a cell: the whole start or end cell is the edge, and a
        // shared cell counts as the start edge.
        if (where.cell == start)
            where.zone = startEdge;
        else if (where.cell == end)
            where.zone = endEdge;
        else if (where.cell < start || where.cell > end)
            where.zone = outside;
        else
            where.zone = middle;
    }

    return where;
}

//==============================================================================
void KRRangeBar::mouseMove(const juce::MouseEvent& e)
{
    switch (locate(e.position).zone)
    {
        case startEdge:
            setMouseCursor(horizontal ? juce::MouseCursor::LeftEdgeResizeCursor
                                      : juce::MouseCursor::UpDownResizeCursor);
            break;
        case endEdge:
            setMouseCursor(horizontal ? juce::MouseCursor::RightEdgeResizeCursor
                                      : juce::MouseCursor::UpDownResizeCursor);
            break;
        case middle:
            setMouseCursor(juce::MouseCursor::DraggingHandCursor);
            break;
        case outside:
        case none:
        default:
            setMouseCursor(juce::MouseCursor::NormalCursor);
            break;
    }
}

void KRRangeBar::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void KRRangeBar::mouseDown(const juce::MouseEvent& e)
{
    // The right button opens the MIDI-learn menu of the bar's halves; no button but the left
    // one edits.
    if (!KRLeftButtonOnly<juce::Component>::isLeftButtonAlone(e.mods))
    {
        // Dropping the gesture makes mouseDrag ignore the rest of it.
        dragZone = none;
        return;
    }

    const auto where = locate(e.position);
    dragZone = where.zone;
    lastCell = where.cell;

    // Edge and middle presses change nothing until the mouse moves; a press off the bar keeps
    // none.
    if (dragZone != outside)
        return;

    // A press outside the range moves the nearer end there and goes on as a drag of that edge.
    if (where.cell < range.getStart())
    {
        moveStartTo(where.cell);
        dragZone = startEdge;
    }
    else
    {
        moveEndTo(where.cell);
        dragZone = endEdge;
    }
}

void KRRangeBar::mouseDrag(const juce::MouseEvent& e)
{
    // A drag off the bar leaves the range where it was instead of pinning it to an end.
    if (dragZone == none || !isOnBar(e.position))
        return;

    const int cell = locate(e.position).cell;
    const int start = range.getStart();
    const int end = range.getEnd();

    switch (dragZone)
    {
        case startEdge:
            // Only a move toward or within the range's own side is taken; moveStartTo still stops
            // one cell below the end.
            if (cell != start && cell <= end)
                moveStartTo(cell);
            break;

        case endEdge:
            if (cell != end && cell >= start)
                moveEndTo(cell);
            break;

        case middle:
        {
            if (cell == lastCell)
                break;

            // The range keeps its length against either end of the bar.
            const int shift = cell - lastCell;
            const int span = end - start;
            const int last = numCells - 1;

            // With 16 cells, range 3..6 grabbed at cell 5 and dragged to cell 1 gives a shift of
            // -4. Since 3 - 4 is below 0, the range becomes 0..3 and keeps its span of 3.
            if (start + shift < 0)
                setRange({0, (juce::uint8)span}, juce::sendNotification);
            else if (end + shift > last)
                setRange({(juce::uint8)(last - span), (juce::uint8)last}, juce::sendNotification);
            else
                setRange({(juce::uint8)(start + shift), (juce::uint8)(end + shift)}, juce::sendNotification);

            // Updated even when the range was stopped at an end, so dragging back moves it at once
            // from the new cell.
            lastCell = cell;
            break;
        }

        case outside:
        case none:
        default:
            break;
    }
}

void KRRangeBar::mouseUp(const juce::MouseEvent&)
{
    // Closes the action opened by the gesture's first change; it runs on every release, including
    // one that changed nothing.
    manager.actionManager.endAction();
    dragZone = none;
}

void KRRangeBar::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!KRLeftButtonOnly<juce::Component>::isLeftButtonAlone(e.mods))
        return;

    const juce::Range<juce::uint8> full(0, (juce::uint8)(numCells - 1));
    if (range != full)
    {
        // It arrives after the last release, so it closes its own action: one undo step that
        // the next edit cannot merge into.
        setRangeAndNotify(full.getStart(), full.getEnd());
        manager.actionManager.endAction();
    }

    // Dims to 0.9 and fades back to full opacity over 100 ms as a visible sign of the double
    // click, even when the range was already full.
    setAlpha(0.9f);
    juce::Desktop::getInstance().getAnimator().fadeIn(this, 100);
}

//==============================================================================
void KRRangeBar::resized()
{
    const float l = length();
    // The grip is a 32nd of a horizontal bar's length and a 16th of a vertical one's; only
    // horizontal locate and paint read it.
    edgeSize = horizontal ? l / 32.0f : l / 16.0f;
    cellSize = l / (float)numCells;
}

void KRRangeBar::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto cells = (float)numCells;
    const float first = (float)range.getStart();
    const float afterLast = (float)range.getEnd() + 1.0f;

    juce::Rectangle<float> area;
    float radius;

    if (horizontal)
    {
        const float margin = marginPercent * 0.01f * h;
        const float trackHeight = h - 2.0f * margin;
        // At 320 x 40 px with 16 cells and range 2..5, the track starts at x 40 and is 80 px long,
        // inset 8.8 px above and below, with a radius of 11.2.
        area = {w * first / cells, margin, w * (afterLast - first) / cells, trackHeight};
        radius = trackHeight / 2.0f;
    }
    else
    {
        const float margin = marginPercent * 0.01f * w;
        const float trackWidth = w - 2.0f * margin;
        // At 320 px high with 16 cells and range 2..5, afterLast is 6, so y = (1 - 6/16) * 320 =
        // 200 with height 80, ending at the bottom of cell 2.
        area = {margin, (1.0f - afterLast / cells) * h, trackWidth, (afterLast - first) / cells * h};
        radius = trackWidth / 2.0f;
    }

    juce::Path shape;
    shape.addRoundedRectangle(area, radius);
    // Clipping to the track shape rounds the grips drawn at its ends.
    g.reduceClipRegion(shape);

    if (horizontal)
    {
        g.setColour(KRColours::sliderInactive);
        g.fillRoundedRectangle(area, radius);

        // The green grips match the edgeSize zones that locate uses.
        g.setColour(KRColours::greenControl);
        g.fillRoundedRectangle(area.withWidth(edgeSize), radius);
        g.fillRoundedRectangle(area.withLeft(area.getRight() - edgeSize), radius);
    }
    else
    {
        // The top band marks the end cell and the bottom band the start cell; a one-cell range
        // draws both over the same area.
        const float bottomHeight = std::min(cellSize, area.getHeight());
        g.setColour(KRColours::whiteActiveText);
        g.fillRoundedRectangle(area.withHeight(cellSize), radius);
        g.fillRoundedRectangle(area.withTop(area.getBottom() - bottomHeight), radius);
    }
}
