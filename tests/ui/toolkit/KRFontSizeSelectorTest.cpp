/*
 * Checks the three-button text size selector against the process-wide settings. It covers the
 * selector's layout, which button is lit for a stored value, and what a left click does to the
 * setting, the settings file, the fonts and the layout of the window around it. The fixture
 * deletes the settings file before each test and restores the stored text size afterwards, so any
 * file present during a test was written by a click in that test.
 */
#include "support/KRDesktopMouse.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRFontSizeSelector.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include <gtest/gtest.h>

#include <vector>

using KRUiTest::leftButton;
using KRUiTest::rightButton;

namespace
{
/** Restores the process's text size and removes the settings file the test wrote. */
struct FontSizeSelector : testing::Test
{
    FontSizeSelector() { settings.settingsFile.deleteFile(); }

    ~FontSizeSelector() override
    {
        settings.extraFontHeight = before;
        settings.settingsFile.deleteFile();
    }

    // Reads the saved value straight from the file. It returns -1 when the file is missing or
    // unparsable or lacks the attribute, so it cannot be mistaken for a saved size.
    int storedValue() const
    {
        const auto xml = juce::XmlDocument::parse(settings.settingsFile);
        return xml != nullptr ? xml->getIntAttribute("extraFontHeight", -1) : -1;
    }

    KRGlobalSettingsManager& settings = KRGlobalSettingsManager::getInstance();
    // Members are initialised in declaration order, so settings is bound before it is read here.
    // The destructor puts this value back.
    const int before = settings.extraFontHeight;
};

/** Records, in order, which components were laid out. */
struct Spy : juce::Component
{
    Spy(std::vector<juce::String>& logToUse, const juce::String& name) : log(logToUse) { setName(name); }
    // Each layout pass appends this component's name, so the log shows which components were laid
    // out again and in what order.
    void resized() override { log.push_back(getName()); }
    std::vector<juce::String>& log;
};

// Toggle state of each button in button order, so a whole expected row can be compared at once.
std::vector<bool> litButtons(const KRFontSizeSelector& selector)
{
    std::vector<bool> lit;
    for (const auto& b : selector.buttons)
        lit.push_back(b->getToggleState());
    return lit;
}
} // namespace

TEST_F(FontSizeSelector, SplitsItsWidthIntoThreeButtons)
{
    KRFontSizeSelector selector;
    selector.setSize(300, 30);

    // The 300-pixel width is split three ways: button i spans x = 100*i to 100*i + 100 at the full
    // 30-pixel height.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(selector.buttons[(size_t)i]->getBounds(), juce::Rectangle<int>(100 * i, 0, 100, 30));

    EXPECT_EQ(selector.buttons[0]->getButtonText(), "DEFAULT");
    EXPECT_EQ(selector.buttons[1]->getButtonText(), "+10%");
    EXPECT_EQ(selector.buttons[2]->getButtonText(), "+20%");
}

TEST_F(FontSizeSelector, LightsTheStepAtOrBelowTheStoredSize)
{
    const struct
    {
        int stored;
        std::vector<bool> lit;
    } cases[] = {{0, {true, false, false}}, {15, {false, true, false}}, {20, {false, false, true}}};

    for (const auto& c : cases)
    {
        settings.extraFontHeight = c.stored;
        KRFontSizeSelector selector;
        EXPECT_EQ(litButtons(selector), c.lit) << c.stored;
    }

    // A hand-edited 15 keeps its own factor until a button is clicked.
    EXPECT_FLOAT_EQ(KRFonts::fonts().bold(20.0f).getHeight(), 24.0f);
    // 15 lies between steps, so the +10% button lights, yet fonts scale by 15%. That gives 20 ×
    // 1.15 = 23, against 20 × 1.2 = 24 for the 20 stored by the last case above.
    settings.extraFontHeight = 15;
    EXPECT_FLOAT_EQ(KRFonts::fonts().bold(20.0f).getHeight(), 23.0f);
}

TEST_F(FontSizeSelector, AClickSavesTheSizeAndLaysTheWholeWindowOutAgain)
{
    settings.extraFontHeight = 0;
    std::vector<juce::String> log;
    Spy window(log, "window"), panel(log, "panel"), inner(log, "inner"), last(log, "last");
    KRFontSizeSelector selector;
    window.addAndMakeVisible(panel);
    panel.addAndMakeVisible(inner);
    panel.addAndMakeVisible(selector);
    window.addAndMakeVisible(last);
    window.setSize(400, 200);
    panel.setBounds(0, 0, 400, 100);
    selector.setBounds(0, 0, 300, 30);
    KRDesktopMouse mouse(window);
    // Clears the layout passes made while building the tree, so only those caused by the click are
    // logged.
    log.clear();

    // x = 250 falls in the third button (200 to 300), the +20% step, so the setting becomes 20.
    mouse.click({250.0f, 15.0f}, leftButton);

    EXPECT_EQ(settings.extraFontHeight, 20);
    EXPECT_EQ(storedValue(), 20);
    EXPECT_EQ(litButtons(selector), (std::vector<bool>{false, false, true}));
    // Depth first, each before its children, the window itself left alone.
    EXPECT_EQ(log, (std::vector<juce::String>{"panel", "inner", "last"}));
    EXPECT_FLOAT_EQ(KRFonts::fonts().bold(20.0f).getHeight(), 24.0f);

    // The lit button stays lit and saves again.
    settings.settingsFile.deleteFile();
    // The file was deleted just before, so reading 20 afterwards proves that clicking the already
    // lit button saved again.
    mouse.click({250.0f, 15.0f}, leftButton);
    EXPECT_EQ(litButtons(selector), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(storedValue(), 20);
}

TEST_F(FontSizeSelector, IgnoresTheRightButton)
{
    settings.extraFontHeight = 0;
    KRFontSizeSelector selector;
    selector.setSize(300, 30);
    KRDesktopMouse mouse(selector);

    // x = 150 is the middle button. A right click there must change neither the setting, nor the
    // file, nor the lit button.
    mouse.click({150.0f, 15.0f}, rightButton);

    EXPECT_EQ(settings.extraFontHeight, 0);
    EXPECT_FALSE(settings.settingsFile.exists());
    EXPECT_EQ(litButtons(selector), (std::vector<bool>{true, false, false}));
}
