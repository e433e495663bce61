/*
 * Runs the preset strip: a name button, save and library toggles, a favourite toggle and
 * previous/next buttons inside a rounded band. Clicks go to KRManager to show or hide the library,
 * or to the library manager to mark a favourite or load the next or previous preset. The strip
 * then follows both managers' notifications, setting toggle states without notifications so
 * nothing is sent back. The constructor syncs the controls before registering as a listener, and
 * the destructor unregisters from both.
 */
#include "ui/panels/KRPresetController.h"

#include "core/KRColours.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"

// The caption is sized at 35 % of the button's height and passed through KRFonts::forText with the
// text itself; it is drawn at half alpha while pressed, and drawText may end a long name with an
// ellipsis.
void KRPresetController::KRPresetButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool,
                                                           bool isDown)
{
    g.setFont(KRFonts::forText(KRFonts::fonts().bold(0.35f * (float)button.getHeight(), 0.1f),
                               button.getButtonText()));
    g.setColour(isDown ? KRColours::whiteActiveText.withAlpha((juce::uint8)0x80)
                       : KRColours::whiteActiveText);
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
KRPresetController::KRPresetController(KRManager& managerToUse)
    : manager(managerToUse), libraryManager(*managerToUse.libraryManager)
{
    presetNameButton = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();
    presetNameButton->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Toggling on click makes the name button a library switch: its new state is what onClick
    // passes to setShowLibrary.
    presetNameButton->setClickingTogglesState(true);
    presetNameButton->setLookAndFeel(&presetButtonLAF);
    presetNameButton->setComponentID(KRParametersIDs::save);
    presetNameButton->setTooltip(KRToolTips::forID(KRParametersIDs::save));
    addAndMakeVisible(*presetNameButton);
    presetNameButton->onClick = [this] { manager.setShowLibrary(presetNameButton->getToggleState(), false); };

    auto& images = KRImages::images();

    addDrawableButton(saveButton, KRParametersIDs::save, true);
    saveButton->setImages(images.save_default.get(), nullptr, nullptr, nullptr, images.save_on.get());
    // Save opens the same library view as the name and library buttons, but passes true as the
    // second argument where they pass false.
    saveButton->onClick = [this] { manager.setShowLibrary(saveButton->getToggleState(), true); };

    addDrawableButton(libraryButton, KRParametersIDs::save, true);
    libraryButton->setImages(images.menudotsdefault23037048F99A6.get(), nullptr, nullptr, nullptr,
                             images.menu_on.get());
    libraryButton->onClick = [this] { manager.setShowLibrary(libraryButton->getToggleState(), false); };

    addDrawableButton(favouriteButton, KRParametersIDs::favoritePreset, true);
    favouriteButton->setImages(images.favoritedefault51422188F99A6.get(), nullptr, nullptr, nullptr,
                               images.favoriteon5142218FF7D84.get());
    // The favourite button's shown state is set from isPresetFavorite whenever
    // favoritePresetChanged runs.
    favouriteButton->onClick = [this]
    { libraryManager.setPresetFavorite(libraryManager.getCurrentPresetName()); };

    // Next and previous are momentary: they do not toggle on click.
    addDrawableButton(nextButton, KRParametersIDs::incrementPreset, false);
    nextButton->setImages(images.nounback15486778F99A61.get(), nullptr, nullptr, nullptr,
                          images.nounback15486778F99A61.get());
    nextButton->onClick = [this] { libraryManager.loadNextPreset(); };

    addDrawableButton(previousButton, KRParametersIDs::decrementPreset, false);
    previousButton->setImages(images.nounback15486778F99A6.get(), nullptr, nullptr, nullptr,
                              images.nounback15486778F99A6.get());
    previousButton->onClick = [this] { libraryManager.loadPreviousPreset(); };

    // Syncing before adding the listeners shows the current state at once; these calls only set
    // controls silently, so nothing is written back.
    showLibraryChanged(manager.showLibrary, false);
    loadedPresetChanged(libraryManager.getCurrentPresetName());

    manager.listeners.add(this);
    libraryManager.listeners.add(this);
}

KRPresetController::~KRPresetController()
{
    manager.listeners.remove(this);
    libraryManager.listeners.remove(this);
}

// Replaces whatever the slot held with a new button. An empty id leaves it without a component ID
// and tooltip. The 30 % image padding and clear on-background are shared by all five image
// buttons.
void KRPresetController::addDrawableButton(std::unique_ptr<KRDrawableButton>& slot, const juce::String& id,
                                           bool isToggle)
{
    slot = std::make_unique<KRDrawableButton>();
    slot->imagePaddingPercent = 30;
    slot->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);

    if (id.isNotEmpty())
    {
        slot->setComponentID(id);
        slot->setTooltip(KRToolTips::forID(id));
    }

    slot->setClickingTogglesState(isToggle);
    addAndMakeVisible(*slot);
}

