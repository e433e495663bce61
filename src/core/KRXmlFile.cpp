#include "core/KRXmlFile.h"

#include <cstring>

namespace
{
using Text = juce::String::CharPointerType;

/** What JUCE's parser takes into a tag or attribute name (it also takes some letters outside
    ASCII, which it asks the C library about; taking all of them here only makes this stricter). */
bool isNameCharacter(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.' || c >= 0x80;
}

bool isBlank(juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void skipBlanks(Text& p)
{
    while (isBlank(*p))
        ++p;
}

bool startsWith(Text p, const char* prefix)
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != (juce::juce_wchar)(unsigned char)*prefix)
            return false;

    return true;
}

/** Moves p past the next occurrence of end; false when there is none. */
bool skipPast(Text& p, const char* end)
{
    const auto index = p.indexOf(juce::CharPointer_ASCII(end));

    if (index < 0)
        return false;

    p += index + (int)std::strlen(end);
    return true;
}

/** A reference such as "&amp;" or "&#10;". The parser takes everything up to the next ';' as a
    reference's name, wherever that ';' is: a reference of other characters could hide tags from
    the parser that this check counts, so it is refused. */
bool skipReference(Text& p)
{
    ++p;
    int length = 0;

    for (auto c = *p; (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '#' || c == '_' || c == '-' || c == '.' || c == ':';
         c = *++p)
        ++length;

    if (length == 0 || *p != ';')
        return false;

    ++p;
    return true;
}

/** A start tag from its '<': a name, attributes of the form name="value", then ">" (one level
    deeper) or "/>". Anything else is refused: where the parser meets it, it leaves the tag in a
    way this check does not follow. */
bool skipStartTag(Text& p, int& depth)
{
    ++p;

    if (!isNameCharacter(*p))
        return false;

    while (isNameCharacter(*p))
        ++p;

    for (;;)
    {
        skipBlanks(p);

        if (*p == '>')
        {
            ++p;
            ++depth;
            return true;
        }

        if (*p == '/')
        {
            ++p;

            if (*p != '>')
                return false;

            ++p;
            return true;
        }

        if (!isNameCharacter(*p))
            return false;

        while (isNameCharacter(*p))
            ++p;

        skipBlanks(p);

        if (*p != '=')
            return false;

        ++p;
        skipBlanks(p);
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        for (++p; *p != quote;)
        {
            if (p.isEmpty())
                return false;

            if (*p == '&')
            {
                if (!skipReference(p))
                    return false;
            }
            else
            {
                ++p;
            }
        }

        ++p;
    }
}
} // namespace

bool KRXmlFile::isSafeToParse(const juce::String& text)
{
    // One pass, no recursion: the text may be nested a million deep.
    auto p = text.getCharPointer();
    int depth = 0;

    while (!p.isEmpty())
    {
        const auto c = *p;

        if (c == '&')
        {
            if (!skipReference(p))
                return false;
        }
        else if (c != '<')
        {
            ++p;
        }
        else if (startsWith(p, "<!--"))
        {
            p += 4;
            if (!skipPast(p, "-->"))
                return false;
        }
        else if (startsWith(p, "<![CDATA["))
        {
            p += 9;
            if (!skipPast(p, "]]>"))
                return false;
        }
        else if (startsWith(p, "<?"))
        {
            p += 2;
            if (!skipPast(p, "?>"))
                return false;
        }
        else if (startsWith(p, "</"))
        {
            if (--depth < 0 || !skipPast(p, ">"))
                return false;
        }
        else if (startsWith(p, "<!"))
        {
            // A DOCTYPE, or another declaration: none of our files has one.
            return false;
        }
        else if (!skipStartTag(p, depth) || depth > maxDepth)
        {
            return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> KRXmlFile::parse(const juce::String& text, bool onlyOuterElement)
{
    if (!isSafeToParse(text))
        return nullptr;

    // Parsed from its text, the document has no file to look up others beside.
    juce::XmlDocument document(text);
    return document.getDocumentElement(onlyOuterElement);
}

std::unique_ptr<juce::XmlElement> KRXmlFile::read(const juce::File& file, bool onlyOuterElement)
{
    if (!file.existsAsFile())
        return nullptr;

    return parse(file.loadFileAsString(), onlyOuterElement);
}

std::unique_ptr<juce::XmlElement> KRXmlFile::readStateBlock(const void* data, int sizeInBytes)
{
    // The layout juce::AudioProcessor::copyXmlToBinary writes: a magic number, the length of the
    // text, the text in UTF-8. Read as juce::AudioProcessor::getXmlFromBinary reads it.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != magicXmlNumber)
        return nullptr;

    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));

    if (length <= 0)
        return nullptr;

    return parse(
        juce::String::fromUTF8(static_cast<const char*>(data) + 8, juce::jmin(sizeInBytes - 8, length)));
}

//==============================================================================
juce::File KRXmlFile::temporaryFileFor(const juce::File& target)
{
    const auto name =
        "." + target.getFileName() + "." + juce::String::toHexString(juce::Random().nextInt64());
    return target.getSiblingFile(name + ".part").getNonexistentSibling(false);
}

bool KRXmlFile::isTemporaryFile(const juce::File& file)
{
    const auto name = file.getFileName();
    return name.startsWithChar('.') && name.endsWith(".part");
}

bool KRXmlFile::write(const juce::XmlElement& element, const juce::File& file)
{
    const juce::TemporaryFile temporary(file, temporaryFileFor(file));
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
