#include "core/KRColours.h"
#include "ui/panels/KRMidiOutPanel.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "ui/toolkit/KRFonts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using KRPanelTest::runMessageLoop;
using KRUiTest::leftButton;

namespace
{
/** Counts KRMidiOut's notifications. */
struct MidiOutEvents : KRMidiOut::Listener
{
    explicit MidiOutEvents(KRMidiOut& m) : out(m) { out.listeners.add(this); }
    ~MidiOutEvents() override { out.listeners.remove(this); }

    void activeSeq1Changed(bool) override { ++count; }
    void activeSeq2Changed(bool) override { ++count; }
    void midiChannelOut1Changed(juce::uint8) override { ++count; }
    void midiChannelOut2Changed(juce::uint8) override { ++count; }
    void ccOut1Changed(juce::uint8) override { ++count; }
    void ccOut2Changed(juce::uint8) override { ++count; }
    void midiOut1MinRangeChanged(int) override { ++count; }
    void midiOut1MaxRangeChanged(int) override { ++count; }
    void midiOut2MinRangeChanged(int) override { ++count; }
    void midiOut2MaxRangeChanged(int) override { ++count; }

    KRMidiOut& out;
    int count = 0;
};

/** The ten settings as the page or the model holds them. */
struct Settings
{
    bool on1, on2;
    int channel1, channel2, cc1, cc2, min1, max1, min2, max2;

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
    return {m.outActive1, m.outActive2, m.midiChannelOut1, m.midiChannelOut2, m.ccOut1,
            m.ccOut2,     m.minRange1,  m.maxRange1,       m.minRange2,       m.maxRange2};
}

/** What the page shows, as model values: a box's selected ID turned back (-1 when it shows none). */
Settings shownBy(const KRMidiOutPanel& p)
{
    const auto channel = [](const juce::ComboBox& b) { return b.getSelectedId() - 1; };
    const auto cc = [](const juce::ComboBox& b) { return b.getSelectedId() == 0 ? -1 : b.getSelectedId(); };
    const auto value = [](const juce::Slider& s) { return (int)s.getValue(); };
    return {p.activeButton1->getToggleState(),
            p.activeButton2->getToggleState(),
            channel(*p.channelBox1),
            channel(*p.channelBox2),
            cc(*p.ccBox1),
            cc(*p.ccBox2),
            value(*p.minSlider1),
            value(*p.maxSlider1),
            value(*p.minSlider2),
            value(*p.maxSlider2)};
}

std::unique_ptr<juce::XmlElement> stateWith(std::initializer_list<std::pair<const char*, int>> attributes)
{
    auto xml = std::make_unique<juce::XmlElement>("midiOut");
    for (const auto& [name, value] : attributes)
        xml->setAttribute(name, value);
    return xml;
}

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
        runMessageLoop();
    }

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
    const Piece pieces[] = {{page->channelLabel1.get(), page->channelLabel2.get(), 174, 113},
                            {page->numberLabel1.get(), page->numberLabel2.get(), 287, 28},
                            {page->activeButton1.get(), page->activeButton2.get(), 315, 61},
                            {page->ccBox1.get(), page->ccBox2.get(), 396, 61},
                            {page->rangeLabel1.get(), page->rangeLabel2.get(), 457, 80},
                            {page->minSlider1.get(), page->minSlider2.get(), 537, 53},
                            {page->maxSlider1.get(), page->maxSlider2.get(), 590, 53},
                            {page->channelBox1.get(), page->channelBox2.get(), 677, 72},
                            {page->resetButton1.get(), page->resetButton2.get(), 762, 82}};

    for (const auto& p : pieces)
    {
        EXPECT_EQ(p.first->getBounds(), juce::Rectangle<int>(p.x, 147, p.width, 22)) << p.x;
        EXPECT_EQ(p.second->getBounds(), juce::Rectangle<int>(p.x, 243, p.width, 22)) << p.x;
    }

    EXPECT_FLOAT_EQ(page->rangeLabel2->getFont().getHeight(), KRFonts::fonts().bold(10.0f).getHeight());

    // A value label covers its slider, lowered by 15 % of the height, before anything is drawn.
    for (auto* slider : {page->minSlider1.get(), page->maxSlider2.get()})
        EXPECT_EQ(valueLabelOf(*slider).getBounds(), juce::Rectangle<int>(0, 3, 53, 22));
}

