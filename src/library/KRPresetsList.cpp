#include "library/KRPresetsList.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "library/KRFileNameFilter.h"
#include "library/KRPresetItem.h"
#include "ui/toolkit/KRFonts.h"

KRPresetsList::KRPresetsList(KRManager& managerToUse)
    : manager(managerToUse), library(managerToUse.libraryManager.get())
{
    setOpaque(true);

    listBox = std::make_unique<juce::ListBox>("Presets List", this);
    listBox->setColour(juce::ListBox::backgroundColourId, KRColours::darkSequencerBackground);
    listBox->setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox->getVerticalScrollBar().setMouseCursor(juce::MouseCursor::TopEdgeResizeCursor);
    addAndMakeVisible(*listBox);

    library->listeners.add(this);
}

KRPresetsList::~KRPresetsList()
{
    library->listeners.remove(this);
    listBox.reset();
}

void KRPresetsList::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::background);
}

void KRPresetsList::resized()
{
    listBox->setBounds(getLocalBounds());
    listBox->getViewport()->setScrollBarThickness(juce::roundToInt(0.049999997f * (float)getWidth()));
}

//==============================================================================
int KRPresetsList::getNumRows()
{
    return library->presetNames.size();
}

juce::Component* KRPresetsList::refreshComponentForRow(int row, bool isRowSelected, juce::Component* existing)
{
    if (row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }

    auto* item = dynamic_cast<KRPresetItem*>(existing);

    if (item == nullptr)
    {
        delete existing;
        item = new KRPresetItem();
    }

    const auto name = library->presetNames[row];
    item->presetName = name;
    connect(*item);

    // An open rename field keeps what is being typed.
    if (!item->nameLabel->isBeingEdited())
        item->nameLabel->setText(name, juce::dontSendNotification);

    item->setHighlighted(name == library->getCurrentPresetName() || isRowSelected);

    item->isFactory = library->factoryPresetNames.contains(name);
    item->editButton->setVisible(!item->isFactory);
    item->deleteButton->setVisible(!item->isFactory);
    item->resized();

    item->favoriteButton->setToggleState(library->isPresetFavorite(name), juce::dontSendNotification);
    return item;
}

void KRPresetsList::connect(KRPresetItem& item)
{
    juce::Component::SafePointer<KRPresetItem> safeItem(&item);
    auto& label = *item.nameLabel;

    // An open field is modal: pressing its button closes it (keeping what was typed) before the
    // button sees the press, so the click that follows must not open it again.
    item.editButton->onClick = [safeItem]
    {
        auto& button = *safeItem->editButton;

        if (!button.getToggleState())
            safeItem->nameLabel->hideEditor(false);
        else if (safeItem->closedByButtonPress)
            button.setToggleState(false, juce::dontSendNotification);
        else
            safeItem->nameLabel->showEditor();
    };
    item.editButton->onMouseUp = [safeItem] { safeItem->closedByButtonPress = false; };

    // Asked first: a deleted preset cannot be brought back. The question names the preset the row
    // showed at the click and outlives the row (the editor can close meanwhile): YES deletes that
    // name through the library, and nothing when the library is gone by then.
    item.deleteButton->onClick = [this, safeItem]
    {
        const auto name = safeItem->presetName;
        manager.popupController.addPopupMessage(
            KRPopupType::confirmDeletePreset, name,
            [weakLibrary = juce::WeakReference<KRLibraryManager>(library), name](int result)
            {
                if (auto* l = weakLibrary.get(); l != nullptr && result == 1)
                    l->removePreset(name);
            },
            nullptr);
    };

    label.onEditorShow = [safeItem]
    {
        safeItem->renamingFrom = safeItem->presetName;
        safeItem->editButton->setToggleState(true, juce::dontSendNotification);

        if (auto* editor = safeItem->nameLabel->getCurrentTextEditor())
        {
            editor->setInputFilter(KRFileNameFilter::forPresetNames().release(), true);

            // What is typed may be in a script the row's face lacks.
            editor->onTextChange = [editor, base = safeItem->nameLabel->getFont()]
            { KRFonts::applyForText(*editor, base); };
        }
    };

    label.onEditorHide = [safeItem]
    {
        safeItem->closedByButtonPress = safeItem->editButton->isMouseButtonDown();
        safeItem->editButton->setToggleState(false, juce::dontSendNotification);

        // A refresh while the field was open may have given the row another preset: show that
        // one once the field has gone.
        if (safeItem->presetName != safeItem->renamingFrom)
            juce::MessageManager::callAsync(
                [safeItem]
                {
                    if (safeItem != nullptr && !safeItem->nameLabel->isBeingEdited())
                        safeItem->nameLabel->setText(safeItem->presetName, juce::dontSendNotification);
                });
    };
    label.onTextChange = [this, safeItem] { renameFromRow(*safeItem); };

    item.favoriteButton->onClick = [this, safeItem] { library->setPresetFavorite(safeItem->presetName); };
}

void KRPresetsList::renameFromRow(KRPresetItem& item)
{
    const auto newName = KRFileNameFilter::typedPresetName(item.nameLabel->getText());
    const auto row = library->presetNames.indexOf(item.renamingFrom);

    // Gone since the field opened, or nothing but blanks typed: the row shows its preset again.
    if (newName.isEmpty() || row < 0)
    {
        item.nameLabel->setText(item.presetName, juce::dontSendNotification);
        return;
    }

    // The selection follows a selected preset to its new name.
    const auto wasSelected = selectedName.isNotEmpty() && selectedName == item.renamingFrom;

    if (library->renamePreset(row, newName) && wasSelected)
        selectPreset(newName);
}

void KRPresetsList::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    library->loadPresetWithName(library->presetNames[row]);
}

void KRPresetsList::selectedRowsChanged(int)
{
    const auto row = listBox->getSelectedRow();
    selectedName = juce::isPositiveAndBelow(row, getNumRows()) ? library->presetNames[row] : juce::String();
}

void KRPresetsList::selectPreset(const juce::String& name)
{
    const auto row = name.isEmpty() ? -1 : library->presetNames.indexOf(name);

    if (row >= 0)
        listBox->selectRow(row, true);
    else
        listBox->deselectAllRows();

    // The rows draw their highlight from what they were given: give them the new selection.
    listBox->updateContent();
}

//==============================================================================
void KRPresetsList::presetsListWasChanged()
{
    // The list box keeps the selected row's number, which after a delete, rename or rescan is
    // another preset's: the selection stays on the preset it marked, or goes with it.
    const auto selected = selectedName;
    listBox->updateContent();
    selectPreset(selected);
}

void KRPresetsList::loadedPresetChanged(juce::String)
{
    listBox->updateContent();
}

void KRPresetsList::favoritePresetChanged()
{
    listBox->updateContent();
}
