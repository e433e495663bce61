/*
 * Checks the value box: how KRSliderBoxSlider writes values as text and reads text back, where
 * KRBoxSliderLAF puts the value label and whether its font fits, that the label carries the
 * slider's ID and tooltip, and how many undo steps each gesture leaves. BoxOnScreen puts an
 * undoable or plain box on a window with its own test instance, and feeds value changes into the
 * sequencer's shuffle so that undo and redo can be checked through the engine. Each case builds
 * its own box, so no value or undo history carries over between cases.
 */
#include "core/KRGlobal.h"
#include "ui/panels/KRBoxSliderLAF.h"
#include "ui/panels/KRSliderBox.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "support/KRDecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <optional>

using KRUiTest::leftButton;
using KRUiTest::rightButton;

namespace
{
// One conversion case: the slider's range, its three display flags, the value and the text
// expected for it.
struct TextCase
{
    double rangeStart, rangeEnd;
    bool plainNumber, noteLength, densityLimit;
    double value;
    const char* text;
};
} // namespace

// The cases follow the order the rules are tried in: 12399 is above a thousand, so it becomes
// 12.399 truncated to 12.3K rather than rounded to 12.4K; a plain-number slider shows 16 even with
// both other modes on; step lengths run from 1/1 at 0 to 1/64 at 11, and 12 or -1 lie outside and
// give an empty text.
TEST(KRSliderBoxSlider, WritesValuesByTheFirstRuleThatApplies)
{
    const TextCase cases[] = {
        // Thousands, truncated to tenths, before any display mode.
        {20.0, 20001.0, false, false, false, 999.9, "999"},
        {20.0, 20001.0, false, false, false, 1000.0, "1K"},
        {20.0, 20001.0, false, false, false, 12345.0, "12.3K"},
        {20.0, 20001.0, false, false, false, 12399.0, "12.3K"},
        {20.0, 20001.0, false, false, false, 20001.0, "20K"},
        {2.0, 20000.0, true, false, false, 1500.0, "1.5K"},
        // Plain number, tested before the other modes.
        {2.0, 64.0, true, false, false, 16.0, "16"},
        {2.0, 64.0, true, true, true, 16.0, "16"},
        // Step-length names, empty outside the table.
        {0.0, 11.0, false, true, false, 7.0, "1/16"},
        {0.0, 11.0, false, true, false, 0.0, "1/1"},
        {0.0, 11.0, false, true, false, 11.0, "1/64"},
        {0.0, 12.0, false, true, false, 12.0, ""},
        {-1.0, 11.0, false, true, false, -1.0, ""},
        // Density limits.
        {1.0, 4.0, false, false, true, 1.0, "0"},
        {1.0, 4.0, false, false, true, 2.0, "H"},
        {1.0, 4.0, false, false, true, 3.0, "2"},
        {1.0, 4.0, false, false, true, 4.0, "3"},
        // No mode: percent of a range ending at 1, else the integer part; never rounded.
        {0.0, 1.0, false, false, false, 0.555, "55"},
        {0.0, 100.0, false, false, false, 55.5, "55"},
        {0.0, 100.0, false, false, false, 99.99, "99"},
        {0.0, 16.0, false, false, false, 4.0, "4"},
    };

    // The same in a host's decimal-comma locale: the box reads back only a point.
    for (const bool decimalComma : {false, true})
    {
        // The comma locale lives only for the second pass and ends with each iteration's scope.
        std::optional<KRDecimalCommaLocale> locale;
        if (decimalComma)
            locale.emplace();

        for (const auto& c : cases)
        {
            KRSliderBoxSlider slider;
            slider.setRange(c.rangeStart, c.rangeEnd, 0.001);
            slider.showPlainNumber = c.plainNumber;
            slider.showNoteLength = c.noteLength;
            slider.showDensityLimit = c.densityLimit;
            EXPECT_EQ(slider.getTextFromValue(c.value), juce::String(c.text))
                << "value " << c.value << (decimalComma ? " with a decimal comma" : "");
        }
    }
}