TEST_F(MidiOutPage, EveryCaptionFitsItsPlaceFromTheSmallestEditorToTheLargest)
{
    // The page at the editor's default size, its smallest and its largest.
    const juce::Point<int> sizes[] = {{1024, 402}, {392, 155}, {1244, 489}};

    for (const auto extra : {0, 20})
    {
        KRPanelTest::ScopedTextSize textSize(extra);

        for (const auto size : sizes)
        {
            page->setSize(size.x, size.y);

            for (auto* label : {page->channelLabel2.get(), page->numberLabel2.get(), page->rangeLabel2.get()})
            {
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
    EXPECT_EQ(shownBy(*page), (Settings{false, false, 0, 0, 2, 3, 0, 127, 0, 127}));
    EXPECT_EQ(page->channelBox1->getText(), "OMNI");
    EXPECT_EQ(page->ccBox2->getText(), "CC3");

    for (auto* box :
         {page->channelBox1.get(), page->ccBox1.get(), page->channelBox2.get(), page->ccBox2.get()})
        EXPECT_FALSE(box->isEnabled());
    for (auto* c :
         std::initializer_list<juce::Component*>{page->minSlider1.get(), page->maxSlider2.get(),
                                                 page->resetButton1.get(), page->resetButton2.get()})
        EXPECT_TRUE(c->isEnabled());

    EXPECT_EQ(page->numberLabel1->findColour(juce::Label::textColourId), KRColours::greenText);
    EXPECT_TRUE(page->resetButton1->getComponentID().isEmpty());
    EXPECT_EQ(modelOf(out), (Settings{false, false, 0, 0, 2, 3, 0, 127, 0, 127}));
}

TEST_F(MidiOutPage, EachControlWritesItsField)
{
    KRDesktopMouse mouse(*page);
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
    const Case cases[] = {
        {"CC7 on output 1", [&] { choose(*page->ccBox1, 7); }, [&] { return (int)out.ccOut1; }, 7},
        {"CC127 on output 2", [&] { choose(*page->ccBox2, 127); }, [&] { return (int)out.ccOut2; }, 127},
        {"\"16\" on output 1", [&] { choose(*page->channelBox1, 17); },
         [&] { return (int)out.midiChannelOut1; }, 16},
        {"OMNI on output 1", [&] { choose(*page->channelBox1, 1); }, [&] { return (int)out.midiChannelOut1; },
         0},
        {"\"3\" on output 2", [&] { choose(*page->channelBox2, 4); },
         [&] { return (int)out.midiChannelOut2; }, 3},
        {"switch 1 on", [&] { clickOn(*page->activeButton1); }, [&] { return (int)out.outActive1; }, 1},
        {"switch 2 on", [&] { clickOn(*page->activeButton2); }, [&] { return (int)out.outActive2; }, 1},
        {"switch 2 off", [&] { clickOn(*page->activeButton2); }, [&] { return (int)out.outActive2; }, 0},
        {"minimum 1", [&] { page->minSlider1->setValue(20, juce::sendNotificationSync); },
         [&] { return (int)out.minRange1; }, 20},
        {"RESET 1",
         [&]
         {
             out.setMaxRange1(100);
             clickOn(*page->resetButton1);
         },
         [&] { return out.minRange1 * 1000 + out.maxRange1; }, 127},
    };

    for (const auto& c : cases)
    {
        c.act();
        EXPECT_EQ(c.field(), c.expected) << c.what;
    }

    // The switch of output 1 enabled its boxes and lit its range caption; output 2 is off again.
    EXPECT_TRUE(page->channelBox1->isEnabled() && page->ccBox1->isEnabled());
    EXPECT_FALSE(page->channelBox2->isEnabled() || page->ccBox2->isEnabled());
    EXPECT_EQ(page->rangeLabel1->findColour(juce::Label::textColourId), KRColours::whiteText);
    EXPECT_EQ(page->rangeLabel2->findColour(juce::Label::textColourId), KRColours::whiteInactiveText);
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
    const Row rows[] = {{*page->minSlider1, *page->maxSlider1, out.minRange1, out.maxRange1},
                        {*page->minSlider2, *page->maxSlider2, out.minRange2, out.maxRange2}};
    const auto drag = [](juce::Slider& s, double v) { s.setValue(v, juce::sendNotificationSync); };

    for (const auto& row : rows)
    {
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
    const struct
    {
        const char* typed;
        int value;
    } cases[] = {{"64abc", 64}, {"abc", 64}, {"99", 99}, {"", 99}, {"12.7", 13}, {"7.9", 8}, {"12abc3", 12}};

    for (const auto& c : cases)
    {
        KRPanelTest::typeInto(valueLabelOf(*page->minSlider2), c.typed);
        EXPECT_EQ((int)out.minRange2, c.value) << c.typed;
        EXPECT_EQ(page->minSlider2->getValue(), c.value) << c.typed;
    }

    // The open editor shows what is typed, as typed.
    auto& label = valueLabelOf(*page->maxSlider1);
    KRUiTest::render(*page);
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    for (const auto* typed : {"64abc", "abc", "7.9"})
    {
        editor->setText(typed, false);
        KRUiTest::render(*editor);
        EXPECT_EQ(editor->getText(), typed);
    }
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

    MidiOutEvents events(out);
    out.loadState(state.get());
    runMessageLoop();

    EXPECT_EQ(shownBy(*page), loaded);
    EXPECT_EQ(modelOf(out), loaded);
    EXPECT_EQ(events.count, aloneEvents.count);
    EXPECT_TRUE(page->ccBox2->isEnabled());
    EXPECT_EQ(page->rangeLabel2->findColour(juce::Label::textColourId), KRColours::whiteText);
}

TEST_F(MidiOutPage, AStateAHostLoadsOnItsOwnThreadAsThePageOpensIsKept)
{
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
    runMessageLoop();

    const Settings loaded{false, false, 5, 6, 2, 3, 40, 127, 0, 80};
    EXPECT_EQ(modelOf(out), loaded);
    EXPECT_EQ(shownBy(*page), loaded);
}

TEST_F(MidiOutPage, OpeningOnAHandEditedStateKeepsWhatTheBoxesDoNotList)
{
    page.reset();
    out.loadState(stateWith({{"midiOutChannel1", 20}, {"ccOut1", 0}, {"ccOut2", 200}}).get());
    const auto stored = modelOf(out);

    page = std::make_unique<KRMidiOutPanel>(instance.manager);
    runMessageLoop();

    EXPECT_EQ(modelOf(out), stored);
    const auto shown = shownBy(*page);
    // Out of range, the stored numbers were held to the channels and controllers when read.
    EXPECT_EQ(shown.channel1, 16);
    EXPECT_EQ(shown.cc2, 127);
    // Controller 0 is stored like any other but has no entry in the box.
    EXPECT_EQ(shown.cc1, -1);
    EXPECT_TRUE(page->ccBox1->getText().isEmpty());
}
