/*
 * Rebuilds a read preset, or its stored quick presets, as fresh elements that keep only attribute
 * names learnt at construction from the program's own example elements. presetFrom copies the
 * root's known attributes, then rebuilds each known child through withKnownAttributes under the
 * program's own tag, and hands the stored slots to quickPresetsFrom.
 */
#include "library/KRKnownContent.h"

#include "core/KRGlobal.h"
#include "core/KRXmlFile.h"
#include "library/KRLibraryManager.h"

KRKnownContent::KRKnownContent(const juce::XmlElement& sequencerState, const juce::XmlElement& midiOutState,
                               const juce::XmlElement& slotStatus)
    : presetNames{"plugin-version", "name", "favorite", "pv", "noQuickPresetsLoaded"},
      sequencerNames(namesOf(sequencerState)), midiOutNames(namesOf(midiOutState)),
      slotStatusNames(namesOf(slotStatus)), snapshotNames(sequencerNames)
{
    // A slot snapshot holds the sequencer's attributes plus its own "pv" and "index".
    snapshotNames.insert("pv");
    snapshotNames.insert("index");
}

// Only the example's own attributes are learnt; its children add no names.
KRKnownContent::Names KRKnownContent::namesOf(const juce::XmlElement& example)
{
    Names names;

    for (int i = 0; i < example.getNumAttributes(); ++i)
        names.insert(example.getAttributeName(i));

    return names;
}

juce::String KRKnownContent::slotTag(int slot)
{
    return "quickPreset" + juce::String(slot);
}

std::unique_ptr<juce::XmlElement>
KRKnownContent::withKnownAttributes(const juce::String& tag, const juce::XmlElement& from, const Names& names)
{
    auto element = std::make_unique<juce::XmlElement>(tag);

    for (int i = 0; i < from.getNumAttributes(); ++i)
    {
        const auto& value = from.getAttributeValue(i);

        // A value over maxValueBytes drops the whole attribute rather than being cut: a 65-byte
        // value is left out, a 64-byte one kept.
        if (names.count(from.getAttributeName(i)) > 0 && value.getNumBytesAsUTF8() <= (size_t)maxValueBytes)
            element->setAttribute(from.getAttributeName(i), value);
    }

    return element;
}

std::unique_ptr<juce::XmlElement> KRKnownContent::presetFrom(const juce::XmlElement& read,
                                                             const juce::String& name) const
{
    auto preset = withKnownAttributes(KRGlobal::presetXmlTag, read, presetNames);
    // Set after the copy, so it replaces whatever name the file held.
    preset->setAttribute("name", name);

    // A preset's mappings are never read: the element only keeps the layout.
    if (KRXmlFile::firstChildIgnoringCase(read, "midiMappings") != nullptr)
        preset->createNewChildElement("midiMappings");

    // Children are matched by tag ignoring case, and only the first match of each counts.
    if (const auto* midiOut = KRXmlFile::firstChildIgnoringCase(read, "midiOut"))
        preset->addChildElement(withKnownAttributes("midiOut", *midiOut, midiOutNames).release());

    if (const auto* sequencer = KRXmlFile::firstChildIgnoringCase(read, "sequencer"))
        preset->addChildElement(withKnownAttributes("sequencer", *sequencer, sequencerNames).release());

    if (const auto* status = KRXmlFile::firstChildIgnoringCase(read, "quickPresetsStatus"))
        preset->addChildElement(
            withKnownAttributes("quickPresetsStatus", *status, slotStatusNames).release());

    if (const auto* stored = KRXmlFile::firstChildIgnoringCase(read, "quickPresets"))
        preset->addChildElement(quickPresetsFrom(*stored).release());

    return preset;
}

std::unique_ptr<juce::XmlElement> KRKnownContent::quickPresetsFrom(const juce::XmlElement& stored) const
{
    auto kept = std::make_unique<juce::XmlElement>("quickPresets");
    // Marks slots already filled, so a second child for the same slot is dropped.
    std::array<bool, KRLibraryManager::numQuickPresets> taken{};

    for (auto* child : stored.getChildIterator())
    {
        for (int slot = 0; slot < KRLibraryManager::numQuickPresets; ++slot)
        {
            // Each child is kept at most once, in the stored order rather than slot order;
            // "QUICKPRESET3" fills slot 3.
            if (!taken[(size_t)slot] && child->getTagName().equalsIgnoreCase(slotTag(slot)))
            {
                taken[(size_t)slot] = true;
                kept->addChildElement(withKnownAttributes(slotTag(slot), *child, snapshotNames).release());
                break;
            }
        }
    }

    // Returned even when no child matched, as an empty "quickPresets".
    return kept;
}
