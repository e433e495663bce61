#pragma once

#include <JuceHeader.h>

#include <memory>
#include <vector>

/** The column the multi-buttons and the flow switch share: components stacked from top to bottom
    with equal heights and full width, laid out by a juce::FlexBox. */
namespace KRColumnLayout
{
void stack(const std::vector<juce::Component*>& components, juce::Rectangle<int> area);

template <class ComponentType>
void stack(const std::vector<std::unique_ptr<ComponentType>>& components, juce::Rectangle<int> area)
{
    std::vector<juce::Component*> plain;
    for (const auto& c : components)
        plain.push_back(c.get());
    stack(plain, area);
}
} // namespace KRColumnLayout