//==============================================================================
void KRPresetController::extraPanelChanged(KRExtraPanel)
{
    // Showing an extra page clears the library flag without a notification of its own.
    showLibraryChanged(manager.showLibrary, false);
}

void KRPresetController::showLibraryChanged(bool show, bool)
{
    // The three controls that open the library all mirror one flag; the second argument is not
    // used.
    for (auto* b : {(juce::Button*)presetNameButton.get(), (juce::Button*)saveButton.get(),
                    (juce::Button*)libraryButton.get()})
        b->setToggleState(show, juce::dontSendNotification);
}

void KRPresetController::loadedPresetChanged(juce::String name)
{
    // An empty name shows noPresetText instead.
    const auto text = name.isEmpty() ? noPresetText : name;

    // Comparing first avoids setting the same text again on every notification.
    if (presetNameButton->getButtonText() != text)
        presetNameButton->setButtonText(text);

    // A newly loaded preset may differ in favourite status, so the favourite button is refreshed
    // too.
    favoritePresetChanged();
}

void KRPresetController::presetsListWasChanged()
{
    // The list change may add or drop favourites, so the favourite button is refreshed.
    favoritePresetChanged();
}

void KRPresetController::favoritePresetChanged()
{
    favouriteButton->setToggleState(libraryManager.isPresetFavorite(libraryManager.getCurrentPresetName()),
                                    juce::dontSendNotification);
}

//==============================================================================
juce::Rectangle<float> KRPresetController::bandArea() const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // Insets of 0.34 % of the width at each side and 26.88 % of the height at top and bottom; 1000
    // x 100 gives (3.4, 26.88, 993.2 x 46.24). Width and height never go below zero.
    return {0.0034f * w, 0.2688f * h, juce::jmax(w - 2.0f * 0.0034f * w, 0.0f),
            juce::jmax(h - 2.0f * 0.2688f * h, 0.0f)};
}

void KRPresetController::paint(juce::Graphics& g)
{
    const auto band = bandArea();
    juce::Path shape;
    shape.addRoundedRectangle(band, 0.16f * band.getHeight());

    // Clipping to the rounded band before fillAll paints only the band, with corners 16 % of its
    // height; the rest of the component stays unpainted.
    g.reduceClipRegion(shape);
    g.fillAll(KRColours::darkSequencerBackground);
}

void KRPresetController::resized()
{
    const auto W = (float)getWidth();
    const auto band = bandArea();
    const auto x0 = band.getX();
    const auto bw = band.getWidth();
    const auto b = band.getHeight();
    const auto y = juce::roundToInt(band.getY());
    const auto h = b > 0.0f ? juce::roundToInt(b) : 0;
    // Widths are shares of the full component width W, rounded to whole pixels, not shares of the
    // band.
    const auto limit = [W](float f) { return (float)juce::roundToInt(f * W); };
    const auto place = [y, h](juce::Component& c, float x, float width)
    { c.setBounds(juce::roundToInt(x), y, juce::roundToInt(width), h); };

    // d is the room still free from the band's left edge, after a 2.3 % right margin. With W =
    // 1000, d starts at 993.2 - 23 = 970.2. Save then sits at 882.6 (91 wide), library at 800.6
    // (82) and favourite at 691.6 (109).
    auto d = bw - juce::jmin(bw, limit(0.023f));

    const auto e1 = juce::jmin(d, limit(0.091f));
    place(*saveButton, x0 + d - e1, e1);
    d -= e1;

    const auto e2 = juce::jmin(d, limit(0.0816f));
    place(*libraryButton, x0 + d - e2, e2);
    d -= e2;

    const auto f = juce::jmin(d, limit(0.109f));
    place(*favouriteButton, x0 + d - f, f);

    // Previous is capped by the room left of favourite; at W = 1000 it gets 123 at x = 3.4.
    const auto t = juce::jmin(d - f, limit(0.123f));
    place(*previousButton, x0, t);

    // q is the gap between previous and favourite and is never negative. Next fills its right end
    // (u = 101 at 590.6 for W = 1000), and the name takes the rest (464.2 at 126.4), so a narrow
    // strip shrinks the name first.
    const auto q = d - f - t;
    const auto u = juce::jmin(q, limit(0.101f));
    place(*nextButton, x0 + t + q - u, u);
    place(*presetNameButton, x0 + t, q - u);
}
