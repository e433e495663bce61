#pragma once

#include "ui/toolkit/KREditor.h"

/** Makes every editor see a monitor of the given height (1280 px wide at the origin) for the
    life of the object; set() moves the editors to another monitor. */
class KRScopedMonitor
{
public:
    explicit KRScopedMonitor(int height) : previous(KREditor::monitorAreaOf) { set(height); }
    ~KRScopedMonitor() { KREditor::monitorAreaOf = previous; }

    void set(int height)
    {
        KREditor::monitorAreaOf = [height](const juce::Component&)
        { return juce::Rectangle<int>(0, 0, 1280, height); };
    }

private:
    const std::function<juce::Rectangle<int>(const juce::Component&)> previous;

    JUCE_DECLARE_NON_COPYABLE(KRScopedMonitor)
};
