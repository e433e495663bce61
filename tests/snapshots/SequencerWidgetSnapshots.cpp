/*
 * Draws the sequencer page's widgets on contact sheets. SheetScene registers one scene per sheet.
 * For scales 1 and 3 that scene builds a fresh KRTestInstance and Sheet, lets a fill function add
 * and set up widgets, and saves the result as "<name>-x<scale>". Sheet owns every widget, lines
 * them up left to right with a caption under each, and computes its own size from them;
 * Context::save sets that size, which runs resized. Fills that open a slider's text editor call
 * layOut and showOnScreen first, because the editor needs the sheet on the screen to take keyboard
 * focus.
 */
#include "core/KRColours.h"
#include "snapshots/KRSnapshots.h"
#include "support/KRDesktopMouse.h"
#include "support/KRTestInstance.h"
#include "ui/panels/KRDensityControlComponent.h"
#include "ui/panels/KRDensityLimitsPanel.h"
#include "ui/panels/KRDisintegrationComponent.h"
#include "ui/panels/KRFilterComponent.h"
#include "ui/panels/KRFlowModeComponent.h"
#include "ui/panels/KRInfinityComponent.h"
#include "ui/panels/KRInfinitySliderLAF.h"
#include "ui/panels/KRMultiTextButton.h"
#include "ui/panels/KRSequencerButtonLAF.h"
#include "ui/panels/KRShiftComponent.h"
#include "ui/panels/KRSliderBox.h"
#include "ui/toolkit/KRDefaultLAF.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"

#include <memory>
#include <vector>

namespace
{
/** The sequencer page's widgets side by side in their states, each captioned, on the page's
    background and the editor's default look. Every widget is laid out at `scale` times its size
    in the 1067 x 800 editor. */
class Sheet : public juce::Component
{
public:
    // Members are built before the body runs, so `look` exists when it is set.
    explicit Sheet(int scaleToUse) : scale(scaleToUse) { setLookAndFeel(&look); }
    ~Sheet() override
    {
        // The window is closed first and the widgets destroyed next. The look is cleared last,
        // while it still exists.
        screen.reset();
        items.clear();
        setLookAndFeel(nullptr);
    }

    // Returns the widget as its own type, so the caller can set it up after ownership has moved
    // into the sheet. The size is scaled here: 56 x 76 at scale 3 becomes 168 x 228.
    template <class Widget>
    Widget& add(std::unique_ptr<Widget> widget, const juce::String& caption, int w, int h)
    {
        auto& ref = *widget;
        addAndMakeVisible(ref);
        items.push_back({std::move(widget), caption, w * scale, h * scale});
        return ref;
    }

    /** Lays the items out at the sheet's own size; editors are opened after this. */
    void layOut() { setSize(sheetWidth(), sheetHeight()); }

    /** Puts the sheet in a window of its own until it goes, as an editor needs. */
    void showOnScreen() { screen = std::make_unique<KRDesktopMouse>(*this); }

    // Each item takes the wider of itself and the caption, plus a gap. Two 56 px flow widgets at
    // scale 1 give 12 + 2 × (80 + 12) = 196.
    int sheetWidth() const
    {
        int width = gap;
        for (auto& item : items)
            width += juce::jmax(item.w, captionWidth) + gap;
        return width;
    }

    // The tallest item plus room for the caption and a gap above and below. For the flow sheet at
    // scale 1 this is 12 + 76 + 34 + 12 = 134.
    int sheetHeight() const
    {
        int height = 0;
        for (auto& item : items)
            height = juce::jmax(height, item.h);
        return gap + height + captionHeight + gap;
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(KRColours::darkerSequencerBackground);
        g.setColour(KRColours::whiteInactiveText);
        g.setFont(KRFonts::fonts().regular(12.0f));
        // Each caption starts 4 px below its widget, spans the same column width used in the
        // layout, and wraps to at most two lines.
        for (auto& item : items)
            g.drawFittedText(item.caption, item.component->getX(), item.component->getBottom() + 4,
                             juce::jmax(item.w, captionWidth), captionHeight - 4,
                             juce::Justification::centredTop, 2);
    }

