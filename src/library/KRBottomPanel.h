#pragma once

#include <JuceHeader.h>

#include "library/KRLibraryManager.h"
#include "ui/toolkit/KRDrawableButton.h"
#include "ui/toolkit/KRTextButton.h"

#include <array>
#include <memory>

class KRManager;

/** The quick-preset bar under the sequencer page: sixteen slot buttons "1" to "16" and a
    clear-all button at the right end.

    A left click on a slot stores the current state into an empty slot or recalls an occupied
    one, as one undoable action, when the button is released; a right press is left to the
    editor's MIDI-learn menu. Clear-all empties every slot and is not undoable. The slots belong
    to the library; the bar only shows them, through the properties "occupied" and "loaded" of
    each slot button, and forwards the clicks. [message thread]
*/
class KRBottomPanel : public juce::Component, public KRLibraryManager::Listener
{
public:
    /** The slot buttons: a dark box, grey when occupied, green when loaded or held down; the
        number when occupied, else "+". Only the outer ends of the row are rounded. */
    class KRQuickPresetButtonLAF : public juce::LookAndFeel_V4
    {
    public:
        KRQuickPresetButtonLAF() = default;

        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool isHighlighted,
                                  bool isDown) override;
        void drawButtonText(juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRQuickPresetButtonLAF)
    };

    explicit KRBottomPanel(KRManager& manager);
    ~KRBottomPanel() override;

    /** Copies every slot's flags into its button's properties and repaints it. */
    void quickPresetChanged() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The slot buttons' display properties. */
    static inline const juce::Identifier occupiedProperty{"occupied"};
    static inline const juce::Identifier loadedProperty{"loaded"};

    //==============================================================================
    KRManager& manager;
    KRQuickPresetButtonLAF quickPresetLAF;
    std::array<std::unique_ptr<KRTextButton>, KRLibraryManager::numQuickPresets> quickPresetButtons;
    std::unique_ptr<KRDrawableButton> clearAllButton;

private:
    void slotReleased(int slot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRBottomPanel)
};
