#pragma once

#include <JuceHeader.h>

#include "ui/toolkit/KRDrawableButton.h"
#include "ui/toolkit/KRTextButtonLAF.h"

#include <memory>

class KRManager;
class KRLibraryManager;
class KRPresetsList;

/** The library page, shown in place of the main pages: a name field with a dice that proposes a
    random name, "SAVE", the list of presets, and "Import Presets" and "Backup & Export".

    SAVE (or Return in the name field) saves under the typed name: an empty or protected name is
    refused silently, a listed one is asked about first. The page keeps no preset state; the
    editor refills the name field each time it shows the page. A file dialog the page opened is
    closed with it. [message thread]
*/
class KRLibraryPanel : public juce::Component, public juce::Button::Listener
{
public:
    explicit KRLibraryPanel(KRManager& manager);
    ~KRLibraryPanel() override;

    /** Unless the page is hidden: puts the loaded preset's name into the name field (also while
        the editor is not on screen yet) and, with grabFocus while the page shows, the keyboard
        focus too, with the name selected. */
    void prepareToShow(bool grabFocus);

    void buttonClicked(juce::Button* button) override;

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

    /** The name field's font before KRFonts::forText finds a face for what it holds. */
    juce::Font nameFont() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRLibraryPanel)
};
