#pragma once

#include <JuceHeader.h>

#include "library/KRLibraryManager.h"

#include <memory>

class KRManager;
class KRPresetItem;

/** The scrolling list of the library page: one row per listed preset, "INIT" first, in the
    library's order. A single click selects a row, a double click loads its preset (which closes
    the library). The list follows every change of the list, the loaded preset and the
    favourite marks.

    A row is highlighted when it is the loaded preset or the selected row; the selection stays
    on its preset when the list changes (and follows it through a rename from its row), or is
    cleared when the preset goes. A row's buttons act on the preset the row shows: favourite at
    once, delete once the question it asks is answered YES, rename on the name the row showed
    when its field opened, looked up again when the field closes. [message thread]
*/
class KRPresetsList : public juce::Component, public juce::ListBoxModel, public KRLibraryManager::Listener
{
public:
    explicit KRPresetsList(KRManager& manager);
    ~KRPresetsList() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;
    void selectedRowsChanged(int lastRowSelected) override;

    void presetsListWasChanged() override;
    void loadedPresetChanged(juce::String) override;
    void favoritePresetChanged() override;

    //==============================================================================
    KRManager& manager;
    KRLibraryManager* library;
    std::unique_ptr<juce::ListBox> listBox;

private:
    /** Wires a row's buttons and rename field to the preset it shows now. */
    void connect(KRPresetItem& item);

    /** Renames the preset the row showed when its field opened, once the field has closed. */
    void renameFromRow(KRPresetItem& item);

    /** Selects the row of a listed preset, or no row. */
    void selectPreset(const juce::String& name);

    /** The preset of the selected row, kept by name across changes of the list. */
    juce::String selectedName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPresetsList)
};
