/*
 * Registers five scenes that draw the default look's widgets, a corner resizer, a self-drawn
 * window title bar, two shadowed cards and JUCE's file chooser dialog. Each scene builds its
 * components on the stack, and Context::save sizes each one and writes it to a PNG. Every scene
 * owns its look objects and clears the components' pointers to them before the looks are
 * destroyed. ToolkitDemo::showMenu opens an asynchronous menu, which the demo scene captures and
 * then closes with Context::closeMenus.
 */
#include "core/KRColours.h"
#include "core/KRGlobal.h"
#include "snapshots/KRSnapshots.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRPaint.h"
#include "ui/toolkit/KRDefaultLAF.h"
#include "ui/toolkit/KRTextButton.h"
#include "ui/toolkit/KRTextButtonLAF.h"

#include <stdexcept>

namespace
{
/** The default look's widgets side by side, as a page would hold them. */
class ToolkitDemo : public juce::Component
{
public:
    ToolkitDemo()
    {
        setLookAndFeel(&look);
        // This second text-button look draws a background and no outline, and only the EXPORT
        // button uses it.
        backgroundLook.drawBackground = true;
        backgroundLook.drawOutline = false;
        backgroundLook.textInactive = KRColours::whiteActiveText;

        // IDs start at 1, so OMNI is ID 1 and "1" is ID 2; selecting ID 1 shows OMNI without a
        // change callback.
        combo.addItemList({"OMNI", "1", "2", "3"}, 1);
        combo.setSelectedId(1, juce::dontSendNotification);
        editor.setText("Rename me");
        editor.setColour(juce::TextEditor::backgroundColourId, KRColours::darkSequencerBackground);
        editor.setColour(juce::TextEditor::textColourId, KRColours::whiteActiveText);
        ownFontLabel.setText("A label's own 15 px font", juce::dontSendNotification);
        lookFontLabel.setText("A label on the look's font", juce::dontSendNotification);
        // A default-constructed Font replaces the label's own font, which ownFontLabel keeps for
        // comparison.
        lookFontLabel.setFont(juce::Font());
        plainButton.setButtonText("PLAIN BUTTON");

        for (auto* c : std::initializer_list<juce::Component*>{&combo, &editor, &ownFontLabel, &lookFontLabel,
                                                               &plainButton, &resizer})
            addAndMakeVisible(c);

        for (int i = 0; i < 3; ++i)
        {
            auto& bar = verticalBars[(size_t)i];
            bar.setAutoHide(false);
            bar.setRangeLimits(0.0, 100.0);
            // With a 30-wide thumb over 0 to 100, the bars show 0–30, 35–65 and 70–100.
            bar.setCurrentRange(i * 35.0, 30.0); // top, middle, end
            addAndMakeVisible(bar);
        }
        horizontalBar.setAutoHide(false);
        horizontalBar.setRangeLimits(0.0, 100.0);
        horizontalBar.setCurrentRange(40.0, 25.0);
        addAndMakeVisible(horizontalBar);

        const char* texts[] = {"SAVE", "IMPORT", "EXPORT", "X"};
        for (int i = 0; i < 4; ++i)
        {
            auto& button = textButtons[(size_t)i];
            button.setButtonText(texts[i]);
            button.setLookAndFeel(i == 2 ? &backgroundLook : &textLook);
            addAndMakeVisible(button);
        }
        // IMPORT is drawn in its toggled-on state.
        textButtons[1].setToggleState(true, juce::dontSendNotification);
    }

    // The Component base is destroyed after all members, look included, so its pointer to look
    // must be cleared here, as must each button's pointer to textLook or backgroundLook.
    ~ToolkitDemo() override
    {
        for (auto& button : textButtons)
            button.setLookAndFeel(nullptr);
        setLookAndFeel(nullptr);
    }

    void paint(juce::Graphics& g) override { g.fillAll(KRColours::editorBackground); }

