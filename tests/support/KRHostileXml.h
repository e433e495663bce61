#pragma once

#include <JuceHeader.h>

#include <string>
#include <vector>

/** A document as a hostile or damaged file may hold it: a root ("tag", or "tag attributes")
    holding first (as text, left out when empty), then elements nested depth deep, far deeper
    than a call stack can follow one level a call. */
inline juce::String deeplyNestedDocument(const juce::String& rootTag, const juce::String& first = {},
                                         int depth = 200000)
{
    return "<" + rootTag + ">" + first + juce::String::repeatedString("<a>", depth) +
           juce::String::repeatedString("</a>", depth) + "</" +
           rootTag.upToFirstOccurrenceOf(" ", false, false) + ">";
}

/** A text that once took the program down, as a file or a host's state block brings it. */
struct KRHostileXml
{
    const char* what;
    std::string bytes; // not always valid UTF-8, so not a juce::String

    /** The block juce::AudioProcessor::copyXmlToBinary would make of the bytes. */
    juce::MemoryBlock asStateBlock() const
    {
        juce::MemoryOutputStream out;
        out.writeInt(0x21324356);
        out.writeInt((int)bytes.size());
        out.write(bytes.data(), bytes.size());
        out.writeByte(0);
        return out.getMemoryBlock();
    }

    /** Replaces the file's content with the bytes. */
    bool writeTo(const juce::File& file) const
    {
        file.getParentDirectory().createDirectory();
        return file.replaceWithData(bytes.data(), bytes.size());
    }
};

/** Each document that crashed, hung or over-read a reader through JUCE's parser, with the root
    ("tag", or "tag attributes") holding first, as deeplyNestedDocument builds it. */
inline std::vector<KRHostileXml> hostileDocuments(const juce::String& rootTag, const juce::String& first = {})
{
    const auto open = ("<" + rootTag + ">" + first).toStdString();
    const auto close = ("</" + rootTag.upToFirstOccurrenceOf(" ", false, false) + ">").toStdString();

    std::string inValue;

    for (int i = 0; i < 40000; ++i)
        inValue += "<a>";

    return {
        {"nested 200,000 deep", deeplyNestedDocument(rootTag, first).toStdString()},
        // JUCE's parser takes "\xc3\x97" (U+00D7) as no name and reads on as text, one call deeper
        // for each element inside the value.
        {"40,000 elements inside the value of an attribute named U+00D7",
         open + "<b \xc3\x97=\"" + inValue + "\"/>" + close},
        // JUCE's parser loops forever on an instruction followed by text.
        {"text after an instruction", open + "<?x?>y" + close},
        // A lead byte announcing three more bytes where there are none.
        {"a sequence cut short inside a value", open + "<x n=\"ab\xf0\"/>" + close},
    };
}

/** The host state block that made the old check read past its end: a lead byte announcing three
    more bytes is the block's last byte. */
inline juce::MemoryBlock overReadingStateBlock()
{
    const unsigned char bytes[] = {0x56, 0x43, 0x32, 0x21, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0xf0};
    return {bytes, sizeof(bytes)};
}
