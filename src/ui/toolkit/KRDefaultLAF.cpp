/*
 * Sets the transparent colours once in the constructor; every other method paints or sizes one
 * kind of widget, mostly from fixed fractions of the component's height read at paint time. The
 * combo box is split between two parts: its text label paints nothing, and drawComboBox paints
 * both the box and its text unless one of the box's child labels is being edited. Menus are placed
 * inside the owning window with no border, so the rounded background is all that shows of them.
 */
#include "ui/toolkit/KRDefaultLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"
#include "ui/toolkit/KRPaint.h"

KRDefaultLAF::KRDefaultLAF()
{
    const auto transparent = juce::Colours::transparentBlack;

    // Toggled-on drawable buttons get no filled background.
    setColour(juce::DrawableButton::backgroundOnColourId, transparent);
    setColour(juce::CaretComponent::caretColourId, KRColours::whiteActiveText);

    // Slider text boxes, combo-box labels, list boxes and menu windows stay transparent.
    const int transparentIds[] = {juce::Slider::textBoxOutlineColourId,
                                  juce::Slider::textBoxTextColourId,
                                  juce::Slider::textBoxHighlightColourId,
                                  juce::Slider::textBoxBackgroundColourId,
                                  juce::ComboBox::textColourId,
                                  juce::ComboBox::backgroundColourId,
                                  juce::PopupMenu::backgroundColourId,
                                  juce::Label::outlineWhenEditingColourId,
                                  juce::Label::outlineColourId,
                                  juce::TextEditor::outlineColourId,
                                  juce::TextEditor::focusedOutlineColourId,
                                  juce::ListBox::backgroundColourId,
                                  juce::ListBox::outlineColourId};

    for (const auto id : transparentIds)
        setColour(id, transparent);
}

//==============================================================================
void KRDefaultLAF::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int, int y, int, int height,
                                 bool isScrollbarVertical, int thumbStart, int thumbSize, bool isMouseOver,
                                 bool isMouseDown)
{
    const bool lit = isMouseOver || isMouseDown;

    // A horizontal bar draws only its thumb, as a pill whose corner radius is half the bar's
    // height.
    if (!isScrollbarVertical)
    {
        g.setColour(lit ? KRColours::sliderActive.brighter(0.1f) : KRColours::sliderActive);
        g.fillRoundedRectangle((float)thumbStart, (float)y, (float)thumbSize, (float)height,
                               (float)height / 2.0f);
        return;
    }

    // A narrow track a little right of the bar's centre, the thumb drawn over it and kept within it.
    const auto bw = (float)bar.getWidth();
    const auto bh = (float)bar.getHeight();
    // Example: a 20 by 200 bar gets a track at x 11.26, y 1, 3.08 wide and 198 high.
    const juce::Rectangle<float> track(0.563f * bw, 0.005f * bh, 0.154f * bw, 0.99f * bh);
    const auto corner = track.getWidth() / 2.0f;

    g.setColour(KRColours::verticalRangeActiveBar);
    g.fillRoundedRectangle(track, corner);

    // The thumb is cut to the track's span; the jmax below keeps its height at 0 when it lies
    // wholly outside the track.
    const auto top = juce::jmax((float)thumbStart, track.getY());
    const auto bottom = juce::jmin((float)(thumbStart + thumbSize), track.getBottom());
    const auto thumbColour = KRColours::verticalRangeActiveBarThumb;

    g.setColour(lit ? thumbColour.brighter(0.1f) : thumbColour);
    g.fillRoundedRectangle(track.getX(), top, track.getWidth(), juce::jmax(0.0f, bottom - top), corner);
}

std::unique_ptr<juce::DropShadower> KRDefaultLAF::createDropShadowerForComponent(juce::Component&)
{
    return {};
}

//==============================================================================
juce::Font KRDefaultLAF::getTextButtonFont(juce::TextButton& button, int)
{
    // Half the button height; the height argument is not used.
    return KRFonts::fonts().regular(0.5f * (float)button.getHeight(), 0.1f);
}

void KRDefaultLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour(KRColours::whiteActiveText);
    // Kept to one line; drawFittedText squeezes or shortens text that is too wide for the button.
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
void KRDefaultLAF::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                            juce::TextEditor& editor)
{
    g.setColour(editor.findColour(juce::TextEditor::backgroundColourId, true));
    // The colour is looked up on the editor or its parents; the corners round at 18.5% of the
    // height, 3.7 px for a 20 px field.
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 0.185f * (float)height);
}

