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

/** Both readings agree: the outer element alone reads exactly when the whole does, as its root
    without children. */
void checkOuterElement(const std::unique_ptr<juce::XmlElement>& whole,
                       const std::unique_ptr<juce::XmlElement>& outer)
{
    if ((whole == nullptr) != (outer == nullptr))
        KRFuzz::fail("the outer element alone and the whole document disagree on whether it reads");

    if (whole == nullptr)
        return;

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

        // What is read may be written again (a preset's favourite mark rewrites the file), and
        // what is written must read, unless escaping made it larger than the bound.
        const auto written = whole->toString();

        if (written.getNumBytesAsUTF8() <= (size_t)KRXmlFile::maxBytes &&
            KRXmlFile::parse(written) == nullptr)
            KRFuzz::fail("a tree that was read does not read once written");
    }

    if (const auto text = KRFuzz::textOf(data, size))
        checkOuterElement(KRXmlFile::parse(*text), KRXmlFile::parse(*text, true));

    const auto block = stateBlockOf(data, size);
    KRXmlFile::readStateBlock(block.getData(), (int)block.getSize());
    return 0;
}
