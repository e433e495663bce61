#pragma once

#include <JuceHeader.h>

/** The look of every widget in the editor that has no look of its own: plain text buttons, text
    editors, labels, scroll bars, list boxes, combo boxes and their menus, the corner resizer and
    the standalone window's title bar.

    Slider text boxes, combo-box labels, list boxes and menu windows are transparent: the pages
    draw values themselves, drawComboBox draws the box's text (its label draws nothing), and a menu
    shows only the rounded background drawn here. Windows asking this look for a drop shadow get
    none. Colours come from KRColours and fonts from KRFonts, asked at paint time so that the text
    size applies.
*/
class KRDefaultLAF : public juce::LookAndFeel_V4
{
public:
    KRDefaultLAF();

    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;

    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent(juce::Component&) override;

    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;

    /** Sized for JUCE's default 17 px menu font, not for KRFonts. */
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    int getPopupMenuBorderSizeWithOptions(const juce::PopupMenu::Options&) override;

    /** A menu opens inside the window of the component it belongs to, unless its options name
        another parent, so that its rounded corners can show that window behind them. */
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override;
    /** Keeps such a menu transparent outside its background (KRPaint::letParentShowBehindMenu). */
    void preparePopupMenuWindow(juce::Component& menuWindow) override;

    /** Draws the box and its text; while the box's text is being typed, only the editor shows it. */
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;

    /** A label that never draws the box's text, whatever colours the box's owner sets: the text
        comes from drawComboBox alone. JUCE's file browser, for one, gives its path box a visible
        text colour. An editable box still shows its editor while the text is typed. */
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;

    /** The label's own font, unless it is a default-constructed juce::Font; then the regular
        face at half the label's height. Either way in a face that has the label's script
        (KRFonts::forText). */
    juce::Font getLabelFont(juce::Label&) override;

    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    /** The window's name in the bold face on the background colour; the icon is not drawn. */
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon,
                                    bool drawTitleTextOnLeft) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDefaultLAF)
};