// Empty, so no outline is drawn in any focus state.
void KRDefaultLAF::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
void KRDefaultLAF::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> area(0.0f, 0.0f, (float)width, (float)height);
    juce::Path outline;
    outline.addRoundedRectangle(area, 10.0f);

    // Clipped to the rounded shape, so the window's square corners stay unpainted; the 1 px
    // outline, centred on the edge, keeps only its inner half.
    g.reduceClipRegion(outline);
    g.setColour(KRColours::sliderInactive);
    g.fillRoundedRectangle(area, 10.0f);
    g.setColour(KRColours::buttonActive);
    g.drawRoundedRectangle(area, 10.0f, 1.0f);
}

void KRDefaultLAF::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool,
                                     const juce::String& text, const juce::String&, const juce::Drawable*,
                                     const juce::Colour*)
{
    // No image exists for a sub-menu marker, and no page uses sub-menus: none is drawn.
    KRPaint::roundedMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, text,
                             KRColours::buttonActive.withAlpha((juce::uint8)0x80), 0.5f);
}

void KRDefaultLAF::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                             int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A separator is 1 px high; idealWidth is left as the caller set it.
        idealHeight = 1;
        return;
    }

    auto font = getPopupMenuFont();
    idealHeight = KRPaint::menuItemHeight(font, standardMenuItemHeight, 1.3f);
    // Example: text 80.3 px wide with a 22 px item gives 81 + 22 + 20 = 123.
    idealWidth = (int)std::ceil(font.getStringWidthFloat(text)) + idealHeight + 20;
}

int KRDefaultLAF::getPopupMenuBorderSize()
{
    // No border, so the background covers the whole window.
    return 0;
}

int KRDefaultLAF::getPopupMenuBorderSizeWithOptions(const juce::PopupMenu::Options&)
{
    return 0;
}

juce::Component* KRDefaultLAF::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options)
{
    // A window of its own cannot be transparent without a compositing manager: its corners would
    // show white.
    if (auto* parent = options.getParentComponent())
        return parent;

    auto* target = options.getTargetComponent();
    // Otherwise the menu goes in the window that holds the target; with no target, nullptr is
    // returned.
    return target != nullptr ? target->getTopLevelComponent() : nullptr;
}

void KRDefaultLAF::preparePopupMenuWindow(juce::Component& menuWindow)
{
    KRPaint::letParentShowBehindMenu(menuWindow);
}

//==============================================================================
namespace
{
/** A combo box's text label that draws nothing of its own: the look draws the box's text. The
    box is repainted whole when typing starts or ends, since the look's text reaches beyond the
    label, next to the arrow. */
class ComboBoxTextLabel : public juce::Label
{
public:
    void paint(juce::Graphics&) override {}

protected:
    void editorShown(juce::TextEditor* shownEditor) override
    {
        juce::Label::editorShown(shownEditor);
        // Called after the base class has made the editor, so the repaint sees editing under way
        // and drawComboBox skips the text.
        repaintBox();
    }

    void editorAboutToBeHidden(juce::TextEditor* hiddenEditor) override
    {
        juce::Label::editorAboutToBeHidden(hiddenEditor);
        // The repaint is asynchronous, so by the time it paints, the editor is gone and the text
        // is drawn again.
        repaintBox();
    }

private:
    void repaintBox()
    {
        // There is nothing to repaint before the label is added to a box.
        if (auto* box = getParentComponent())
            box->repaint();
    }
};

// True when any child label of the box has an open editor.
bool isTextBeingEdited(const juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->isBeingEdited())
            return true;

    return false;
}
} // namespace