TEST(KRSliderBoxSlider, ReadsThousandsFromAKInEitherCaseAndNoValueFromATextWithoutANumber)
{
    // Leading spaces, a minus sign, a missing leading zero and either case of K are accepted; a
    // text with no digits gives no value at all.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2K", 2000.0}, {"2k", 2000.0}, {"12.5", 12.5},        {"1.5K", 1500.0},   {"2kK", 2000.0},
        {" -3", -3.0},  {".5k", 500.0}, {"abc", std::nullopt}, {"", std::nullopt}, {"k", std::nullopt}};

    for (const auto& [text, value] : cases)
        EXPECT_EQ(KRSliderBoxSlider::valueForText(text), value) << text;

    // Typed through the box's own value label: a text without a number keeps the value.
    KRSliderBox box(nullptr, false);
    box.slider->setRange(20.0, 20001.0, 0.001);
    box.setSize(67, 76);
    KRDesktopMouse onScreen(box); // an editor takes the keyboard focus, which needs a window
    KRPanelTest::typeInto(*box.slider->getValueLabel(), "2K");
    EXPECT_DOUBLE_EQ(box.slider->getValue(), 2000.0);
    EXPECT_EQ(box.slider->getValueLabel()->getText(), "2K");
    // A text with no number leaves the value at 2000 and the label shows 2K again.
    KRPanelTest::typeInto(*box.slider->getValueLabel(), "abc");
    EXPECT_DOUBLE_EQ(box.slider->getValue(), 2000.0);
    EXPECT_EQ(box.slider->getValueLabel()->getText(), "2K");
}

TEST(KRBoxSliderLAF, PutsTheValueBandByLayout)
{
    struct Case
    {
        int w, h;
        bool compact;
        juce::Rectangle<int> textBox;
    };
    // The band spans the full width, and compact moves it lower: at 56 x 76 its top goes from 15
    // to 29 with the same height of 32. A 1-pixel-high box gives the whole height to the band.
    const Case cases[] = {
        {56, 76, false, {0, 15, 56, 32}},    {56, 76, true, {0, 29, 56, 32}},
        {61, 45, false, {0, 9, 61, 19}},     {61, 45, true, {0, 17, 61, 19}},
        {168, 228, false, {0, 46, 168, 92}}, {168, 228, true, {0, 90, 168, 92}},
        {10, 1, false, {0, 0, 10, 1}},
    };

    for (const auto& c : cases)
    {
        KRSliderBox box(nullptr, false);
        box.lookAndFeel.compact = c.compact;
        box.setSize(c.w, c.h);

        const auto layout = box.lookAndFeel.getSliderLayout(*box.slider);
        EXPECT_EQ(layout.sliderBounds, juce::Rectangle<int>(0, 0, c.w, c.h));
        EXPECT_EQ(layout.textBoxBounds, c.textBox) << c.w << "x" << c.h << " compact " << c.compact;
        // Both the layout and the label's actual bounds are checked, since the label is what the
        // user sees.
        EXPECT_EQ(box.slider->getValueLabel()->getBounds(), c.textBox) << "the value label is placed there";
    }
}

TEST(KRBoxSliderLAF, ValueFitsItsLabelFromTheSmallestEditorToTheLargest)
{
    // The rate box at the editor's default size, its smallest and its largest.
    const juce::Point<int> sizes[] = {{56, 76}, {21, 29}, {68, 92}};

    for (const auto size : sizes)
    {
        for (const auto* text : {"1/16", "100", "20K"})
        {
            KRSliderBox box(nullptr, false);
            box.setSize(size.x, size.y);
            auto* label = box.slider->getValueLabel();
            label->setText(text, juce::dontSendNotification);

            // Room is the label width left inside its border; the text fits if its width, squashed
            // as far as the label allows, is no wider.
            const auto room = label->getBorderSize().subtractedFrom(label->getLocalBounds()).getWidth();
            // A label that names no squash of its own gets JUCE's default one.
            const auto squash = label->getMinimumHorizontalScale() > 0.0f
                                    ? label->getMinimumHorizontalScale()
                                    : juce::Font::getDefaultMinimumHorizontalScaleFactor();
            const auto needed = box.lookAndFeel.getLabelFont(*label).getStringWidthFloat(text) * squash;
            EXPECT_GE((float)room, needed) << text << " in " << size.x << " x " << size.y;
        }
    }
}

TEST(KRSliderBox, ValueLabelCarriesTheSlidersIDAndTooltip)
{
    KRSliderBox box(nullptr, false);
    box.slider->setComponentID("Shuffle");
    box.slider->setTooltip("Swing");

    auto* label = box.slider->getValueLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getName(), "SliderTextBox");
    EXPECT_EQ(label->getComponentID(), "Shuffle");
    EXPECT_EQ(label->getTooltip(), "Swing");

    // A colour change makes a new label; it carries them too, and the new text colour.
    box.slider->setColour(juce::Slider::textBoxTextColourId, juce::Colours::red);
    label = box.slider->getValueLabel();
    EXPECT_EQ(label->getComponentID(), "Shuffle");
    EXPECT_EQ(label->getTooltip(), "Swing");
    EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colours::red);
}

