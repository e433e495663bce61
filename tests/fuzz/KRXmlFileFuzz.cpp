// The XML reader, on a file's bytes, the same as a decoded text and inside a host's state block.

#include "core/KRXmlFile.h"
#include "fuzz/KRFuzzSupport.h"

#include <utility>
#include <vector>

namespace
{
int depthOf(const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> waiting{{&root, 1}};

    while (!waiting.empty())
    {
        const auto [element, depth] = waiting.back();
        waiting.pop_back();
        deepest = juce::jmax(deepest, depth);

        for (auto* child : element->getChildIterator())
            waiting.emplace_back(child, depth + 1);
    }

    return deepest;
}

juce::MemoryBlock stateBlockOf(const std::uint8_t* data, std::size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt((int)size);
    out.write(data, size);
    out.writeByte(0);
    return out.getMemoryBlock();
}

/** The outer element alone, which stops at the end of its start tag, reads whenever the whole
    does, as its root without children. */
void checkOuterElement(const std::unique_ptr<juce::XmlElement>& whole,
                       const std::unique_ptr<juce::XmlElement>& outer)
{
    if (whole == nullptr)
    {
        if (outer != nullptr && outer->getNumChildElements() > 0)
            KRFuzz::fail("the outer element alone came with children");

        return;
    }

    if (outer == nullptr)
        KRFuzz::fail("the outer element alone is refused where the whole document reads");

    auto root = *whole;
    root.deleteAllChildElements();

    if (!outer->isEquivalentTo(&root, false))
        KRFuzz::fail("the outer element differs from the root of the whole document");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)KRXmlFile::maxBytes)
        return 0;

    KRFuzz::startJuce();
    static const auto file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("input.krx");

    if (!file.replaceWithData(data, size))
        KRFuzz::fail("could not write the input");

    const auto whole = KRXmlFile::read(file);
    checkOuterElement(whole, KRXmlFile::read(file, true));

    if (whole != nullptr)
    {
        if (depthOf(*whole) > KRXmlFile::maxDepth)
            KRFuzz::fail("a tree deeper than the bound");

        // What is read may be written again: a write either gives a file that reads, or is
        // refused and leaves the old file as it was.
        static const auto written =
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("written.krx");

        if (!written.replaceWithText("old"))
            KRFuzz::fail("could not write the old file");

        if (KRXmlFile::write(*whole, written) ? KRXmlFile::read(written) == nullptr
                                              : written.loadFileAsString() != "old")
            KRFuzz::fail("a write gave a file its reader refuses, or changed the old one");
    }

    if (const auto text = KRFuzz::textOf(data, size))
        checkOuterElement(KRXmlFile::parse(*text), KRXmlFile::parse(*text, true));

    const auto block = stateBlockOf(data, size);
    KRXmlFile::readStateBlock(block.getData(), (int)block.getSize());
    return 0;
}