    // Steps through the items with the same column widths as sheetWidth, so the last column ends
    // exactly one gap before the sheet's edge.
    void resized() override
    {
        int x = gap;
        for (auto& item : items)
        {
            item.component->setBounds(x, gap, item.w, item.h);
            x += juce::jmax(item.w, captionWidth) + gap;
        }
    }

    const int scale;

private:
    struct Item
    {
        std::unique_ptr<juce::Component> component;
        juce::String caption;
        int w, h;
    };

    static constexpr int gap = 12, captionWidth = 80, captionHeight = 34;
    KRDefaultLAF look;
    std::vector<Item> items;
    std::unique_ptr<KRDesktopMouse> screen;
};

// Produces names such as "panels-flow-x1" and "panels-flow-x3".
void save(KRSnapshots::Context& context, Sheet& sheet, const juce::String& name)
{
    context.save(sheet, name + "-x" + juce::String(sheet.scale), sheet.sheetWidth(), sheet.sheetHeight());
}

/** Registers one scene that draws a sheet at the editor's size and one at three times it. */
struct SheetScene
{
    // `name` is captured as a pointer to the caller's string literal, and `fill` is copied into
    // the scene.
    SheetScene(const char* name, std::function<void(Sheet&, KRTestInstance&)> fill)
        : registration(name,
                       [name, fill](KRSnapshots::Context& context)
                       {
                           for (const int scale : {1, 3})
                           {
                               // Each scale gets a new instance, so widgets from the first pass
                               // don't share an engine with the second.
                               KRTestInstance t;
                               Sheet sheet(scale);
                               fill(sheet, t);
                               save(context, sheet, name);
                           }
                       })
    {
    }

