#pragma once

#include <JuceHeader.h>

#include "library/KRLibraryManager.h"
#include "ui/toolkit/KRDrawableButton.h"
#include "ui/toolkit/KRTextButtonLAF.h"

#include <memory>

class KRManager;
class KRPresetsList;

/** The library page, shown in place of the main pages: a name field with a dice that proposes a
    random name, "SAVE", the list of presets, and "Import Presets" and "Backup & Export".

    SAVE, or Return while the name field has the keyboard focus, saves under the typed name: an
    empty or protected name is refused silently, a listed one is asked about first. Return
    anywhere else on the page saves nothing, and a click on the page outside the field (a row, a
    star, the page itself; the dice and SAVE excepted) takes the focus from the field.

    The page keeps no preset state: the editor refills the name field each time it shows the
    page, and the field follows the loaded preset's name (a rename from its row, a load, a
    delete) unless the user has typed another name into it. A file dialog the page opened is
    closed with it. [message thread]
*/
class KRLibraryPanel : public juce::Component,
                       public juce::Button::Listener,
                       public KRLibraryManager::Listener
{
public:
    explicit KRLibraryPanel(KRManager& manager);
    ~KRLibraryPanel() override;

    /** Unless the page is hidden: puts the loaded preset's name into the name field (also while
        the editor is not on screen yet) and, with grabFocus while the page shows, the keyboard
        focus too, with the name selected. */
    void prepareToShow(bool grabFocus);

    void buttonClicked(juce::Button* button) override;

    /** Heard for the page and everything on it: a press outside the name field ends typing. */
    void mouseDown(const juce::MouseEvent& e) override;

    /** Puts the new name into the name field unless the user has typed another one there. */
    void loadedPresetChanged(juce::String name) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    KRManager& manager;
    KRLibraryManager* library;
    std::unique_ptr<juce::TextEditor> nameEditor;
    KRTextButtonLAF saveButtonLAF;
    std::unique_ptr<juce::TextButton> saveButton;
    KRTextButtonLAF importExportLAF;
    std::unique_ptr<juce::TextButton> importButton;
    std::unique_ptr<juce::TextButton> exportButton;
    std::unique_ptr<KRPresetsList> presetsList;
    std::unique_ptr<KRDrawableButton> diceButton;

private:
    void saveTypedName();
    void showName(const juce::String& name);

    /** What the page last put into the name field: while the field still shows it, the user has
        typed nothing of their own. */
    juce::String shownName;

    /** The name field's font before KRFonts::forText finds a face for what it holds. */
    juce::Font nameFont() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRLibraryPanel)
};
