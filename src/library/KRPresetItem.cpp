/*
 * Builds one row of the presets list: a name label on the left and image buttons packed against
 * the right edge, with favourite always present and rename and delete only when the row is not a
 * factory one. The row takes no clicks itself; its buttons do. setHighlighted only repaints when
 * the state actually changes. resized reads isFactory, so a change to it needs a fresh layout.
 */
#include "library/KRPresetItem.h"

#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"

namespace
{
std::unique_ptr<KRDrawableButton> makeButton(const char* normal, const char* second, bool toggles,
                                             const juce::String& id)
{
    auto& images = KRImages::images();
    auto button = std::make_unique<KRDrawableButton>();

    // A toggling button gets its second image in the fifth slot, a plain one in the third.
    if (toggles)
        button->setImages(images.get(normal), nullptr, nullptr, nullptr, images.get(second));
    else
        button->setImages(images.get(normal), nullptr, images.get(second));

    button->imagePaddingPercent = 29;
    button->setClickingTogglesState(toggles);
    button->setComponentID(id);
    button->setTooltip(KRToolTips::forID(id));
    return button;
}
} // namespace

KRPresetItem::KRPresetItem()
{
    setOpaque(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Clicks on the row's background pass through to what lies behind it, while its buttons still
    // get theirs.
    setInterceptsMouseClicks(false, true);

    nameLabel = std::make_unique<juce::Label>();
    nameLabel->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // A click on the name goes through to the row's parent as well.
    nameLabel->setInterceptsMouseClicks(false, false);
    nameLabel->setJustificationType(juce::Justification::centredLeft);
    nameLabel->setEditable(false, false, false);
    nameLabel->setMinimumHorizontalScale(1.0f);
    addAndMakeVisible(*nameLabel);

    editButton = makeButton("edit_off", "edit_on", true, KRParametersIDs::renamePreset);
    addAndMakeVisible(*editButton);

    deleteButton = makeButton("trash_off", "trash_on", false, KRParametersIDs::deletePreset);
    addAndMakeVisible(*deleteButton);

    favoriteButton = makeButton("favoritedefault51422188F99A6", "favoriteon5142218FF7D84", true,
                                KRParametersIDs::favoritePreset);
    addAndMakeVisible(*favoriteButton);
}

KRPresetItem::~KRPresetItem() = default;

void KRPresetItem::setHighlighted(bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;

    highlighted = shouldBeHighlighted;
    repaint();
}

void KRPresetItem::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::darkSequencerBackground);

    if (highlighted)
    {
        g.setColour(KRColours::popupBackground);
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 0.14999999f * (float)getHeight());
    }
}

void KRPresetItem::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Example: h = 20 gives 1.52 × 20 = 30.4, rounded to 30.
    const auto buttonWidth = juce::roundToInt(1.52f * (float)h);
    auto right = w;

    if (!isFactory)
    {
        // Each button's width is clamped to the space left, so right never goes below zero: with w
        // = 50 and h = 20, delete takes 30 and edit 20, leaving 0 for favourite and the label.
        const auto d = juce::jmin(w, buttonWidth);
        right -= d;
        deleteButton->setBounds(right, 0, d, h);

        const auto e = juce::jmin(right, buttonWidth);
        right -= e;
        editButton->setBounds(right, 0, e, h);
    }

    const auto f = juce::jmin(right, buttonWidth);
    right -= f;
    favoriteButton->setBounds(right, 0, f, h);
    nameLabel->setBounds(0, 0, right, h);
    nameLabel->setFont(KRFonts::fonts().bold((float)(0.4999999888241291 * h), 0.1f));
}
