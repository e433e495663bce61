/*
 * Checks that a maximum-range slider in the MIDI-out panel stops painting its value while its
 * value label is being edited, and paints it again once editing is cancelled. The fixture switches
 * the editor to the MIDI-out extra panel and settles it before each test. The value is measured by
 * painting only the slider itself, so the label's own text never counts.
 */
#include "core/KRColours.h"
#include "support/KREditorFixture.h"
#include "ui/panels/KRMidiOutPanel.h"

#include <gtest/gtest.h>

namespace
{
class RangeSliderInAnEditor : public EditorFixture
{
protected:
    RangeSliderInAnEditor()
    {
        manager().setExtraPanel(KRExtraPanel::midiOut);
        settle();
    }

    static juce::Label& valueLabelOf(juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return *label;
        throw std::logic_error("the slider has no value label");
    }

    /** How many pixels the slider draws in the value's colour, its children left out. */
    static int valuePixels(juce::Slider& slider)
    {
        const auto picture = KRUiTest::draw(slider.getWidth(), slider.getHeight(),
                                            [&slider](juce::Graphics& g) { slider.paint(g); });
        return KRUiTest::countPixels(picture, KRColours::whiteText);
    }
};
} // namespace

TEST_F(RangeSliderInAnEditor, TheValueBeingTypedHidesTheOldOne)
{
    auto& slider = *editor->midiOutPanel->rows[0].maxSlider;
    EXPECT_GT(valuePixels(slider), 0);

    // A click opens the value label's editor. The assert stops the test here, because the pixel
    // count below only means something while the label is being edited.
    click(slider);
    ASSERT_TRUE(valueLabelOf(slider).isBeingEdited());
    EXPECT_EQ(valuePixels(slider), 0);

    // Escape cancels the edit, so the slider goes back to painting its value.
    pressKey(KRX11::escapeKey);
    EXPECT_FALSE(valueLabelOf(slider).isBeingEdited());
    EXPECT_GT(valuePixels(slider), 0);
}