    void resized() override
    {
        combo.setBounds(20, 20, 180, 36);
        editor.setBounds(20, 70, 180, 32);
        ownFontLabel.setBounds(20, 112, 240, 24);
        lookFontLabel.setBounds(20, 140, 240, 24);
        plainButton.setBounds(20, 176, 180, 32);

        for (int i = 0; i < 3; ++i)
            verticalBars[(size_t)i].setBounds(20 + i * 30, 226, 24, 150);
        horizontalBar.setBounds(120, 360, 200, 10);

        textButtons[0].setBounds(120, 226, 120, 44);
        textButtons[1].setBounds(120, 280, 120, 44);
        textButtons[2].setBounds(250, 226, 120, 44);
        // The X button is given a 5 by 5 box, much smaller than its text.
        textButtons[3].setBounds(250, 280, 5, 5);

        // Kept 18 by 18 in the bottom-right corner on every resize.
        resizer.setBounds(getWidth() - 18, getHeight() - 18, 18, 18);
    }

    /** Opens a menu inside this component, with its third item highlighted. */
    void showMenu()
    {
        // The menu is a member, so each call appends four more items; the scene calls it once.
        // Item 2 is ticked and item 4 disabled.
        menu.setLookAndFeel(&look);
        menu.addItem(1, "Load preset");
        menu.addItem(2, "Sync to host", true, true);
        menu.addSeparator();
        menu.addItem(3, "Save preset");
        menu.addItem(4, "Unavailable", false);
        // Returns at once; the menu window belongs to this component, and ID 3, "Save preset",
        // starts highlighted.
        menu.showMenuAsync(juce::PopupMenu::Options()
                               .withParentComponent(this)
                               .withTargetScreenArea({400, 20, 1, 1})
                               .withMinimumWidth(170)
                               .withInitiallySelectedItem(3));
    }

private:
    KRDefaultLAF look;
    KRTextButtonLAF textLook, backgroundLook;
    juce::ComboBox combo;
    juce::TextEditor editor;
    juce::Label ownFontLabel, lookFontLabel;
    juce::TextButton plainButton;
    std::array<juce::ScrollBar, 3> verticalBars{juce::ScrollBar(true), juce::ScrollBar(true),
                                                juce::ScrollBar(true)};
    juce::ScrollBar horizontalBar{false};
    std::array<KRTextButton, 4> textButtons;
    // Resizes this component, with no size constraints.
    juce::ResizableCornerComponent resizer{this, nullptr};
    juce::PopupMenu menu;
};

const KRSnapshots::Registration demoScene("toolkit-demo",
                                          [](KRSnapshots::Context& context)
                                          {
                                              ToolkitDemo demo;
                                              demo.setSize(600, 400);
                                              demo.showMenu();
                                              // Snapped before the message loop runs: an unfocused
                                              // program's menu closes itself there.
                                              context.save(demo, "toolkit-demo", 600, 400);
                                              // Closes the menu while demo, its parent, still
                                              // exists.
                                              context.closeMenus();
                                          });

const KRSnapshots::Registration resizerScene("toolkit-resizer",
                                             [](KRSnapshots::Context& context)
                                             {
                                                 KRDefaultLAF look;
                                                 juce::ResizableCornerComponent resizer(nullptr, nullptr);
                                                 resizer.setLookAndFeel(&look);
                                                 // The 18 by 18 component drawn at scale 8 gives a
                                                 // 144 by 144 image.
                                                 context.save(resizer, "toolkit-resizer-x8", 18, 18, 8.0f);
                                                 resizer.setLookAndFeel(nullptr);
                                             });

/** A window drawing its own title bar, as the standalone program's main window does. */
const KRSnapshots::Registration windowScene("toolkit-window",
                                            [](KRSnapshots::Context& context)
                                            {
                                                KRDefaultLAF look;
                                                // The last argument keeps the window off the
                                                // desktop, so it is only drawn into the snapshot.
                                                juce::DocumentWindow window(
                                                    "Ostinel 2", KRColours::background,
                                                    juce::DocumentWindow::allButtons, false);
                                                window.setLookAndFeel(&look);
                                                // With the native title bar off, the look draws the
                                                // title bar and buttons.
                                                window.setUsingNativeTitleBar(false);
                                                window.setResizable(true, true);
                                                context.save(window, "toolkit-window", 480, 240);
                                                window.setLookAndFeel(nullptr);
                                            });

/** Two cards on the editor's background, each over a soft shadow of its own. */
class ShadowDemo : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        g.fillAll(KRColours::editorBackground);
        // The corner is a percentage of the card's height: 6 % of 280 and 12 % of 140 both give a
        // 16.8 px radius.
        paintCard(g, wide, {60.0f, 60.0f, 220.0f, 280.0f}, 6.0f);
        paintCard(g, tight, {340.0f, 120.0f, 200.0f, 140.0f}, 12.0f);
    }

