/*
 * Tests the two cycle sections, the infinity section and the disintegration/grow section. It
 * checks their layout and icon placement, the starting state of their cycle slider, and the fills
 * of their toggles. It also checks which slider drags leave an undo step, and how the infinity
 * slider's look reads typed text and draws its countdown. Each test builds a section, sizes it,
 * renders it through the shared render helper and then inspects bounds, pixels or values. The two
 * local helpers are inkOf, which finds where one exact colour was drawn, and OnDefaultLook, which
 * gives colour tests the editor's default look.
 */
#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "ui/panels/KRDisintegrationComponent.h"
#include "ui/panels/KRGestureSlider.h"
#include "ui/panels/KRInfinityComponent.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "ui/toolkit/KRDefaultLAF.h"

#include <gtest/gtest.h>

using KRPanelTest::drawnArea;
using KRPanelTest::fitsCentred;
using KRUiTest::countPixels;
using KRUiTest::leftButton;
using KRUiTest::render;
using KRUiTest::rightButton;

namespace
{
/** The bounding box of the pixels of one exact colour in an area, or an empty rectangle. */
juce::Rectangle<int> inkOf(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    // Grows one pixel at a time: the first match seeds a 1x1 box and later matches widen it. For
    // example, matches at (3,4) and (5,2) give the box (3,2,3,3).
    juce::Rectangle<int> ink;
    // Clipping keeps getPixelAt inside the image when the caller's area overhangs it.
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y) == colour)
                ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : ink.getUnion({x, y, 1, 1});
    return ink;
}

/** A section as the editor holds it: on the editor's default look. */
template <class Section> struct OnDefaultLook
{
    // Forwards any constructor arguments to the section, such as the null manager the infinity
    // section takes.
    template <class... Args> explicit OnDefaultLook(Args&&... args) : section(std::forward<Args>(args)...)
    {
        // The look is declared before the section, so it already exists when the section is
        // pointed at it here.
        section.setLookAndFeel(&look);
    }
    // Detaches the look before the members are destroyed, so the section never holds a pointer to
    // a look that is going away.
    ~OnDefaultLook() { section.setLookAndFeel(nullptr); }

    KRDefaultLAF look;
    Section section;
};
} // namespace

TEST(KRInfinityComponent, PutsTheToggleAboveTheSliderAndItsIconAtAHalfOfItsWidth)
{
    for (const auto& [w, h] : {std::pair{56, 76}, std::pair{57, 77}, std::pair{168, 228}})
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        KRInfinityComponent infinity(nullptr);
        infinity.setSize(w, h);
        render(infinity);

        const auto half = (int)(0.5f * (float)h);
        EXPECT_EQ(infinity.toggleButton->getBounds(), juce::Rectangle<int>(0, 0, w, half));
        EXPECT_EQ(infinity.slider->getBounds(), juce::Rectangle<int>(0, half, w, half));

        // The icon box is 55% of the width by 55% of the toggle's height, centred in the toggle.
        // At 56x76 that is 30.8 x 20.9 px.
        const auto area = juce::Rectangle<float>(0.55f * (float)w, 0.55f * 0.5f * (float)h)
                              .withCentre(infinity.toggleButton->getLocalBounds().toFloat().getCentre());
        ASSERT_NE(infinity.toggleButton->getCurrentImage(), nullptr);
        EXPECT_TRUE(fitsCentred(drawnArea(*infinity.toggleButton->getCurrentImage()), area));
    }
}