    KRSnapshots::Registration registration;
};

//==============================================================================
const SheetScene flowScene("panels-flow",
                           [](Sheet& sheet, KRTestInstance& t)
                           {
                               for (const bool flow : {true, false})
                               {
                                   auto& c = sheet.add(std::make_unique<KRFlowModeComponent>(&t.sequencer),
                                                       flow ? "flow" : "gate", 56, 76);
                                   // Drives the widget's look straight into flow or gate mode
                                   // without changing the sequencer.
                                   c.flowModeChanged(flow);
                               }
                           });

// Returns null when no image has the key. Otherwise it returns a copy, so each filter owns its own
// drawables.
std::unique_ptr<juce::Drawable> imageCopy(const juce::String& key)
{
    auto* image = KRImages::images().get(key);
    return image != nullptr ? image->createCopy() : nullptr;
}

const SheetScene filterScene(
    "panels-filter",
    [](Sheet& sheet, KRTestInstance& t)
    {
        struct State
        {
            const char* caption;
            bool on;
            int type;
            double cutoff, resonance;
        };
        const State states[] = {{"off, LP", false, 0, 20001.0, 1.0},
                                {"on, LP, CUTOFF 20K", true, 0, 20001.0, 1.0},
                                {"on, BP", true, 1, 2000.0, 7.5},
                                {"on, HP", true, 2, 999.9, 15.0}};

        for (const auto& s : states)
        {
            auto& filter = sheet.add(std::make_unique<KRFilterComponent>(&t.manager), s.caption, 134, 76);
            // Type 0, 1 and 2 match LP, BP and HP in this order. Each type gets copies of the
            // images keyed "<name>ON" and "<name>OFF".
            const char* names[] = {"LP", "BP", "HP"};
            for (int i = 0; i < 3; ++i)
            {
                filter.typeButton->activeImages[(size_t)i] = imageCopy(juce::String(names[i]) + "ON");
                filter.typeButton->inactiveImages[(size_t)i] = imageCopy(juce::String(names[i]) + "OFF");
            }
            // The type and the active flag are written as fields, and the controls are set without
            // notifications, so nothing reaches the engine.
            filter.typeButton->state = s.type;
            filter.typeButton->active = s.on;
            filter.powerButton->buttons[0]->setToggleState(s.on, juce::dontSendNotification);
            filter.cutoffBox->slider->setValue(s.cutoff, juce::dontSendNotification);
            filter.resonanceBox->slider->setValue(s.resonance, juce::dontSendNotification);
        }
    });

const SheetScene
    densityScene("panels-density",
                 [](Sheet& sheet, KRTestInstance& t)
                 {
                     for (const bool on : {false, true})
                     {
                         auto& density = sheet.add(std::make_unique<KRDensityControlComponent>(),
                                                   on ? "on, Sets lit, DENSITY 4" : "off", 134, 76);
                         density.powerButton->buttons[0]->setToggleState(on, juce::dontSendNotification);
                         density.randomButton->buttons[0]->setToggleState(on, juce::dontSendNotification);
                         density.setsButton->buttons[0]->setToggleState(on, juce::dontSendNotification);
                         density.densityBox->slider->setValue(on ? 4.0 : 0.0, juce::dontSendNotification);
                     }

                     // The limits change between the two adds, so the two panels are built on
                     // different values.
                     t.sequencer.setDensityLimits({2, 3}, false);
                     sheet.add(std::make_unique<KRDensityLimitsPanel>(&t.sequencer), "limits H..2", 134, 57);
                     t.sequencer.setDensityLimits({1, 4}, false);
                     sheet.add(std::make_unique<KRDensityLimitsPanel>(&t.sequencer), "limits 0..3", 134, 57);
                 });

/** Opens the slider's value editor with a text typed into it, as the user sees it mid-typing. The
    slider must be on the screen: the editor takes the keyboard focus. */
void showEditorWith(juce::Slider& slider, const juce::String& text)
{
    // Painted first, as on the page: a cycle slider's look readies its label while painting it.
    slider.createComponentSnapshot(slider.getLocalBounds());

    // Every Label child of the slider opens its editor and takes the text without a change
    // message.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
        {
            label->showEditor();
            if (auto* editor = label->getCurrentTextEditor())
                editor->setText(text, false);
        }

    // ... and styles the editor while painting that.
    slider.createComponentSnapshot(slider.getLocalBounds());
}

const SheetScene cycleScene(
    "panels-cycles",
    [](Sheet& sheet, KRTestInstance& t)
    {
        for (const bool on : {false, true})
        {
            auto& infinity = sheet.add(std::make_unique<KRInfinityComponent>(&t.manager),
                                       on ? "infinity on, 12 counting 5" : "infinity off", 56, 76);
            infinity.toggleButton->setToggleState(on, juce::dontSendNotification);
            infinity.slider->setValue(on ? 12.0 : 1.0, juce::dontSendNotification);
            // The counter property is 5 when on and -1 when off; the states below also pass -1
            // where they show no count.
            infinity.slider->getProperties().set(KRInfinitySliderLAF::counterProperty, on ? 5 : -1);
        }

        // Holds value 12 before its editor opens with "12a" typed in.
        auto& typing = sheet.add(std::make_unique<KRInfinityComponent>(&t.manager), "typing 12a", 56, 76);
        typing.slider->setValue(12.0, juce::dontSendNotification);

        struct State
        {
            const char* caption;
            bool disintegrate, grow;
            double cycles;
            int counter;
        };
        for (const auto& s : {State{"neither", false, false, 1.0, -1},
                              State{"disintegrate, 8 counting 3", true, false, 8.0, 3},
                              State{"grow, 16", false, true, 16.0, -1}})
        {
            auto& dis = sheet.add(std::make_unique<KRDisintegrationComponent>(), s.caption, 106, 76);
            dis.disintegrateButton->setToggleState(s.disintegrate, juce::dontSendNotification);
            dis.growButton->setToggleState(s.grow, juce::dontSendNotification);
            dis.slider->setValue(s.cycles, juce::dontSendNotification);
            dis.slider->getProperties().set(KRInfinitySliderLAF::counterProperty, s.counter);
        }

        // The sheet is sized and put on screen before showEditorWith, because the value editor
        // takes the keyboard focus.
        sheet.layOut();
        sheet.showOnScreen();
        showEditorWith(*typing.slider, "12a");
    });

//==============================================================================
/** A text button on its own KRSequencerButtonLAF, as the page builds "LINK L-R" and "BYPASS". */
class LookedButton : public juce::Component
{
public:
    // The look is a member declared before the button, so it outlives the button. The destructor
    // still clears the look first.
    LookedButton(const juce::String& name, const juce::String& text, int textLayout, bool on, bool enabled)
        : button(name)
    {
        // textLayout 1 is used for the tall LINK L-R and BYPASS buttons and 0 for the short
        // "Stereo" one.
        look.textLayout = textLayout;
        button.setButtonText(text);
        button.setClickingTogglesState(true);
        button.setToggleState(on, juce::dontSendNotification);
        button.setColour(juce::TextButton::buttonOnColourId, KRColours::mainLightGrayDarker);
        button.setColour(juce::TextButton::buttonColourId, KRColours::mainLightGrayMid);
        button.setLookAndFeel(&look);
        button.setEnabled(enabled);
        addAndMakeVisible(button);
    }
    ~LookedButton() override { button.setLookAndFeel(nullptr); }