private:
    static void paintCard(juce::Graphics& g, krk::DropShadow& shadow, juce::Rectangle<float> r, float corner)
    {
        KRPaint::realShadow(g, shadow, r, corner);
        g.setColour(KRColours::mainLightGray);
        g.fillRoundedRectangle(r, corner * 0.01f * r.getHeight());
    }

    // The shadows are members passed by non-const reference, so each card's shadow object lasts
    // across paints.
    krk::DropShadow wide{juce::Colours::black.withAlpha(0.6f), 24, {0, 10}};
    krk::DropShadow tight{juce::Colours::black.withAlpha(0.8f), 8, {0, 4}};
};

const KRSnapshots::Registration shadowScene("toolkit-shadows",
                                            [](KRSnapshots::Context& context)
                                            {
                                                ShadowDemo demo;
                                                context.save(demo, "toolkit-shadows", 600, 400);
                                            });

/** The first list box among the component's descendants. */
juce::ListBox* findListBox(juce::Component& parent)
{
    // Each direct child is checked before the search descends into it, so the first match in
    // depth-first order wins.
    for (auto* child : parent.getChildren())
    {
        if (auto* list = dynamic_cast<juce::ListBox*>(child))
            return list;
        if (auto* list = findListBox(*child))
            return list;
    }
    return nullptr;
}

/** The preset import dialog as the standalone program shows it: JUCE's own file chooser window,
    drawn by the default look because the program makes it the process-wide look. */
const KRSnapshots::Registration fileDialogScene(
    "toolkit-file-dialog",
    [](KRSnapshots::Context& context)
    {
        const auto folder =
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Ostinel 2 Presets");
        // createDirectory and create succeed on items that already exist, so reruns reuse the same
        // folder.
        folder.getChildFile("Live Set").createDirectory();
        for (auto* name : {"Broken Pulse", "Gated Pads", "Slow Tremor"})
            folder.getChildFile(juce::String(name) + "." + KRGlobal::presetFileExtension).create();

        KRDefaultLAF look;
        // Declared after look, so it is destroyed before the look it refers to.
        const KRUiTest::ScopedDefaultLook scoped(look);

        using Browser = juce::FileBrowserComponent;
        juce::WildcardFileFilter filter("*." + KRGlobal::presetFileExtension, {}, {});
        Browser browser(Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems |
                            Browser::warnAboutOverwriting,
                        folder, &filter, nullptr);
        juce::Component host;
        juce::FileChooserDialogBox dialog("Please select the presets to import...", {}, browser, true,
                                          browser.findColour(juce::AlertWindow::backgroundColourId), &host);
        dialog.setSize(600, 500);

        // The folder is read on the browser's own thread and shown by posted messages.
        auto* list = findListBox(browser);
        // Four rows are the "Live Set" folder and the three preset files made above; if the list
        // is not found or never fills, the throw makes main count this run as failed.
        if (list == nullptr || !KRWait::until([list] { return list->getModel()->getNumRows() >= 4; }))
            throw std::runtime_error("the file list did not fill");

        context.save(dialog, "toolkit-file-dialog", 600, 500);
    });
} // namespace
