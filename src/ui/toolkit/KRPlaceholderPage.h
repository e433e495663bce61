#pragma once

#include <JuceHeader.h>

class KRManager;

/** Stands in for an editor page that is not built yet: a 1 px outline around the page's name.
    The page's own class derives from it until it is built. */
class KRPlaceholderPage : public juce::Component
{
public:
    KRPlaceholderPage(KRManager& manager, const juce::String& pageName);

    void paint(juce::Graphics& g) override;

    KRManager& manager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPlaceholderPage)
};
