#include "support/KREditorFixture.h"
#include "support/KRHostPushLog.h"
#include "ui/panels/KRControlPanel.h"
#include "ui/panels/KRSequencerPanel.h"

#include <gtest/gtest.h>

namespace
{
constexpr unsigned long spaceKey = 0x20;

class KeyboardFocus : public EditorFixture
{
protected:
    KeyboardFocus()
    {
        // The space bar plays and stops only while the transport runs free.
        playhead().setSyncToHost(false, true);
        settle();
    }

    /** Everything the instance would store, the step pattern and every switch included. */
    juce::String settings()
    {
        juce::XmlElement state("STATE");
        manager().saveStateToXml(&state, false);
        return state.toString();
    }
};
} // namespace

TEST_F(KeyboardFocus, ReturnAndSpaceAfterAClickChangeNoSettingAndSpaceStillPlays)
{
    KRHostPushLog host(instance->processor);

    // The range bar is left out: a pointer over it makes JUCE decode its dragging-hand cursor,
    // whose GIF reader the undefined-behaviour checker stops at. It takes no focus, as the grids.
    auto& page = *editor->sequencerPanel;
    auto& panel = *editor->controlPanel;
    const std::pair<const char*, juce::Component*> controls[] = {
        {"step grid", page.leftGrid.get()},
        {"right step grid", page.rightGrid.get()},
        {"density cell", &page.leftGrid->getDensitySlider(3)},
        {"sine", page.flowModeComponent->sineButton.get()},
        {"square", page.flowModeComponent->squareButton.get()},
        {"Mono", page.stereoButtons->buttons[0].get()},
        {"Stereo", page.stereoButtons->buttons[1].get()},
        {"LINK L-R", page.linkButton.get()},
        {"RATE", page.rateBox.get()},
        {"backward", page.motionButtons->buttons[1].get()},
        {"STEPS", page.stepsBox.get()},
        {"SWING", page.swingBox.get()},
        {"SMOOTH", page.smoothBox.get()},
        {"WET", page.wetBox.get()},
        {"lock", page.lockButtons->buttons[0].get()},
        {"lock reset", page.lockButtons->buttons[1].get()},
        {"momentary Bypass", page.tempBypassButton.get()},
        {"density power", page.densityComponent->powerButton.get()},
        {"density Reset", page.densityComponent->resetButton.get()},
        {"density random", page.densityComponent->randomButton.get()},
        {"DENSITY", page.densityComponent->densityBox.get()},
        {"filter power", page.filterComponent->powerButton.get()},
        {"filter type", page.filterComponent->typeButton.get()},
        {"CUTOFF", page.filterComponent->cutoffBox.get()},
        {"RES", page.filterComponent->resonanceBox.get()},
        {"infinity", page.infinityComponent->toggleButton.get()},
        {"infinity cycles", page.infinityComponent->slider.get()},
        {"disintegrate", page.disintegrationComponent->disintegrateButton.get()},
        {"grow", page.disintegrationComponent->growButton.get()},
        {"dis/grow cycles", page.disintegrationComponent->slider.get()},
        {"BYPASS", page.bypassButton.get()},
        {"left arrow", page.shiftLeftButton.get()},
        {"right arrow", page.shiftRightButton.get()},
        {"dice", panel.diceButton.get()},
        {"REMIX", panel.remixButton.get()},
        {"RANDOM", panel.randomButton.get()},
        {"INSTANT", panel.instantButton.get()},
        {"RESET", panel.resetButton.get()},
        {"complexity", panel.complexitySlider.get()},
        // Last: the limits panel it shows lies over the page.
        {"Sets", page.densityComponent->setsButton.get()},
    };

    for (const auto& [name, control] : controls)
    {
        SCOPED_TRACE(name);
        click(*control);

        // A click on an editable value opens it for typing; Return then closes it unchanged.
        const auto before = settings();
        const bool playing = playhead().isPlaying;
        host.pushes.clear();

        pressKey(KRX11::returnKey);
        EXPECT_EQ(settings(), before);
        EXPECT_EQ(playhead().isPlaying.load(), playing);

        // The space bar plays or stops, and does nothing else.
        pressKey(spaceKey);
        EXPECT_NE(playhead().isPlaying.load(), playing);
        EXPECT_EQ(settings(), before);
        EXPECT_TRUE(host.pushes.empty());
    }
}
