/*
 * Stacks the components top to bottom in a FlexBox column, each with flex 1, so they share the
 * area's height equally.
 */
#include "ui/panels/KRColumnLayout.h"

namespace KRColumnLayout
{
void stack(const std::vector<juce::Component*>& components, juce::Rectangle<int> area)
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;

    for (auto* c : components)
        column.items.add(juce::FlexItem(*c).withFlex(1.0f));

    column.performLayout(area);
}
} // namespace KRColumnLayout
