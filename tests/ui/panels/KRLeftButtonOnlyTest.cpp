/*
 * Checks that buttons in several panel sections, and a slider wrapped in KRLeftButtonOnly, react
 * only to the left mouse button. Each ButtonCase builds one section for a fresh KRTestInstance,
 * sizes it and picks one of its buttons. Right and middle presses must leave the button up and set
 * the rightClickIgnoredProps property. A later left click must clear that property, fire onClick
 * once and toggle as the button's setting says. The second test checks that drags and
 * double-clicks of an ignored press are dropped as well.
 */
#include "core/KRGlobal.h"
#include "ui/panels/KRDensityControlComponent.h"
#include "ui/panels/KRDisintegrationComponent.h"
#include "ui/panels/KRFilterComponent.h"
#include "ui/panels/KRFlowModeComponent.h"
#include "ui/panels/KRInfinityComponent.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/panels/KRMultiTextButton.h"
#include "ui/panels/KRPanelTestSupport.h"

#include <gtest/gtest.h>

using KRUiTest::leftButton;
using KRUiTest::rightButton;

namespace
{
// A middle-button modifier, used together with the right button as a press the buttons must
// ignore.
const juce::ModifierKeys middleButton{juce::ModifierKeys::middleButtonModifier};

/** One button of a section, as the user meets it on the page. */
struct ButtonCase
{
    const char* name;
    // makeSection builds the section, size gives its bounds, and button picks the button under
    // test out of the built section.
    std::function<std::unique_ptr<juce::Component>(KRTestInstance&)> makeSection;
    juce::Rectangle<int> size;
    std::function<juce::Button&(juce::Component&)> button;
};

// A dynamic_cast on a reference throws std::bad_cast when a case picks the wrong section type.
template <class Section> Section& as(juce::Component& c)
{
    return dynamic_cast<Section&>(c);
}

// A two-button KRMultiTextButton with toggling switched on, standing in for the Mono/Stereo pair;
// the instance is not used.
std::unique_ptr<juce::Component> multiText(KRTestInstance&)
{
    auto column = std::make_unique<KRMultiTextButton>(2);
    for (auto& button : column->buttons)
        button->setClickingTogglesState(true);
    return column;
}
} // namespace

TEST(KRLeftButtonOnly, EveryButtonOfTheSectionsReactsToTheLeftButtonOnly)
{
    const ButtonCase cases[] = {
        {"Mono/Stereo",
         multiText,
         {0, 0, 56, 76},
         [](juce::Component& c) -> juce::Button& { return *as<KRMultiTextButton>(c).buttons[1]; }},
        {"flow sine",
         [](KRTestInstance& t) { return std::make_unique<KRFlowModeComponent>(&t.sequencer); },
         {0, 0, 56, 76},
         [](juce::Component& c) -> juce::Button& { return *as<KRFlowModeComponent>(c).sineButton; }},
        {"filter power",
         [](KRTestInstance& t) { return std::make_unique<KRFilterComponent>(&t.manager); },
         {0, 0, 134, 76},
         [](juce::Component& c) -> juce::Button&
         { return *as<KRFilterComponent>(c).powerButton->buttons[0]; }},
        {"filter type",
         [](KRTestInstance& t) { return std::make_unique<KRFilterComponent>(&t.manager); },
         {0, 0, 134, 76},
         [](juce::Component& c) -> juce::Button& { return *as<KRFilterComponent>(c).typeButton->button; }},
        {"density Sets",
         [](KRTestInstance&) { return std::make_unique<KRDensityControlComponent>(); },
         {0, 0, 134, 76},
         [](juce::Component& c) -> juce::Button&
         { return *as<KRDensityControlComponent>(c).setsButton->buttons[0]; }},
        {"density Reset",
         [](KRTestInstance&) { return std::make_unique<KRDensityControlComponent>(); },
         {0, 0, 134, 76},
         [](juce::Component& c) -> juce::Button&
         { return *as<KRDensityControlComponent>(c).resetButton->buttons[0]; }},
        {"infinity",
         [](KRTestInstance& t) { return std::make_unique<KRInfinityComponent>(&t.manager); },
         {0, 0, 56, 76},
         [](juce::Component& c) -> juce::Button& { return *as<KRInfinityComponent>(c).toggleButton; }},
        {"disintegrate",
         [](KRTestInstance&) { return std::make_unique<KRDisintegrationComponent>(); },
         {0, 0, 106, 76},
         [](juce::Component& c) -> juce::Button&
         { return *as<KRDisintegrationComponent>(c).disintegrateButton; }},
        {"grow",
         [](KRTestInstance&) { return std::make_unique<KRDisintegrationComponent>(); },
         {0, 0, 106, 76},
         [](juce::Component& c) -> juce::Button& { return *as<KRDisintegrationComponent>(c).growButton; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KRTestInstance t;
        auto section = c.makeSection(t);
        section->setBounds(c.size);
        auto& button = c.button(*section);
        // Read before any click. The button starts off, as checked after the ignored presses, so
        // after one left click its toggle state must equal this flag.
        const auto toggles = button.getClickingTogglesState();
        // The button's centre is converted into the section's coordinates, because the mouse is
        // attached to the section.
        const auto centre = section->getLocalPoint(&button, button.getLocalBounds().toFloat().getCentre());

        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };
        KRDesktopMouse mouse(*section);

        for (const auto& other : {rightButton, middleButton})
        {
            mouse.press(centre, other);
            EXPECT_FALSE(button.isDown());
            // An ignored press marks the button with this property, and the left press below must
            // clear it again.
            EXPECT_TRUE((bool)button.getProperties()[KRGlobal::rightClickIgnoredProps]);
            mouse.release();
        }
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(button.getToggleState());

        mouse.press(centre, leftButton);
        EXPECT_TRUE(button.isDown());
        EXPECT_FALSE((bool)button.getProperties()[KRGlobal::rightClickIgnoredProps]);
        mouse.release();
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(button.getToggleState(), toggles);
    }
}

TEST(KRLeftButtonOnly, DropsTheDragsAndReleaseOfAPressItIgnored)
{
    // A left gesture leaves a bar slider ready for drags; a right press must not inherit that.
    KRLeftButtonOnly<juce::Slider> slider(juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    slider.setRange(0.0, 100.0, 1.0);
    // With snapping off, a press does not jump the value to the pointer, so the value moves only
    // by dragging.
    slider.setSliderSnapsToMousePosition(false);
    slider.setBounds(0, 0, 40, 100);
    slider.setVisible(true);

    // A left drag from y 50 up to y 40 raises the value, and the ASSERT makes sure it actually
    // moved before the right-button checks rely on it.
    KRUiTest::gesture(slider, {{20.0f, 50.0f}, {20.0f, 40.0f}});
    const auto afterLeft = slider.getValue();
    ASSERT_NE(afterLeft, 0.0);

    KRUiTest::gesture(slider, {{20.0f, 50.0f}, {20.0f, 0.0f}}, rightButton);
    EXPECT_EQ(slider.getValue(), afterLeft);

    // A double-click return value of 0 is set; only the left double-click applies it.
    slider.setDoubleClickReturnValue(true, 0.0);
    slider.mouseDoubleClick(KRUiTest::mouseAt(slider, {20.0f, 50.0f}, rightButton));
    EXPECT_EQ(slider.getValue(), afterLeft);
    slider.mouseDoubleClick(KRUiTest::mouseAt(slider, {20.0f, 50.0f}, leftButton));
    EXPECT_EQ(slider.getValue(), 0.0);
}
