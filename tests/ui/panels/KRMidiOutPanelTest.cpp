/*
 * Tests KRMidiOutPanel, a page with two output rows, each holding a switch, a channel box, a CC
 * box, min and max sliders and a reset button. Settings gathers the ten per-output values in one
 * comparable form: modelOf reads them from KRMidiOut and shownBy turns the page's controls back
 * into model values, so most checks compare the two. MidiOutEvents counts listener notifications,
 * and stateWith builds a "midiOut" XML element for loadState. The MidiOutPage fixture builds the
 * page at 1024 x 402 and runs queued work before each test.
 */
#include "core/KRColours.h"
#include "ui/panels/KRMidiOutPanel.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "ui/toolkit/KRFonts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using KRUiTest::leftButton;

namespace
{
/** Counts KRMidiOut's notifications. */
struct MidiOutEvents : KRMidiOut::Listener
{
    // Registers in the constructor and removes itself in the destructor, so it must not outlive
    // the KRMidiOut it watches.
    explicit MidiOutEvents(KRMidiOut& m) : out(m) { out.listeners.add(this); }
    ~MidiOutEvents() override { out.listeners.remove(this); }

    // Each kind of notification adds one, and the total is only ever compared between two
    // identical loads.
    void outputActiveChanged(int, bool) override { ++count; }
    void outputChannelChanged(int, juce::uint8) override { ++count; }
    void outputCCChanged(int, juce::uint8) override { ++count; }
    void outputMinRangeChanged(int, int) override { ++count; }
    void outputMaxRangeChanged(int, int) override { ++count; }

    KRMidiOut& out;
    int count = 0;
};

/** The ten settings as the page or the model holds them. */
struct Settings
{
    bool on1, on2;
    int channel1, channel2, cc1, cc2, min1, max1, min2, max2;

    // All ten fields are compared so that EXPECT_EQ works on whole settings; operator<< below
    // prints them when a check fails.
    bool operator==(const Settings& o) const
    {
        return on1 == o.on1 && on2 == o.on2 && channel1 == o.channel1 && channel2 == o.channel2 &&
               cc1 == o.cc1 && cc2 == o.cc2 && min1 == o.min1 && max1 == o.max1 && min2 == o.min2 &&
               max2 == o.max2;
    }
};

std::ostream& operator<<(std::ostream& os, const Settings& s)
{
    return os << "on " << s.on1 << "/" << s.on2 << ", channel " << s.channel1 << "/" << s.channel2 << ", cc "
              << s.cc1 << "/" << s.cc2 << ", range " << s.min1 << ".." << s.max1 << " / " << s.min2 << ".."
              << s.max2;
}

Settings modelOf(const KRMidiOut& m)
{
    return {m.outputs[0].active,   m.outputs[1].active,  m.outputs[0].channel,  m.outputs[1].channel,
            m.outputs[0].cc,       m.outputs[1].cc,      m.outputs[0].minRange, m.outputs[0].maxRange,
            m.outputs[1].minRange, m.outputs[1].maxRange};
}

/** What the page shows, as model values: a box's selected ID turned back (-1 when it shows none). */
Settings shownBy(const KRMidiOutPanel& p)
{
    // Channel ID 1 is OMNI, stored as 0, and ID 17 is channel 16. A CC box's ID equals the
    // controller number, and ID 0, meaning nothing selected, becomes −1.
    const auto channel = [](const juce::ComboBox& b) { return b.getSelectedId() - 1; };
    const auto cc = [](const juce::ComboBox& b) { return b.getSelectedId() == 0 ? -1 : b.getSelectedId(); };
    const auto value = [](const juce::Slider& s) { return (int)s.getValue(); };
    return {p.rows[0].activeButton->getToggleState(),
            p.rows[1].activeButton->getToggleState(),
            channel(*p.rows[0].channelBox),
            channel(*p.rows[1].channelBox),
            cc(*p.rows[0].ccBox),
            cc(*p.rows[1].ccBox),
            value(*p.rows[0].minSlider),
            value(*p.rows[0].maxSlider),
            value(*p.rows[1].minSlider),
            value(*p.rows[1].maxSlider)};
}

// Only the attributes listed are set, so loadState finds every other one missing.
std::unique_ptr<juce::XmlElement> stateWith(std::initializer_list<std::pair<const char*, int>> attributes)
{
    auto xml = std::make_unique<juce::XmlElement>("midiOut");
    for (const auto& [name, value] : attributes)
        xml->setAttribute(name, value);
    return xml;
}

// The first Label child is taken as the slider's value label, and the function throws if there is
// none.
juce::Label& valueLabelOf(juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return *label;
    throw std::runtime_error("the slider has no value label");
}

struct MidiOutPage : testing::Test
{
    MidiOutPage()
    {
        page->setSize(1024, 402);
        KRMessageLoop::runUntilIdle();
    }

