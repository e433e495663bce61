#pragma once

#include <JuceHeader.h>

/** Reading and writing the program's XML: presets, quick presets, the global settings, the
    standalone program's state, and the state block a host keeps. [any thread; no shared state]

    Everything read here may come from someone else (a shared preset, a project made on another
    machine), so JUCE's own parser, which descends one call per level of nesting, never sees it.
    A file is opened only when it is a regular file (KRRegularFileInputStream), and its bytes,
    bounded by maxBytes, are read whole before expat, a streaming parser without recursion, reads
    them in one pass; the juce::XmlElement tree is built from its events. (Given a text piece by
    piece, expat scans an unfinished token again with every piece, so a long comment or value
    would cost the square of its length.) Refused means nullptr with ReadFailure::refused, which
    a preset's load reports as a file that cannot be read and an import as no preset:
    - anything expat rejects: a document that is not well-formed (JUCE's parser let some through:
      text after the document element, a closing tag naming another element, an attribute given
      twice, an unknown entity), bytes that are not valid in the document's encoding, an encoding
      expat does not know;
    - a DOCTYPE (its entities may expand into elements the text does not show, or name another
      file to read), and with it every entity but the five predefined ones and character
      references;
    - a document larger than maxBytes, nested deeper than maxDepth, with more than maxAttributes
      on one element or more than maxNames different element and attribute names;
    - a name that juce::XmlElement does not take;
    - text after a processing instruction in the same element, which JUCE's parser never got
      past: no file that read before holds one.

    What reads comes out as JUCE's parser gave it: whitespace-only text is dropped, other text
    becomes one text element (text on both sides of a comment is one), a CDATA section becomes a
    text element of its own, and line ends read as "\n". A declaration may be missing, in another
    letter case, or follow blanks; a file may be UTF-8 with or without a byte order mark, UTF-16
    with one, or labelled ISO-8859-1 or US-ASCII.

    What is written is first read back by the same reader: a tree that would come out larger than
    maxBytes, or that would not read, is not written at all. */
struct KRXmlFile
{
    /** Far above our own files, which nest five elements deep. */
    static constexpr int maxDepth = 100;

    /** Far above our largest document, a state with every quick preset and MIDI mapping stored
        (about 160 KB); a preset is about 12 KB. A tree takes about twelve times the size of its
        text, and the costliest text this bound lets through reads in about a second
        (bench/KRXmlReadBench.cpp, README). */
    static constexpr int maxBytes = 4 * 1024 * 1024;

    /** Far above our widest element, the sequencer's state (410 attributes). juce::XmlElement
        looks through all of an element's attributes to set one, so an element's cost grows with
        the square of their number. */
    static constexpr int maxAttributes = 1000;

    /** Different element and attribute names in one document; ours use about 500. JUCE keeps
        every name in one sorted list for the whole process, and each new name moves the names
        after it. */
    static constexpr int maxNames = 5000;

    /** Why a file gave no element. */
    enum class ReadFailure
    {
        none,
        missing,    // nothing of that name
        notAFile,   // a folder, FIFO, device or socket, or a link to one: never opened
        unreadable, // it could not be opened or read
        tooLarge,   // larger than maxBytes
        refused     // its text is refused (see above)
    };

    /** Reads the file's bytes, whose encoding its byte order mark or declaration gives; nullptr
        when it cannot be read or is refused, and then whyNot (when given) says why. With
        onlyOuterElement, only the document element comes, without its children, and reading
        stops at the end of its start tag: whatever follows is not looked at. */
    static std::unique_ptr<juce::XmlElement> read(const juce::File& file, bool onlyOuterElement = false,
                                                  ReadFailure* whyNot = nullptr);

    /** Parses a text already decoded (whatever encoding its declaration names); nullptr when it is
        refused. */
    static std::unique_ptr<juce::XmlElement> parse(const juce::String& text, bool onlyOuterElement = false);

    /** The element of a host's state block as juce::AudioProcessor::copyXmlToBinary writes it (a
        magic number, the text's length, the text in UTF-8); nullptr for anything else, or a text
        that is refused. A length past maxBytes, or past the size handed in, is refused before any
        byte of the text is looked at; otherwise only the length's bytes are read, up to the
        first zero byte. (JUCE 7.0.5's VST3 wrapper takes the size from a trailer inside the
        block and may hand in one larger than the block: only the block's own length is trusted
        to say where the text ends.) */
    static std::unique_ptr<juce::XmlElement> readStateBlock(const void* data, int sizeInBytes);

    /** Why a tree was not written. */
    enum class WriteFailure
    {
        none,
        tooLarge,   // its text would be larger than maxBytes
        unreadable, // its text would be refused when read back
        brokenLink, // file is a link that leads to no regular file (nothing, a loop, a FIFO...)
        notWritten  // the disk did not take it
    };

    /** Writes the element in JUCE's default text format to a temporary file beside file, makes
        sure the disk holds all of it, then renames it over file in one step (KRFileReplacement):
        whatever fails, file stays as it was, and the new file keeps the old one's permission bits.
        The text is read back first, as read() would read it, and nothing is written when it would
        be refused; whyNot (when given) says why. The folder must exist.

        A file that is a symbolic link is written through: the chain of links is followed to its
        end (a relative link leads from its own folder), the temporary goes beside the file found
        there and replaces that one, and the link stays a link. A link that leads to nothing, round
        in a loop or to something other than a regular file is refused, and nothing is written
        anywhere. */
    static bool write(const juce::XmlElement& element, const juce::File& file,
                      WriteFailure* whyNot = nullptr);

    /** The first child of parent whose tag is tag in any letter case; nullptr when there is
        none. Files from outside may spell a tag in another case than the program writes it. */
    static juce::XmlElement* firstChildIgnoringCase(const juce::XmlElement& parent, const juce::String& tag);

    /** Whether every character of text can be written into a document and read back: XML has
        no way to write most control characters, surrogates or U+FFFE and U+FFFF. */
    static bool canCarry(const juce::String& text);

    /** A new name beside target for a write or copy to go through before it replaces target:
        hidden, and ending in ".part" rather than target's extension, so that no scan for
        presets lists one a crash left behind. Random, and made without any call to the file
        system: whoever creates it does so exclusively (O_EXCL) and draws another name when one
        is taken. */
    static juce::File temporaryFileFor(const juce::File& target);

    /** Whether file is named as temporaryFileFor names them. */
    static bool isTemporaryFile(const juce::File& file);

    KRXmlFile() = delete;
};