    void resized() override { button.setBounds(getLocalBounds()); }

private:
    KRSequencerButtonLAF look;
    juce::TextButton button;
};

const SheetScene buttonScene(
    "panels-buttons",
    [](Sheet& sheet, KRTestInstance&)
    {
        // Two stacked buttons, with Stereo lit.
        auto& stereo = sheet.add(std::make_unique<KRMultiTextButton>(2), "Mono/Stereo", 56, 76);
        stereo.buttons[0]->setButtonText("Mono");
        stereo.buttons[1]->setButtonText("Stereo");
        for (auto& b : stereo.buttons)
            b->setColour(juce::TextButton::buttonColourId, KRColours::mainLightGrayMid);
        stereo.buttons[1]->setToggleState(true, juce::dontSendNotification);

        sheet.add(std::make_unique<LookedButton>("", "LINK L-R", 1, false, true), "LINK L-R", 33, 76);
        sheet.add(std::make_unique<LookedButton>("", "LINK L-R", 1, true, true), "LINK L-R on", 33, 76);
        sheet.add(std::make_unique<LookedButton>("Bypass", "BYPASS", 1, false, true), "BYPASS", 33, 76);
        sheet.add(std::make_unique<LookedButton>("Bypass", "BYPASS", 1, true, true), "BYPASS on", 33, 76);
        // A short button that is both on and disabled.
        sheet.add(std::make_unique<LookedButton>("", "Stereo", 0, true, false), "disabled, on", 56, 38);

        sheet.add(std::make_unique<KRShiftComponent>(true), "left arrow", 16, 48);
        sheet.add(std::make_unique<KRShiftComponent>(false), "right arrow", 16, 48);
    });

const SheetScene boxScene(
    "panels-boxes",
    [](Sheet& sheet, KRTestInstance& t)
    {
        // Range 0 to 11 in whole steps with note-length text, set to 7.
        auto& rate = sheet.add(std::make_unique<KRSliderBox>(&t.manager, true), "RATE 1/16", 56, 76);
        rate.slider->setName("RATE");
        rate.slider->setRange(0.0, 11.0, 1.0);
        rate.slider->setColour(juce::Slider::backgroundColourId, KRColours::mainLightGrayMid);
        rate.slider->showNoteLength = true;
        rate.slider->setValue(7.0, juce::dontSendNotification);

        auto& steps = sheet.add(std::make_unique<KRSliderBox>(&t.manager, true), "STEPS 16", 56, 76);
        steps.slider->setName("STEPS");
        steps.slider->setColour(juce::Slider::backgroundColourId, KRColours::mainLightGrayMid);
        steps.slider->showPlainNumber = true;
        steps.slider->setValue(16.0, juce::dontSendNotification);

        // This box is left at its default value; only its editor's "2K" shows.
        auto& typed = sheet.add(std::make_unique<KRSliderBox>(&t.manager, true), "STEPS typing 2K", 56, 76);
        typed.slider->setName("STEPS");
        typed.slider->setColour(juce::Slider::backgroundColourId, KRColours::mainLightGrayMid);
        typed.slider->showPlainNumber = true;

        auto& swing = sheet.add(std::make_unique<KRSliderBox>(&t.manager, true), "SWING 37.5", 56, 76);
        swing.slider->setName("SWING");
        swing.slider->setRange(0.0, 100.0, 0.1);
        swing.slider->setColour(juce::Slider::backgroundColourId, KRColours::mainLightGrayMid);
        swing.slider->setValue(37.5, juce::dontSendNotification);

        // The sheet is laid out and put on screen before the STEPS editor is opened.
        sheet.layOut();
        sheet.showOnScreen();
        showEditorWith(*typed.slider, "2K");
    });
} // namespace