    // Declaration order builds the instance before out and page refer to its manager. The page is
    // held by unique_ptr so that tests can rebuild or drop it.
    KRTestInstance instance;
    KRMidiOut& out = instance.manager.midiOut;
    std::unique_ptr<KRMidiOutPanel> page = std::make_unique<KRMidiOutPanel>(instance.manager);
};
} // namespace

TEST_F(MidiOutPage, LaysOutTwoRowsOfControls)
{
    struct Piece
    {
        juce::Component* first;
        juce::Component* second;
        int x, width;
    };
    // Row 1 sits at y 147 and row 2 at y 243, with the same x and width and a height of 22. Some
    // pieces touch: the number label starts where the channel label ends (174 + 113 = 287), and
    // the switch starts at 287 + 28 = 315.
    const Piece pieces[] = {{page->rows[0].channelLabel.get(), page->rows[1].channelLabel.get(), 174, 113},
                            {page->rows[0].numberLabel.get(), page->rows[1].numberLabel.get(), 287, 28},
                            {page->rows[0].activeButton.get(), page->rows[1].activeButton.get(), 315, 61},
                            {page->rows[0].ccBox.get(), page->rows[1].ccBox.get(), 396, 61},
                            {page->rows[0].rangeLabel.get(), page->rows[1].rangeLabel.get(), 457, 80},
                            {page->rows[0].minSlider.get(), page->rows[1].minSlider.get(), 537, 53},
                            {page->rows[0].maxSlider.get(), page->rows[1].maxSlider.get(), 590, 53},
                            {page->rows[0].channelBox.get(), page->rows[1].channelBox.get(), 677, 72},
                            {page->rows[0].resetButton.get(), page->rows[1].resetButton.get(), 762, 82}};

    for (const auto& p : pieces)
    {
        EXPECT_EQ(p.first->getBounds(), juce::Rectangle<int>(p.x, 147, p.width, 22)) << p.x;
        EXPECT_EQ(p.second->getBounds(), juce::Rectangle<int>(p.x, 243, p.width, 22)) << p.x;
    }

    // The range caption uses the bold font at size 10.
    EXPECT_FLOAT_EQ(page->rows[1].rangeLabel->getFont().getHeight(),
                    KRFonts::fonts().bold(10.0f).getHeight());

    // A value label covers its slider, lowered by 15 % of the height, before anything is drawn.
    for (auto* slider : {page->rows[0].minSlider.get(), page->rows[1].maxSlider.get()})
        EXPECT_EQ(valueLabelOf(*slider).getBounds(), juce::Rectangle<int>(0, 3, 53, 22));
}

TEST_F(MidiOutPage, EveryCaptionFitsItsPlaceFromTheSmallestEditorToTheLargest)
{
    // The page at the editor's default size, its smallest and its largest.
    const juce::Point<int> sizes[] = {{1024, 402}, {392, 155}, {1244, 489}};

    // Each size is checked with text at its normal size and again 20 % larger.
    for (const auto extra : {0, 20})
    {
        KRPanelTest::ScopedTextSize textSize(extra);

        for (const auto size : sizes)
        {
            page->setSize(size.x, size.y);

            for (auto* label : {page->rows[1].channelLabel.get(), page->rows[1].numberLabel.get(),
                                page->rows[1].rangeLabel.get()})
            {
                // room is the label's width inside its border. needed is the text's full width
                // times the narrowest squeeze allowed, taken from the label's own setting or from
                // the Font default when the label sets none.
                const auto room = label->getBorderSize().subtractedFrom(label->getLocalBounds()).getWidth();
                const auto squash = label->getMinimumHorizontalScale() > 0.0f
                                        ? label->getMinimumHorizontalScale()
                                        : juce::Font::getDefaultMinimumHorizontalScaleFactor();
                const auto needed = label->getFont().getStringWidthFloat(label->getText()) * squash;
                EXPECT_GE((float)room, needed)
                    << label->getText() << " at " << size.x << " x " << size.y << ", text +" << extra << " %";
            }
        }
    }
}

