/*
 * Tests KRComplexitySlider, a horizontal slider with a percent read-out, and the look that paints
 * its track. The static tests check the read-out rounding, the IDs, range and colours it is built
 * with, and how its width is split between slider and label. OnScreen puts one under a desktop
 * mouse, counts complexityChanged calls from the sequencer and marks the undo history. The gesture
 * tests use it to check the value that reaches the engine, the label and the undo steps taken. The
 * look tests paint drawLinearSlider into an image and inspect its pixels, and the last test
 * watches the alpha follow the parent's enabled state.
 */
#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "support/KRDesktopMouse.h"
#include "support/KRTestInstance.h"
#include "support/KRUiTestHelpers.h"
#include "support/KRUndoSteps.h"
#include "ui/panels/KRGestureSlider.h"
#include "ui/toolkit/KRComplexitySlider.h"
#include "ui/toolkit/KRFonts.h"

#include <gtest/gtest.h>

using KRUiTest::leftButton;
using KRUiTest::rightButton;

TEST(KRComplexitySlider, ReadsOutWholePercentWithTiesToEven)
{
    // 0.005, 0.015 and 0.025 are exact halves of a percent and go to the even neighbour: 0, 2 and
    // 2 percent.
    const std::pair<double, const char*> cases[] = {{0.0, "0%"},     {0.555, "56%"}, {0.005, "0%"},
                                                    {0.025, "2%"},   {0.015, "2%"},  {0.55, "55%"},
                                                    {0.999, "100%"}, {1.0, "100%"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(KRComplexitySlider::textFor(value), juce::String(text)) << value;
}

TEST(KRComplexitySlider, IsBuiltWithItsIDsRangeAndReadOut)
{
    KRTestInstance t;
    KRComplexitySlider c(t.manager);
    auto& slider = *c.slider;

    EXPECT_EQ(c.getComponentID(), KRParametersIDs::complexity);
    EXPECT_EQ(slider.getComponentID(), KRParametersIDs::complexity);
    EXPECT_EQ(slider.getName(), KRParametersIDs::complexity);
    EXPECT_EQ(slider.getTooltip(), KRToolTips::forID(KRParametersIDs::complexity));
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(slider.getRange(), juce::Range<double>(0.0, 1.0));
    EXPECT_DOUBLE_EQ(slider.getInterval(), 0.001);
    // 0.55 is also the complexity the sequencer holds before anything is set, which the last check
    // relies on.
    EXPECT_DOUBLE_EQ(slider.getDoubleClickReturnValue(), 0.55);
    EXPECT_EQ(c.valueLabel->getName(), "valueLabel");
    EXPECT_EQ(c.valueLabel->getText(), "0%");
    EXPECT_EQ(c.valueLabel->findColour(juce::Label::textColourId), KRColours::greenControl);
    EXPECT_EQ(t.sequencer.complexity.load(), 0.55) << "building it sets nothing";
}

TEST(KRComplexitySlider, LaysOutTheSliderAndTheReadOut)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> slider, label;
        float fontHeight;
    };
    // Each row gives the component size, the slider and label bounds expected and the font height
    // handed to KRFonts. At 417 x 24 the label is 34 px wide at x 381, with 2 px clear above and
    // below; the 0 x 0 row checks that no bound goes negative.
    const Case cases[] = {
        {417, 24, {0, 0, 379, 24}, {381, 2, 34, 20}, 9.0f},
        {200, 40, {0, 0, 182, 40}, {186, 4, 10, 32}, 15.0f},
        {10, 1, {0, 0, 9, 1}, {9, 0, 1, 1}, 0.0f},
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f},
    };

    // One component serves every row; each setSize lays it out again, so nothing from an earlier
    // size may remain.
    KRTestInstance t;
    KRComplexitySlider c(t.manager);
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
        c.setSize(k.w, k.h);
        EXPECT_EQ(c.slider->getBounds(), k.slider);
        EXPECT_EQ(c.valueLabel->getBounds(), k.label);
        // Only the height is compared, against a bold font built the same way at the row's height.
        EXPECT_FLOAT_EQ(c.valueLabel->getFont().getHeight(),
                        KRFonts::fonts().bold(k.fontHeight, 0.1f).getHeight());
    }
}

