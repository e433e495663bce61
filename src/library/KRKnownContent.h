#pragma once

#include <JuceHeader.h>

#include <memory>
#include <unordered_set>

/** What the library carries over from a preset or a state it has read: only the elements and
    attributes the program itself writes and reads, each value at most maxValueBytes long. Text,
    CDATA, unknown attributes and elements, and a value longer than that are left behind; of
    children given more than once, the first counts, as it does for every reader.

    A rewrite of a preset (its favourite mark, a rename, the slots written into the loaded preset)
    and the quick presets a state or a preset brings in go through here, so that what the program
    writes again holds nothing that grows without bound as it is written (a value of quotes takes
    six times its size once escaped), nothing the format does not use, and reads back the same
    each time: the result, read and written again, is the same text.

    The attribute names are learnt from the program's own writers, given as examples. [any thread
    once made; holds only names] */
class KRKnownContent
{
public:
    /** The longest value carried over, in bytes of UTF-8: far above any number the program
        writes (KRStoredNumber::doubleText gives at most 24 characters). */
    static constexpr int maxValueBytes = 64;

    /** Learns the names: sequencerState as KRSequencer::saveStateToXml writes it, midiOutState as
        KRMidiOut::saveState writes it, and the slot status as the library writes it. */
    KRKnownContent(const juce::XmlElement& sequencerState, const juce::XmlElement& midiOutState,
                   const juce::XmlElement& slotStatus);

    /** A preset document with what is known of the one read (whose tag is the preset tag in
        any letter case): the root's own attributes, with "name" set to name, and its children
        "midiMappings" (always empty in a preset), "midiOut", "sequencer", "quickPresetsStatus"
        and "quickPresets", in that order, each with the tag the program writes. */
    std::unique_ptr<juce::XmlElement> presetFrom(const juce::XmlElement& read,
                                                 const juce::String& name) const;

    /** An element "quickPresets" holding, for each slot 0..15, the first child of stored tagged
        "quickPreset" and the slot's number (ignoring case), in their order, with its known
        attributes: "pv", "index" and the sequencer's. */
    std::unique_ptr<juce::XmlElement> quickPresetsFrom(const juce::XmlElement& stored) const;

    /** The tag of a stored slot. */
    static juce::String slotTag(int slot);

private:
    using Names = std::unordered_set<juce::String>;

    static Names namesOf(const juce::XmlElement& example);

    /** A new element tagged tag with those attributes of from that are among names, in their
        order, and short enough. */
    static std::unique_ptr<juce::XmlElement>
    withKnownAttributes(const juce::String& tag, const juce::XmlElement& from, const Names& names);

    Names presetNames, sequencerNames, midiOutNames, slotStatusNames, snapshotNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRKnownContent)
};
