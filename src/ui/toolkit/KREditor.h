#pragma once

#include <JuceHeader.h>

class KRProcessor;
class KRManager;

/** The editor window of one instance, sized from the height the manager remembers, at 4:3.

    For now it shows the product name over a plain background and hosts the instance's message
    overlay, which belongs to the manager and outlives the window.
*/
class KREditor : public juce::AudioProcessorEditor
{
public:
    explicit KREditor(KRProcessor& processorToUse);
    ~KREditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    KRProcessor& pluginProcessor;
    KRManager& manager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KREditor)
};