void KRDefaultLAF::drawComboBox(juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float)box.getWidth();
    const auto h = (float)box.getHeight();
    const juce::Rectangle<float> area(w, h);
    // For a 30 px box, this is about 1.5 px.
    const auto corner = 0.049999997f * h;

    juce::Path clip;
    clip.addRoundedRectangle(area, corner);
    // The 2 px border is centred on the clip's edge, so only its inner 1 px shows.
    g.reduceClipRegion(clip);
    g.fillAll(KRColours::buttonInactive);
    g.setColour(KRColours::background);
    g.drawRoundedRectangle(area, corner, 2.0f);

    const auto side = 0.2f * h;
    // Example: w = 200 and h = 30 give a 6 px arrow at x 180.02, y 12.
    const auto arrowX = w - 0.466f * h - side;

    if (auto* arrow = KRImages::images().get("arrow_down_on"))
        arrow->drawWithin(g, {arrowX, 0.4f * h, side, side}, juce::RectanglePlacement::centred, 1.0f);

    // While the text is typed, the label's editor shows it.
    if (isTextBeingEdited(box))
        return;

    // Centred in the box but shifted left by about a quarter of the height, clear of the arrow. A
    // text too wide for that place (a folder's path, say) would lose its start past the left edge
    // and run over the arrow: it is fitted between a quarter-height margin and the arrow instead.
    const auto font = KRFonts::fonts().regular(0.5f * h, 0.1f);
    const auto text = box.getText();
    const juce::Rectangle<int> place(juce::roundToInt(-0.260981f * h), 0, juce::roundToInt(w),
                                     juce::roundToInt(h));
    const auto margin = 0.25f * h;
    // Example, w = 200 and h = 30: place runs from x -8 at width 200, centred on 92, and clear
    // spans 7.5 to 172.52. A 100 px text spans 42 to 142 and keeps place; a 200 px text spans -8
    // to 192 and is drawn in clear instead.
    const juce::Range<float> clear(margin, arrowX - margin);
    const auto centre = place.toFloat().getCentreX();
    const auto halfWidth = font.getStringWidthFloat(text) / 2.0f;
    const bool fitsItsPlace = clear.contains({centre - halfWidth, centre + halfWidth});

    g.setColour(KRColours::whiteActiveText);
    g.setFont(font);
    g.drawFittedText(
        text,
        fitsItsPlace ? place
                     : juce::Rectangle<float>(clear.getStart(), 0.0f, clear.getLength(), h).toNearestInt(),
        juce::Justification::centred, 1);
}

juce::Label* KRDefaultLAF::createComboBoxTextBox(juce::ComboBox&)
{
    return new ComboBoxTextLabel();
}

juce::Font KRDefaultLAF::getLabelFont(juce::Label& label)
{
    const auto font = label.getFont() == juce::Font()
                          ? KRFonts::fonts().regular(0.5f * (float)label.getHeight(), 0.1f)
                          : label.getFont();

    // Preset names, shown in rows and messages, may be in any script.
    return KRFonts::forText(font, label.getText());
}

//==============================================================================
void KRDefaultLAF::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const auto fw = (float)w;
    const auto fh = (float)h;
    // Example: h = 20 gives an inset of 3 and a 14 by 14 clip inside a 20 by 20 corner.
    const auto inset = (int)(0.18f * fh);

    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(inset, inset, juce::jmax(0, w - 2 * inset), juce::jmax(0, h - 2 * inset));
    g.setColour(KRColours::whiteInactiveText);

    // Four parallel diagonals; the last fraction is the single-precision sum 0.3 + 0.3 + 0.3.
    for (const auto f : {0.0f, 0.3f, 0.6f, 0.90000004f})
        g.drawLine(f * fw, fh + 0.1f, fw + 0.1f, f * fh, 0.07f * fh);
}

void KRDefaultLAF::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                              int titleSpaceX, int titleSpaceW, const juce::Image*,
                                              bool drawTitleTextOnLeft)
{
    // There is nothing to draw into a zero-sized bar.
    if (w == 0 || h == 0)
        return;

    g.fillAll(KRColours::background);

    const auto font = KRFonts::fonts().bold(0.6f * (float)h, 0.1f);
    const auto name = window.getName();
    // Text wider than the title space is cut to that width, and it then ends in an ellipsis when
    // drawn.
    const auto textWidth = juce::jmin((int)std::ceil(font.getStringWidthFloat(name)), titleSpaceW);

    // The text is centred in the whole bar, not the title space, but never left of it; the next
    // step pulls it back if it runs past the title space's right end. Example: w 400, space 10 to
    // 310, text 250 wide: x is 75, then 60.
    auto x = drawTitleTextOnLeft ? titleSpaceX : juce::jmax(titleSpaceX, (w - textWidth) / 2);

    if (x + textWidth > titleSpaceX + titleSpaceW)
        x = titleSpaceX + titleSpaceW - textWidth;

    g.setColour(KRColours::greenText);
    g.setFont(font);
    g.drawText(name, x, 0, textWidth, h, juce::Justification::centredLeft, true);
}