// Both sections share the same cycle slider setup, so one loop checks both of them.
TEST(KRInfinityComponent, StartsAtOneCycleWithoutAPendingChange)
{
    for (const bool infinity : {true, false})
    {
        std::unique_ptr<juce::Component> section;
        juce::Slider* slider = nullptr;
        if (infinity)
        {
            auto c = std::make_unique<KRInfinityComponent>(nullptr);
            slider = c->slider.get();
            section = std::move(c);
        }
        else
        {
            auto c = std::make_unique<KRDisintegrationComponent>();
            slider = c->slider.get();
            section = std::move(c);
        }

        int changes = 0;
        slider->onValueChange = [&changes] { ++changes; };
        // Runs the pending messages, so a value change posted asynchronously during construction
        // would be counted.
        KRMessageLoop::runUntilIdle();

        EXPECT_EQ(slider->getValue(), 1.0);
        EXPECT_EQ(slider->getRange(), juce::Range<double>(1.0, 64.0));
        EXPECT_EQ(slider->getInterval(), 1.0);
        EXPECT_EQ(changes, 0) << "a pending change would write 1 into the engine";
        EXPECT_EQ(slider->getComponentID(),
                  infinity ? KRParametersIDs::infinitySteps : KRParametersIDs::disGrowSteps);
        // The value label must carry the same component ID as its slider.
        ASSERT_NE(dynamic_cast<KRGestureSlider*>(slider)->getValueLabel(), nullptr);
        EXPECT_EQ(dynamic_cast<KRGestureSlider*>(slider)->getValueLabel()->getComponentID(),
                  slider->getComponentID());
    }
}

// Uses the default look because the checked colours come from it. Pixel (2,2) lies inside the
// toggle, which fills the top 38 rows.
TEST(KRInfinityComponent, FillsTheToggleWhileOn)
{
    OnDefaultLook<KRInfinityComponent> infinity(nullptr);
    infinity.section.setSize(56, 76);

    for (const bool on : {false, true})
    {
        // dontSendNotification changes only what is drawn and leaves the parameters alone.
        infinity.section.toggleButton->setToggleState(on, juce::dontSendNotification);
        const auto image = render(infinity.section);
        EXPECT_EQ(image.getPixelAt(2, 2), on ? KRColours::mainLightGrayDarker : KRColours::mainLightGrayMid);
    }
}

// At w=107, w2=53: the toggles cover x 0..52 and 53..105, and the slider spans all 107 columns.
// The icons are 35% of the width and shifted inwards by 5% of the whole width, which is 5.3 px at
// w=106.
TEST(KRDisintegrationComponent, SplitsItsTopIntoTwoTogglesAndShiftsTheIconsInwards)
{
    for (const auto& [w, h] : {std::pair{106, 76}, std::pair{107, 77}, std::pair{318, 228}})
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        KRDisintegrationComponent section;
        section.setSize(w, h);
        render(section);

        const auto w2 = (int)(0.5f * (float)w);
        const auto h2 = (int)(0.5f * (float)h);
        EXPECT_EQ(section.disintegrateButton->getBounds(), juce::Rectangle<int>(0, 0, w2, h2));
        EXPECT_EQ(section.growButton->getBounds(), juce::Rectangle<int>(w2, 0, w2, h2));
        EXPECT_EQ(section.slider->getBounds(), juce::Rectangle<int>(0, h2, w, h2));

        for (auto* toggle : {section.disintegrateButton.get(), section.growButton.get()})
        {
            const auto shift = (toggle == section.disintegrateButton.get() ? 0.05f : -0.05f) * (float)w;
            const auto area =
                juce::Rectangle<float>(0.35f * (float)w, 0.35f * 0.5f * (float)h)
                    .withCentre(toggle->getLocalBounds().toFloat().getCentre().translated(shift, 0));
            // The section's own getIconArea must agree with the box built here to within a
            // thousandth of a pixel.
            EXPECT_LT(section.getIconArea(*toggle).getCentre().getDistanceFrom(area.getCentre()), 1e-3f);
            ASSERT_NE(toggle->getCurrentImage(), nullptr);
            EXPECT_TRUE(fitsCentred(drawnArea(*toggle->getCurrentImage()), area));
        }
    }
}