TEST_F(MidiOutPage, StartsFromTheDefaultsWithTheBoxesOfAnOutputThatIsOffDisabled)
{
    // Defaults: both outputs off, channel 0 shown as OMNI, CC 2 and 3, ranges 0..127. While an
    // output is off its boxes are disabled, but its sliders and reset button stay enabled.
    EXPECT_EQ(shownBy(*page), (Settings{false, false, 0, 0, 2, 3, 0, 127, 0, 127}));
    EXPECT_EQ(page->rows[0].channelBox->getText(), "OMNI");
    EXPECT_EQ(page->rows[1].ccBox->getText(), "CC3");

    for (auto* box : {page->rows[0].channelBox.get(), page->rows[0].ccBox.get(),
                      page->rows[1].channelBox.get(), page->rows[1].ccBox.get()})
        EXPECT_FALSE(box->isEnabled());
    for (auto* c : std::initializer_list<juce::Component*>{
             page->rows[0].minSlider.get(), page->rows[1].maxSlider.get(), page->rows[0].resetButton.get(),
             page->rows[1].resetButton.get()})
        EXPECT_TRUE(c->isEnabled());

    EXPECT_EQ(page->rows[0].numberLabel->findColour(juce::Label::textColourId), KRColours::greenText);
    // The reset button carries no component ID.
    EXPECT_TRUE(page->rows[0].resetButton->getComponentID().isEmpty());
    EXPECT_EQ(modelOf(out), (Settings{false, false, 0, 0, 2, 3, 0, 127, 0, 127}));
}

TEST_F(MidiOutPage, EachControlWritesItsField)
{
    KRDesktopMouse mouse(*page);
    // Clicks the centre of a control's bounds, which are given in its parent's coordinates.
    const auto clickOn = [&](juce::Component& c)
    { mouse.click(c.getBounds().getCentre().toFloat(), leftButton); };
    const auto choose = [](juce::ComboBox& box, int id)
    { box.setSelectedId(id, juce::sendNotificationSync); };

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<int()> field;
        int expected;
    };
    // The cases run in order on one page, so "switch 2 off" depends on "switch 2 on" before it.
    // Channel IDs store ID − 1 (17 → 16, 1 → OMNI 0, 4 → 3).
    const Case cases[] = {
        {"CC7 on output 1", [&] { choose(*page->rows[0].ccBox, 7); }, [&] { return (int)out.outputs[0].cc; },
         7},
        {"CC127 on output 2", [&] { choose(*page->rows[1].ccBox, 127); },
         [&] { return (int)out.outputs[1].cc; }, 127},
        {"\"16\" on output 1", [&] { choose(*page->rows[0].channelBox, 17); },
         [&] { return (int)out.outputs[0].channel; }, 16},
        {"OMNI on output 1", [&] { choose(*page->rows[0].channelBox, 1); },
         [&] { return (int)out.outputs[0].channel; }, 0},
        {"\"3\" on output 2", [&] { choose(*page->rows[1].channelBox, 4); },
         [&] { return (int)out.outputs[1].channel; }, 3},
        {"switch 1 on", [&] { clickOn(*page->rows[0].activeButton); },
         [&] { return (int)out.outputs[0].active; }, 1},
        {"switch 2 on", [&] { clickOn(*page->rows[1].activeButton); },
         [&] { return (int)out.outputs[1].active; }, 1},
        {"switch 2 off", [&] { clickOn(*page->rows[1].activeButton); },
         [&] { return (int)out.outputs[1].active; }, 0},
        {"minimum 1", [&] { page->rows[0].minSlider->setValue(20, juce::sendNotificationSync); },
         [&] { return (int)out.outputs[0].minRange; }, 20},
        {"RESET 1",
         [&]
         {
             // Max is moved to 100 on the model first, so the reset must be seen to restore it.
             // The field encodes min × 1000 + max, so 127 means min 0 and max 127.
             out.setMaxRange(0, 100);
             clickOn(*page->rows[0].resetButton);
         },
         [&] { return out.outputs[0].minRange * 1000 + out.outputs[0].maxRange; }, 127},
    };

    for (const auto& c : cases)
    {
        c.act();
        EXPECT_EQ(c.field(), c.expected) << c.what;
    }

    // The switch of output 1 enabled its boxes and lit its range caption; output 2 is off again.
    EXPECT_TRUE(page->rows[0].channelBox->isEnabled() && page->rows[0].ccBox->isEnabled());
    EXPECT_FALSE(page->rows[1].channelBox->isEnabled() || page->rows[1].ccBox->isEnabled());
    EXPECT_EQ(page->rows[0].rangeLabel->findColour(juce::Label::textColourId), KRColours::whiteText);
    EXPECT_EQ(page->rows[1].rangeLabel->findColour(juce::Label::textColourId), KRColours::whiteInactiveText);
    EXPECT_EQ(shownBy(*page), modelOf(out));
}

