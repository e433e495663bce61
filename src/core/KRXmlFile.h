#pragma once

#include <JuceHeader.h>

/** Reading and writing the program's XML: presets, quick presets, the global settings, the
    standalone program's state, and the state block a host keeps. [any thread; no shared state]

    Everything read here may come from someone else (a shared preset, a project made on another
    machine), so a text is checked before JUCE parses it. JUCE's parser descends one level of the
    call stack per level of nesting: a text nested deeper than maxDepth, or one that declares a
    DOCTYPE (whose entities may expand into elements the text does not show), is refused unread,
    as a document that does not parse is. Refused means nullptr: the caller treats it as an
    unreadable file. */
struct KRXmlFile
{
    /** Far above our own files, which nest five elements deep. */
    static constexpr int maxDepth = 100;

    /** Parses the file's text; nullptr when it cannot be read, is refused or does not parse. A
        document that names another file (a DOCTYPE SYSTEM or an external entity) does not get it
        read: presets come from other people, and one must not make the program read, or hang on,
        any file it names. With onlyOuterElement, the document element comes without its
        children. */
    static std::unique_ptr<juce::XmlElement> read(const juce::File& file, bool onlyOuterElement = false);

    /** Parses a text; nullptr when it is refused or does not parse. */
    static std::unique_ptr<juce::XmlElement> parse(const juce::String& text, bool onlyOuterElement = false);

    /** The element of a host's state block as juce::AudioProcessor::copyXmlToBinary writes it;
        nullptr for anything else, or a text that is refused or does not parse. */
    static std::unique_ptr<juce::XmlElement> readStateBlock(const void* data, int sizeInBytes);

    /** Whether JUCE's parser may be given text: it nests no deeper than maxDepth and has no
        DOCTYPE, nor anything whose nesting this check cannot follow as the parser would (a stray
        '&', a malformed tag, an unterminated comment); our own files never hold such things. */
    static bool isSafeToParse(const juce::String& text);

    /** Writes the element to a temporary file beside file, makes sure the disk took all of it,
        then renames it over file in one step: whatever fails, file stays as it was. The folder
        must exist. */
    static bool write(const juce::XmlElement& element, const juce::File& file);

    /** A new name beside target for a write or copy to go through before it replaces target:
        hidden, and ending in ".part" rather than target's extension, so that no scan for
        presets lists one a crash left behind. */
    static juce::File temporaryFileFor(const juce::File& target);

    /** Whether file is named as temporaryFileFor names them. */
    static bool isTemporaryFile(const juce::File& file);

    KRXmlFile() = delete;
};
