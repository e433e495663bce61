#include "core/KRXmlFile.h"

std::unique_ptr<juce::XmlElement> KRXmlFile::read(const juce::File& file, bool onlyOuterElement)
{
    if (!file.existsAsFile())
        return nullptr;

    // Parsed from its text, the document has no file to look up others beside.
    juce::XmlDocument document(file.loadFileAsString());
    return document.getDocumentElement(onlyOuterElement);
}

bool KRXmlFile::write(const juce::XmlElement& element, const juce::File& file)
{
    juce::TemporaryFile temporary(file);
    juce::int64 numBytes = 0;
    {
        juce::FileOutputStream out(temporary.getFile());

        if (!out.openedOk())
            return false;

        element.writeTo(out);
        out.flush();

        if (out.getStatus().failed())
            return false;

        numBytes = out.getPosition();
    }

    // A disk that fills up may take only the first part of a write without reporting an error.
    if (temporary.getFile().getSize() != numBytes)
        return false;

    return temporary.getFile().replaceFileIn(file);
}