TEST_F(MidiOutPage, ABoundDraggedPastTheOtherDragsItAlongOnBothRows)
{
    struct Row
    {
        juce::Slider& min;
        juce::Slider& max;
        std::atomic<int>& minField;
        std::atomic<int>& maxField;
    };
    // Each row pairs its sliders with the model's atomic range fields.
    const Row rows[] = {{*page->rows[0].minSlider, *page->rows[0].maxSlider, out.outputs[0].minRange,
                         out.outputs[0].maxRange},
                        {*page->rows[1].minSlider, *page->rows[1].maxSlider, out.outputs[1].minRange,
                         out.outputs[1].maxRange}};
    const auto drag = [](juce::Slider& s, double v) { s.setValue(v, juce::sendNotificationSync); };

    for (const auto& row : rows)
    {
        // A bound moved past the other pushes that one a step beyond it: max 40 against min 100
        // gives 39..40, and min 100 against max 90 gives 100..101. At the ends there is no room,
        // so min 127 gives 127..127 and max 0 gives 0..0.
        const struct
        {
            juce::Slider& slider;
            double to;
            int min, max;
        } steps[] = {{row.max, 90, 0, 90},    {row.min, 100, 100, 101}, {row.max, 40, 39, 40},
                     {row.max, 127, 39, 127}, {row.min, 127, 127, 127}, {row.max, 0, 0, 0}};

        for (const auto& step : steps)
        {
            drag(step.slider, step.to);
            EXPECT_EQ(row.minField, step.min) << step.to;
            EXPECT_EQ(row.maxField, step.max) << step.to;
            EXPECT_EQ((int)row.min.getValue(), step.min) << step.to;
            EXPECT_EQ((int)row.max.getValue(), step.max) << step.to;
        }
    }
}

TEST_F(MidiOutPage, ATypedValueIsItsLeadingNumberToTheNearestStepAndATextWithoutOneChangesNothing)
{
    // The cases run in order, so text without a leading number keeps the previous value: "abc"
    // keeps 64 and "" keeps 99. Otherwise the leading number is rounded: "12.7" → 13, "7.9" → 8,
    // "12abc3" → 12.
    const struct
    {
        const char* typed;
        int value;
    } cases[] = {{"64abc", 64}, {"abc", 64}, {"99", 99}, {"", 99}, {"12.7", 13}, {"7.9", 8}, {"12abc3", 12}};

    for (const auto& c : cases)
    {
        // Typing goes through the value label of output 2's min slider, and both the model and the
        // slider must agree afterwards.
        KRPanelTest::typeInto(valueLabelOf(*page->rows[1].minSlider), c.typed);
        EXPECT_EQ((int)out.outputs[1].minRange, c.value) << c.typed;
        EXPECT_EQ(page->rows[1].minSlider->getValue(), c.value) << c.typed;
    }

    // The open editor shows what is typed, as typed.
    auto& label = valueLabelOf(*page->rows[0].maxSlider);
    KRUiTest::render(*page);
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    // While the editor is open its text stays exactly as typed; nothing is filtered or rounded
    // yet.
    for (const auto* typed : {"64abc", "abc", "7.9"})
    {
        editor->setText(typed, false);
        KRUiTest::render(*editor);
        EXPECT_EQ(editor->getText(), typed);
    }
    // The editor is closed without keeping the last text, "7.9".
    label.hideEditor(true);
}