// At 106x76 each toggle is 53 wide and 38 high. Pixels x 0, 52, 53 and 105 cover both edges of
// both toggles, so the band has to run unbroken across the seam.
TEST(KRDisintegrationComponent, DarkensOneBandBehindBothTogglesWhileEitherIsOn)
{
    OnDefaultLook<KRDisintegrationComponent> dis;
    auto& section = dis.section;
    section.setSize(106, 76);
    // An opaque component must paint every one of its pixels itself, which is why the untouched
    // slider half is checked as well.
    EXPECT_TRUE(section.isOpaque());
    EXPECT_EQ(section.disintegrateButton->getComponentID(), KRParametersIDs::disEnabled);
    EXPECT_EQ(section.growButton->getComponentID(), KRParametersIDs::growEnabled);

    struct Case
    {
        bool disintegrate, grow;
    };
    for (const auto& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        SCOPED_TRACE(testing::Message() << "disintegrate " << c.disintegrate << ", grow " << c.grow);
        section.disintegrateButton->setToggleState(c.disintegrate, juce::dontSendNotification);
        section.growButton->setToggleState(c.grow, juce::dontSendNotification);
        const auto image = render(section);

        const bool band = c.disintegrate || c.grow;
        const auto top = band ? KRColours::mainLightGrayDarker : KRColours::mainLightGrayMid;
        for (const auto x : {0, 52, 53, 105})
            EXPECT_EQ(image.getPixelAt(x, 1), top) << "x " << x;
        // Row 37 is the last row of the toggles and row 38 the first row of the slider.
        EXPECT_EQ(image.getPixelAt(0, 37), top);
        EXPECT_EQ(image.getPixelAt(0, 38), KRColours::mainLightGrayMid) << "the slider's half stays grey";
    }
}

