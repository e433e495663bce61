#pragma once

#include <JuceHeader.h>

/** Reading and writing the program's XML files: presets, quick presets, the global settings and
    the standalone program's state. [any thread; no shared state] */
struct KRXmlFile
{
    /** Parses the file's text; nullptr when it cannot be read or parsed. A document that names
        another file (a DOCTYPE SYSTEM or an external entity) does not get it read: presets come
        from other people, and one must not make the program read, or hang on, any file it
        names. With onlyOuterElement, the document element comes without its children. */
    static std::unique_ptr<juce::XmlElement> read(const juce::File& file, bool onlyOuterElement = false);

    /** Writes the element to a temporary file beside file, makes sure the disk took all of it,
        then renames it over file in one step: whatever fails, file stays as it was. The folder
        must exist. */
    static bool write(const juce::XmlElement& element, const juce::File& file);

    KRXmlFile() = delete;
};