TEST_F(MidiOutPage, AStateLoadedWhileShownUpdatesEveryControlAndWritesNothingBack)
{
    const auto state = stateWith({{"midiOutActive1", 1},
                                  {"midiOutActive2", 1},
                                  {"midiOutChannel1", 9},
                                  {"midiOutChannel2", 16},
                                  {"ccOut1", 11},
                                  {"ccOut2", 74},
                                  {"minRange1", 10},
                                  {"maxRange1", 90},
                                  {"minRange2", 30},
                                  {"maxRange2", 60}});
    const Settings loaded{true, true, 9, 16, 11, 74, 10, 90, 30, 60};

    // The same load into an instance without a page tells how many notifications it makes.
    KRTestInstance alone;
    MidiOutEvents aloneEvents(alone.manager.midiOut);
    alone.manager.midiOut.loadState(state.get());

    // The count with the page attached must equal the count without a page, so the page's updates
    // send no extra changes back to the model.
    MidiOutEvents events(out);
    out.loadState(state.get());
    KRMessageLoop::runUntilIdle();

    EXPECT_EQ(shownBy(*page), loaded);
    EXPECT_EQ(modelOf(out), loaded);
    EXPECT_EQ(events.count, aloneEvents.count);
    // Output 2 is now active, so its CC box is enabled and its range caption is lit.
    EXPECT_TRUE(page->rows[1].ccBox->isEnabled());
    EXPECT_EQ(page->rows[1].rangeLabel->findColour(juce::Label::textColourId), KRColours::whiteText);
}

TEST_F(MidiOutPage, AStateAHostLoadsOnItsOwnThreadAsThePageOpensIsKept)
{
    // The page is rebuilt just before the state is loaded on another thread, and KRWait polls
    // until the page shows the state.
    page = std::make_unique<KRMidiOutPanel>(instance.manager);
    std::thread host(
        [&]
        {
            out.loadState(
                stateWith(
                    {{"midiOutChannel1", 5}, {"midiOutChannel2", 6}, {"minRange1", 40}, {"maxRange2", 80}})
                    .get());
        });
    host.join();

    // Attributes missing from the state keep their defaults: both outputs off, CC 2 and 3, max 127
    // on output 1 and min 0 on output 2.
    const Settings loaded{false, false, 5, 6, 2, 3, 40, 127, 0, 80};
    EXPECT_TRUE(KRWait::until([&] { return shownBy(*page) == loaded; }));
    EXPECT_EQ(shownBy(*page), loaded);
    // What the page shows once the state arrived sends nothing back.
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(modelOf(out), loaded);
}

TEST_F(MidiOutPage, OpeningOnAHandEditedStateKeepsWhatTheBoxesDoNotList)
{
    // The page is dropped first, so this state is loaded with no page listening. Channel 20 and CC
    // 200 lie beyond the boxes, and CC 0 has no entry in them.
    page.reset();
    out.loadState(stateWith({{"midiOutChannel1", 20}, {"ccOut1", 0}, {"ccOut2", 200}}).get());
    const auto stored = modelOf(out);

    page = std::make_unique<KRMidiOutPanel>(instance.manager);
    KRMessageLoop::runUntilIdle();

    // Building the page over this state must leave the model untouched, even though the boxes show
    // limited values.
    EXPECT_EQ(modelOf(out), stored);
    const auto shown = shownBy(*page);
    // Out of range, the stored numbers were held to the channels and controllers when read.
    EXPECT_EQ(shown.channel1, 16);
    EXPECT_EQ(shown.cc2, 127);
    // Controller 0 is stored like any other but has no entry in the box.
    EXPECT_EQ(shown.cc1, -1);
    EXPECT_TRUE(page->rows[0].ccBox->getText().isEmpty());
}
