#pragma once

#include <JuceHeader.h>

#include "core/KRManager.h"
#include "library/KRLibraryManager.h"
#include "ui/toolkit/KRDrawableButton.h"

#include <memory>

/** The preset strip in the header: previous, the loaded preset's name, next, its favourite star,
    library and save, on a rounded dark band.

    The name, library and save buttons all open and close the library page and light together
    while it shows; save also puts the keyboard focus into the page's name field. The strip
    follows the library, so loads, renames and favourite changes made elsewhere show at once.
    [message thread]
*/
class KRPresetController : public juce::Component,
                           public KRManager::Listener,
                           public KRLibraryManager::Listener
{
public:
    /** The name button: no background of its own, the name in bold (or in a face of the system
        that has its script), dimmed while pressed and cut with an ellipsis when it does not fit. */
    class KRPresetButtonLAF : public juce::LookAndFeel_V4
    {
    public:
        KRPresetButtonLAF() = default;

        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        void drawButtonText(juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPresetButtonLAF)
    };

    explicit KRPresetController(KRManager& manager);
    ~KRPresetController() override;

    /** Creates an icon button into slot; the caller sets its images. An empty id leaves it
        without ID and tooltip. */
    void addDrawableButton(std::unique_ptr<KRDrawableButton>& slot, const juce::String& id, bool isToggle);

    void extraPanelChanged(KRExtraPanel) override;
    void showLibraryChanged(bool show, bool grabFocus) override;
    void loadedPresetChanged(juce::String name) override;
    void favoritePresetChanged() override;

    /** An import may have replaced the loaded preset's file, and its mark with it. */
    void presetsListWasChanged() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Shown in place of the name when no preset is loaded. */
    static inline const juce::String noPresetText{"No Preset Loaded"};

    //==============================================================================
    KRManager& manager;
    KRLibraryManager& libraryManager;
    std::unique_ptr<KRDrawableButton> saveButton;
    std::unique_ptr<KRDrawableButton> libraryButton;
    std::unique_ptr<KRDrawableButton> favouriteButton;
    std::unique_ptr<KRDrawableButton> nextButton;
    std::unique_ptr<KRDrawableButton> previousButton;
    KRPresetButtonLAF presetButtonLAF;
    std::unique_ptr<juce::TextButton> presetNameButton;

private:
    /** The band behind the controls, in the strip's coordinates. */
    juce::Rectangle<float> bandArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPresetController)
};