namespace
{
/** A complexity slider on a window, counting what reaches the engine. */
struct OnScreen : KRSequencer::Listener
{
    OnScreen()
    {
        c.setSize(417, 24);
        // Listens to the sequencer so that each value reaching the engine bumps changes; the
        // destructor body unregisters before the members are destroyed.
        t.sequencer.listeners.add(this);
    }
    ~OnScreen() override { t.sequencer.listeners.remove(this); }

    void complexityChanged(double) override { ++changes; }

    // Maps a value in 0..1 to where a linear slider of the slider's current width places it, at y
    // 12, the middle of the 24 px height.
    juce::Point<float> at(double value) const
    {
        // JUCE keeps the thumb's radius free at both ends of a linear slider.
        const auto inset = (float)c.slider->getLookAndFeel().getSliderThumbRadius(*c.slider);
        const auto usable = (float)c.slider->getWidth() - 2.0f * inset;
        return {inset + (float)value * usable, 12.0f};
    }

    KRTestInstance t;
    // Declared after t because they are built from its manager, and members are built in
    // declaration order.
    KRComplexitySlider c{t.manager};
    KRDesktopMouse mouse{c};
    KRUndoSteps undo{t.manager};
    int changes = 0;
};
} // namespace

TEST(KRComplexitySlider, MakesEachValueChangingGestureOneUndoStep)
{
    struct Case
    {
        const char* gesture;
        std::function<void(OnScreen&)> perform;
        double value; // negative: anything but the start
        // minChanges is only a lower bound because a drag may send many values on its way; steps
        // is the number of undo steps back to the mark.
        int minChanges, steps;
    };
    // A left drag, a double click back to 0.55 and one wheel notch each change the value and make
    // one undo step; the right-button gestures leave it at 0.2 and make none.
    const Case cases[] = {
        {"drag from 20 % to 80 %", [](OnScreen& s) { s.mouse.drag(s.at(0.2), s.at(0.8), leftButton, 8); },
         0.8, 2, 1},
        {"double click",
         [](OnScreen& s)
         { s.c.slider->mouseDoubleClick(KRUiTest::mouseAt(*s.c.slider, s.at(0.9), leftButton)); },
         0.55, 1, 1},
        {"wheel notch", [](OnScreen& s) { s.mouse.wheel(s.at(0.5), 0.1f); }, -1.0, 1, 1},
        {"right drag", [](OnScreen& s) { s.mouse.drag(s.at(0.2), s.at(0.8), rightButton, 8); }, 0.2, 0, 0},
        {"right double click",
         [](OnScreen& s)
         { s.c.slider->mouseDoubleClick(KRUiTest::mouseAt(*s.c.slider, s.at(0.9), rightButton)); },
         0.2, 0, 0},
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.gesture);
        OnScreen s;
        // Puts 0.2 into the engine, the slider and the label without notifications, then marks the
        // undo history and zeroes the counter, so only the gesture shows in the checks.
        s.t.sequencer.setComplexity(0.2, true, false);
        s.c.slider->setValue(0.2, juce::dontSendNotification);
        s.c.valueLabel->setText("20%", juce::dontSendNotification);
        s.undo.mark();
        s.changes = 0;

        k.perform(s);

        if (k.value >= 0.0)
            EXPECT_NEAR(s.c.slider->getValue(), k.value, 0.002);
        else
            EXPECT_NE(s.c.slider->getValue(), 0.2);
        EXPECT_GE(s.changes, k.minChanges);
        // The engine and the slider must agree exactly, and the label must show the text for that
        // value.
        EXPECT_EQ(s.t.sequencer.complexity.load(), s.c.slider->getValue());
        EXPECT_EQ(s.c.valueLabel->getText(), KRComplexitySlider::textFor(s.c.slider->getValue()));
        EXPECT_EQ(s.undo.stepsBackToMark(), k.steps);
    }
}