//==============================================================================
TEST(KRCycleSliders, OnlyTheInfinityCyclesAreUndoablePerGesture)
{
    struct Case
    {
        const char* what;
        bool infinity, withManager;
        juce::ModifierKeys button;
        float dragBy;
        bool changes;
        int steps;
    };
    const juce::ModifierKeys left = leftButton, right = rightButton;
    // Only the left-button drag on the infinity section with a manager leaves a step. A click
    // leaves the value at 1 and a right drag does not move it. Without a manager the value changes
    // but nothing is recorded. The dis/grow slider never records a step.
    const Case cases[] = {
        {"infinity drag", true, true, left, -60.0f, true, 1},
        {"infinity click", true, true, left, 0.0f, false, 0},
        {"infinity right drag", true, true, right, -60.0f, false, 0},
        {"infinity drag, no manager", true, false, left, -60.0f, true, 0},
        {"dis/grow drag", false, true, left, -60.0f, true, 0},
        {"dis/grow right drag", false, true, right, -60.0f, false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KRTestInstance t;
        std::unique_ptr<juce::Component> section;
        juce::Slider* slider = nullptr;
        if (c.infinity)
        {
            auto infinity = std::make_unique<KRInfinityComponent>(c.withManager ? &t.manager : nullptr);
            slider = infinity->slider.get();
            section = std::move(infinity);
            section->setSize(56, 76);
        }
        else
        {
            auto dis = std::make_unique<KRDisintegrationComponent>();
            slider = dis->slider.get();
            section = std::move(dis);
            section->setSize(106, 76);
        }

        // As the page does: the cycles reach the engine.
        slider->onValueChange = [&t, slider]
        { t.sequencer.setInfinitySteps((juce::uint8)slider->getValue(), true); };

        KRDesktopMouse mouse(*section);
        KRUndoSteps undo(t.manager);
        // The mark is set just before the gesture, so the count covers only what the drag added.
        undo.mark();
        // Point (20,60) lies in the lower half, on the slider, for both 76-pixel-high sizes. A
        // dragBy of -60 moves the mouse 60 px up.
        const juce::Point<float> onSlider{20.0f, 60.0f};
        mouse.drag(onSlider, onSlider.translated(0.0f, c.dragBy), c.button);

        // Compared with 1, the value every cycle slider starts at.
        EXPECT_EQ(slider->getValue() != 1.0, c.changes);
        EXPECT_EQ(undo.stepsBackToMark(), c.steps);
    }
}

TEST(KRInfinitySliderLAF, LeavesTheTypedTextAsTypedAndTheSliderReadsItsLeadingNumber)
{
    // Read as every box reads a typed value: the leading number to the nearest step, held to
    // 1 .. 64; a text without one keeps the value (20).
    const std::pair<const char*, double> cases[] = {{"12a", 12.0},    {"12.7", 13.0}, {"7.9", 8.0},
                                                    {"12abc3", 12.0}, {" 7", 7.0},    {"-3", 1.0},
                                                    {"abc", 20.0},    {"", 20.0},     {"40", 40.0}};

    for (const auto& [typed, value] : cases)
    {
        KRInfinityComponent infinity(nullptr);
        infinity.setSize(56, 76);
        KRDesktopMouse onScreen(infinity); // an editor takes the keyboard focus, which needs a window
        auto& slider = dynamic_cast<KRGestureSlider&>(*infinity.slider);
        // Starting at 20, not at the minimum 1, lets the texts without a number be told apart from
        // "-3", which is held to 1.
        slider.setValue(20.0, juce::dontSendNotification);
        render(infinity); // the look learns the slider's bounds

        auto* label = slider.getValueLabel();
        label->showEditor();
        auto* editor = label->getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        // false: setting the text sends no change message, so nothing is committed yet.
        editor->setText(typed, false);
        render(infinity); // the editor draws itself over the look's background

        // The editor must keep the text unformatted while it is open.
        EXPECT_EQ(editor->getText(), juce::String(typed));
        // false means the editor's contents are kept, so closing it commits the typed text to the
        // slider.
        label->hideEditor(false);
        EXPECT_EQ(slider.getValue(), value) << typed;
    }
}

TEST(KRInfinitySliderLAF, DrawsTheCountdownOnlyWhenItIsNotMinusOne)
{
    struct Case
    {
        double value;
        juce::var counter; // void: property absent
        bool drawn;
    };
    const Case cases[] = {{12.0, juce::var(), false},
                          {12.0, juce::var(-1), false},
                          {12.0, juce::var(5), true},
                          {5.0, juce::var(3), true},
                          {5.0, juce::var(0), true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value " << c.value << ", counter " << c.counter.toString());
        KRInfinityComponent infinity(nullptr);
        // With the toggle above and the slider below, the slider here is 112x76, so the value is
        // expected at its centre (56,38).
        infinity.setSize(112, 152);
        auto& slider = *infinity.slider;
        slider.setValue(c.value, juce::dontSendNotification);
        if (!c.counter.isVoid())
            slider.getProperties().set(KRInfinitySliderLAF::counterProperty, c.counter);

        const auto image = render(slider);
        const auto w = (float)slider.getWidth(), h = (float)slider.getHeight();
        // The countdown's area depends on the value, which is why the value is passed along with
        // the size.
        const auto counterArea = KRInfinitySliderLAF::getCounterArea(w, h, (int)c.value);
        // Exact colour matching keeps only fully covered countdown pixels, so the box is the
        // countdown's solid ink.
        const auto white = inkOf(image, KRColours::whiteActiveText, image.getBounds());

        EXPECT_EQ(!white.isEmpty(), c.drawn);
        if (c.drawn)
        {
            EXPECT_TRUE(counterArea.contains(white));
            // The countdown's ink must start at most 3 px right of the area's left edge and 6 px
            // below its top.
            EXPECT_LE(white.getX() - counterArea.getX(), 3) << "set at the area's left";
            EXPECT_LE(white.getY() - counterArea.getY(), 6) << "set at the area's top";
        }

        // The value itself, in the slider's colour, centred.
        const auto red = inkOf(image, KRColours::infinityRed, image.getBounds());
        ASSERT_FALSE(red.isEmpty());
        EXPECT_NEAR(red.getCentreX(), 56, 3);
        EXPECT_NEAR(red.getCentreY(), 38, 3);
    }

    // The countdown of a two-digit value sits further right.
    EXPECT_EQ(KRInfinitySliderLAF::getCounterArea(56.0f, 38.0f, 9), juce::Rectangle<int>(32, 5, 24, 33));
    EXPECT_EQ(KRInfinitySliderLAF::getCounterArea(56.0f, 38.0f, 10), juce::Rectangle<int>(35, 5, 21, 33));
}
