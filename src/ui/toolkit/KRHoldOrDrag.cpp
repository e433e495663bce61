#include "ui/toolkit/KRHoldOrDrag.h"

#include "ui/toolkit/KRRangeBar.h"

std::optional<KRHoldOrDrag::Value> KRHoldOrDrag::valueOf(juce::Component& c)
{
    if (auto* slider = dynamic_cast<juce::Slider*>(&c))
    {
        if (slider->isThreeValue())
            return Value{slider->getMinValue(), slider->getValue(), slider->getMaxValue()};

        if (slider->isTwoValue())
            return Value{slider->getMinValue(), slider->getMaxValue()};

        return Value{slider->getValue()};
    }

    if (auto* bar = dynamic_cast<KRRangeBar*>(&c))
        return Value{(double)bar->getRange().getStart(), (double)bar->getRange().getEnd()};

    return std::nullopt;
}

void KRHoldOrDrag::pressed(const juce::MouseEvent& e)
{
    released();

    auto* pressedComponent = e.eventComponent;
    if (pressedComponent == nullptr)
        return;

    if (valueOf(*pressedComponent))
        control = pressedComponent;
    else
        control = pressedComponent->findParentComponentOfClass<juce::Slider>();

    controlHandlesEventsFirst = control == pressedComponent;

    // A control pressed directly has handled the press by now; one pressed through a child is
    // read at the first look, which comes after it has.
    if (control != nullptr && controlHandlesEventsFirst)
        valueAtPress = valueOf(*control);
}

bool KRHoldOrDrag::dragged(const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() >= dragDistance)
        drag = true;

    const auto movedNow = e.position != e.mouseDownPosition;

    if (controlHandlesEventsFirst)
    {
        moved = moved || movedNow;
        return look(moved);
    }

    // This event has yet to reach the control: what it shows is the doing of the events before.
    const auto result = look(moved);
    moved = moved || movedNow;
    return result;
}

bool KRHoldOrDrag::isDrag()
{
    return look(moved);
}

void KRHoldOrDrag::released()
{
    control = nullptr;
    controlHandlesEventsFirst = false;
    valueAtPress.reset();
    moved = false;
    drag = false;
}

bool KRHoldOrDrag::look(bool pointerHasMoved)
{
    if (drag || control == nullptr)
        return drag;

    const auto now = valueOf(*control);

    if (!pointerHasMoved || !valueAtPress.has_value())
        valueAtPress = now;
    else if (now != valueAtPress)
        drag = true;

    return drag;
}