//==============================================================================
namespace
{
/** An undoable-or-not box at its size in the editor, on a real window, writing its value into
    the engine's swing as the page would. */
struct BoxOnScreen
{
    // The members are built in order: the instance before the box that takes its manager, and the
    // box before the mouse that wraps it.
    explicit BoxOnScreen(bool undoable) : box(&t.manager, undoable)
    {
        box.slider->setRange(0.0, 100.0, 1.0);
        box.slider->setValue(50.0, juce::dontSendNotification);
        // The 0 to 100 value maps onto shuffle 0 to 1, so the starting 50 agrees with the 0.5 set
        // next.
        box.slider->onValueChange = [this] { t.sequencer.setShuffle(box.slider->getValue() / 100.0, true); };
        t.sequencer.setShuffle(0.5, true);
        box.setSize(56, 76);
    }

    KRTestInstance t;
    KRSliderBox box;
    KRDesktopMouse mouse{box};
    KRUndoSteps undo{t.manager};
};

// At 56 x 76 the value band covers y 15 to 47, so y 65 lands on the name below it and y 30 lands
// on the value.
const juce::Point<float> onName{28.0f, 65.0f}, onValue{28.0f, 30.0f};
} // namespace

TEST(KRSliderBox, MakesOneUndoStepPerGestureThatChangesItsValue)
{
    struct Case
    {
        const char* gesture;
        bool undoable;
        std::function<void(BoxOnScreen&)> perform;
        bool changesValue;
        int steps;
    };
    // Left drags, typing and wheel notches change the value and leave one step; a plain click
    // changes nothing; a box that is not undoable changes but leaves no step; right and middle
    // drags change nothing and leave no step.
    const Case cases[] = {
        {"drag over several values", true,
         [](BoxOnScreen& s) { s.mouse.drag(onName, onName.translated(0, -60), leftButton); }, true, 1},
        {"drag on the value", true,
         [](BoxOnScreen& s) { s.mouse.drag(onValue, onValue.translated(0, -60), leftButton); }, true, 1},
        {"plain click", true, [](BoxOnScreen& s) { s.mouse.click(onName, leftButton); }, false, 0},
        {"typed value", true,
         [](BoxOnScreen& s) { KRPanelTest::typeInto(*s.box.slider->getValueLabel(), "70"); }, true, 1},
        {"wheel notch", true, [](BoxOnScreen& s) { s.mouse.wheel(onName, 0.1f); }, true, 1},
        {"wheel notch on the value", true, [](BoxOnScreen& s) { s.mouse.wheel(onValue, 0.1f); }, true, 1},
        {"drag, box not undoable", false,
         [](BoxOnScreen& s) { s.mouse.drag(onName, onName.translated(0, -60), leftButton); }, true, 0},
        {"right drag", true,
         [](BoxOnScreen& s) { s.mouse.drag(onName, onName.translated(0, -60), rightButton); }, false, 0},
        {"right drag on the value", true,
         [](BoxOnScreen& s) { s.mouse.drag(onValue, onValue.translated(0, -60), rightButton); }, false, 0},
        {"middle drag", true,
         [](BoxOnScreen& s)
         {
             s.mouse.drag(onName, onName.translated(0, -60),
                          juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier));
         },
         false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gesture);
        BoxOnScreen s(c.undoable);

        // Marking first means only steps from this gesture are counted.
        s.undo.mark();
        c.perform(s);

        // 50 is the value every box starts from.
        EXPECT_EQ(s.box.slider->getValue() != 50.0, c.changesValue);
        EXPECT_EQ(s.undo.stepsBackToMark(), c.steps);
    }
}

TEST(KRSliderBox, AGestureThatChangesNothingKeepsTheRedoSteps)
{
    BoxOnScreen s(true);
    s.mouse.drag(onName, onName.translated(0, -60), leftButton);
    const double dragged = s.t.sequencer.shuffle;
    ASSERT_NE(dragged, 0.5);

    // Shuffle back at 0.5 shows the step saved the value from before the drag.
    s.t.manager.actionManager.undo();
    EXPECT_EQ(s.t.sequencer.shuffle.load(), 0.5) << "the snapshot was taken before the edit";

    // Puts the box back to 50 without notifying, matching the engine's restored 0.5, so the clicks
    // start from the current value.
    s.box.slider->setValue(50.0, juce::dontSendNotification);
    s.mouse.click(onName, leftButton);
    s.mouse.click(onName, rightButton);
    // The redo reaches the drag's step only if neither click added a step, since a new step would
    // have dropped the redo history.
    s.t.manager.actionManager.redo();
    EXPECT_EQ(s.t.sequencer.shuffle.load(), dragged);
}
