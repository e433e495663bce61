#pragma once

#include <JuceHeader.h>

#include <functional>

/** The one tooltip window of the process, shared by every editor through
    juce::SharedResourcePointer: the first editor creates it, the last one to go deletes it.

    It shows a control's help text as a window of its own, 700 ms after the mouse comes to rest,
    and only while `active` is set; the editors set that flag from their instance's tooltip switch,
    so switching tips off in one editor silences them in all. [message thread]
*/
class KRTooltipWindow : public juce::TooltipWindow
{
public:
    /** Dark rounded boxes, about 300 px wide at most, above the mouse. */
    class KRTooltipLAF : public juce::LookAndFeel_V4
    {
    public:
        KRTooltipLAF() = default;

        juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                              juce::Rectangle<int> parentArea) override;
        void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

        /** The tip font: regular, 15 px scaled by the text size, kerning 0.1. */
        static juce::Font tipFont();

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRTooltipLAF)
    };

    KRTooltipWindow();
    ~KRTooltipWindow() override;

    /** c's tooltip, or nothing while tips are off, the process is in the background, a mouse
        button is down, c has no tooltip or a modal component other than c's own blocks it. */
    juce::String getTipFor(juce::Component& c) override;

    bool active = true;
    KRTooltipLAF lookAndFeel;

    /** Whether the process is in the foreground; replaceable because on Linux this holds only
        while one of the process's windows has the keyboard focus. */
    std::function<bool()> isForegroundProcess = [] { return juce::Process::isForegroundProcess(); };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRTooltipWindow)
};