TEST(KRComplexitySlider, UndoingADragRestoresTheComplexityBeforeIt)
{
    OnScreen s;
    s.mouse.drag(s.at(0.3), s.at(0.9), leftButton, 8);
    ASSERT_NEAR(s.t.sequencer.complexity.load(), 0.9, 0.002);
    // Undo returns to 0.55, the value before the drag, not to 0.3 where it began: the whole drag
    // is a single step.
    s.t.manager.actionManager.undo();
    EXPECT_EQ(s.t.sequencer.complexity.load(), 0.55);
}

TEST(KRComplexitySliderLAF, SplitsTheTrackAtTheThumb)
{
    // A 10 x 10 drawable of one colour, which the look stretches over one half of the track.
    const auto solid = [](juce::Colour colour)
    {
        auto d = std::make_unique<juce::DrawableRectangle>();
        d->setRectangle(juce::Parallelogram<float>(juce::Rectangle<float>(0, 0, 10, 10)));
        d->setFill(colour);
        return d;
    };
    const auto on = solid(juce::Colours::red);
    const auto off = solid(juce::Colours::blue);

    struct Case
    {
        const char* what;
        bool hasOn, hasOff;
        bool track;
    };
    // The track is drawn only when both images are present; with either one missing there is no
    // track, only the thumb.
    const Case cases[] = {{"both images", true, true, true},
                          {"no on image", false, true, false},
                          {"no off image", true, false, false}};

    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        KRComplexitySliderLAF look;
        look.trackOn = k.hasOn ? on.get() : nullptr;
        look.trackOff = k.hasOff ? off.get() : nullptr;
        juce::Slider slider;
        slider.setSize(200, 40);

        // Thumb centre at x 100; the track is 0.65 H round y 20 less 0.2 H above and below: y 15 to 25.
        const auto picture = KRUiTest::draw(200, 40,
                                            [&](juce::Graphics& g) {
                                                look.drawLinearSlider(g, 0, 0, 200, 40, 100.0f, 0.0f, 0.0f,
                                                                      juce::Slider::LinearHorizontal, slider);
                                            });

        EXPECT_EQ(picture.getPixelAt(100, 20), KRColours::complexityThumbColour) << "the thumb is on top";
        EXPECT_EQ(picture.getPixelAt(5, 20), k.track ? juce::Colours::red : juce::Colours::transparentBlack);
        EXPECT_EQ(picture.getPixelAt(195, 20),
                  k.track ? juce::Colours::blue : juce::Colours::transparentBlack);
        EXPECT_EQ(picture.getPixelAt(5, 15).getAlpha(), k.track ? 255 : 0);
        EXPECT_EQ(picture.getPixelAt(5, 24).getAlpha(), k.track ? 255 : 0);
        EXPECT_EQ(picture.getPixelAt(5, 14).getAlpha(), 0) << "above the track";
        EXPECT_EQ(picture.getPixelAt(5, 25).getAlpha(), 0) << "below the track";

        // The halves meet under the thumb: no gap, red only left of it, blue only right of it.
        // (The stretched images' own outer edges may be a shade short of opaque.)
        for (int x = 2; k.track && x < 198; ++x)
            for (int y = 15; y < 25; ++y)
            {
                const auto p = picture.getPixelAt(x, y);
                ASSERT_EQ(p.getAlpha(), 255) << x << ", " << y;
                // Columns 89 to 111, around the thumb at x 100, are checked only for full opacity,
                // not for colour.
                if (x < 89)
                {
                    ASSERT_EQ(p, juce::Colours::red) << x << ", " << y;
                }
                else if (x > 111)
                {
                    ASSERT_EQ(p, juce::Colours::blue) << x << ", " << y;
                }
            }
    }
}

// Disabling the parent disables the child too, and the alpha goes to about half; enabling the
// parent restores 1.
TEST(KRComplexitySlider, DrawsAtHalfOpacityWhileDisabled)
{
    KRTestInstance t;
    juce::Component parent;
    KRComplexitySlider c(t.manager);
    parent.addAndMakeVisible(c);
    EXPECT_EQ(c.getAlpha(), 1.0f);
    parent.setEnabled(false);
    EXPECT_NEAR(c.getAlpha(), 0.5f, 0.005f);
    parent.setEnabled(true);
    EXPECT_EQ(c.getAlpha(), 1.0f);
}
