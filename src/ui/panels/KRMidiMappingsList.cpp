/*
 * Hosts a list box with one row per mappable function. It builds or reuses KRMidiMappingsListRow
 * components and refreshes them when the mappings manager reports a change. The manager pointer is
 * dereferenced at once, so it must be non-null and outlive the list.
 */
#include "ui/panels/KRMidiMappingsList.h"

#include "ui/panels/KRMidiMappingsListRow.h"

KRMidiMappingsList::KRMidiMappingsList(KRMidiMappingsManager* mappings) : mappingsManager(mappings)
{
    listBox = std::make_unique<juce::ListBox>("Midi Mappings List", this);
    addAndMakeVisible(*listBox);
    mappingsManager->listeners.add(this);
}

KRMidiMappingsList::~KRMidiMappingsList()
{
    mappingsManager->listeners.remove(this);
    // The list box points back at this object as its model, so it goes before the rest of this
    // object.
    listBox.reset();
}

void KRMidiMappingsList::resized()
{
    listBox->setBounds(getLocalBounds());
    listBox->setOutlineThickness(juce::roundToInt(0.03f * (float)getHeight()));
    listBox->getViewport()->setScrollBarThickness(juce::roundToInt(0.03f * (float)getWidth()));
}

int KRMidiMappingsList::getNumRows()
{
    return KRMidiMappingsManager::numControllers;
}

juce::Component* KRMidiMappingsList::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    // Takes ownership of the old component. Returning nullptr deletes it; returning a pointer
    // hands ownership back to the list box.
    std::unique_ptr<juce::Component> item(existing);

    if (dynamic_cast<KRMidiMappingsListRow*>(existing) == nullptr)
        item = std::make_unique<KRMidiMappingsListRow>();

    if (!juce::isPositiveAndBelow(row, getNumRows()))
        return nullptr;

    static_cast<KRMidiMappingsListRow*>(item.get())->showController(row, *mappingsManager);
    return item.release();
}

void KRMidiMappingsList::midiMappingChanged()
{
    listBox->updateContent();
}
