#include "core/KRXmlFile.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
/** Builds the tree from expat's events. The open elements are a stack of their own, so no text
    nests the call stack. An element's children are gathered as they come and attached when it
    closes, in constant time each (juce::XmlElement::addChildElement walks every earlier child). */
class TreeBuilder
{
public:
    /** Reads the bytes in encoding, whatever the text declares. With onlyOuterElement, only the
        document element is built, but the whole text is checked. */
    TreeBuilder(const char* encoding, bool onlyOuterElement)
        : parser(XML_ParserCreate(encoding)), onlyOuter(onlyOuterElement)
    {
        if (parser == nullptr)
        {
            state = State::refused;
            return;
        }

        XML_SetUserData(parser, this);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetStartDoctypeDeclHandler(parser, startDoctype);
        XML_SetElementHandler(parser, startElement, endElement);
        XML_SetCharacterDataHandler(parser, characters);
        XML_SetCdataSectionHandler(parser, startCdata, endCdata);
        XML_SetProcessingInstructionHandler(parser, instruction);
        open.reserve(KRXmlFile::maxDepth);
    }

    ~TreeBuilder()
    {
        if (parser != nullptr)
            XML_ParserFree(parser);
    }

    /** Gives expat the next bytes of the text; isLast with the last ones (which may be none). */
    void feed(const char* data, size_t size, bool isLast)
    {
        if (state != State::reading)
            return;

        if (XML_Parse(parser, data, (int)size, isLast ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            state = State::refused; // expat rejected the text, or a handler refused it
        else if (isLast)
            state = root != nullptr ? State::finished : State::refused;
    }

    /** Whether the text is neither refused nor finished. */
    bool isReading() const { return state == State::reading; }

    /** The document element once the last bytes have been fed; nullptr when the text is refused. */
    std::unique_ptr<juce::XmlElement> takeDocumentElement()
    {
        return state == State::finished ? std::move(root) : nullptr;
    }

private:
    enum class State
    {
        reading,
        refused,
        finished
    };

    /** An element that has not closed yet, with the children it has so far. Only the document
        element is built when onlyOuter is set: the others are counted, not kept. */
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static TreeBuilder& of(void* userData) { return *static_cast<TreeBuilder*>(userData); }

    static void XMLCALL startDoctype(void* b, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of(b).refuse();
    }

    static void XMLCALL startElement(void* b, const XML_Char* name, const XML_Char** attributes)
    {
        of(b).start(name, attributes);
    }

    static void XMLCALL endElement(void* b, const XML_Char*) { of(b).end(); }
    static void XMLCALL characters(void* b, const XML_Char* s, int length) { of(b).addText(s, length); }
    static void XMLCALL startCdata(void* b) { of(b).startCdataSection(); }
    static void XMLCALL endCdata(void* b) { of(b).endCdataSection(); }
    static void XMLCALL instruction(void* b, const XML_Char*, const XML_Char*) { of(b).addInstruction(); }

    void refuse()
    {
        state = State::refused;
        XML_StopParser(parser, XML_FALSE);
    }

    /** Whether a name may be used: it is one of the first maxNames different names of the text,
        and juce::XmlElement takes it (expat's rules for names are narrower than JUCE's, but a name
        JUCE does not take would trip its assertions). */
    bool isAllowedName(const char* name)
    {
        if (names.count(name) > 0)
            return true;

        if ((int)names.size() >= KRXmlFile::maxNames ||
            !juce::XmlElement::isValidXmlName(juce::String::fromUTF8(name)))
            return false;

        names.emplace(name);
        return true;
    }

    void start(const char* name, const char** attributes)
    {
        // Expat may still report an event after a handler has stopped it.
        if (state != State::reading)
            return;

        flushText();
        afterInstruction = false;

        if ((int)open.size() >= KRXmlFile::maxDepth || !isAllowedName(name))
        {
            refuse();
            return;
        }

        int numAttributes = 0;

        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            if (++numAttributes > KRXmlFile::maxAttributes || !isAllowedName(a[0]))
            {
                refuse();
                return;
            }
        }

        OpenElement opened;

        if (!onlyOuter || open.empty())
        {
            opened.element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));

            // Expat has refused any name given twice, so each one is new to the element.
            for (auto** a = attributes; *a != nullptr; a += 2)
                opened.element->setAttribute(juce::Identifier(juce::String::fromUTF8(a[0])),
                                             juce::String::fromUTF8(a[1]));
        }

        open.push_back(std::move(opened));
    }

    void end()
    {
        if (state != State::reading)
            return;

        flushText();
        afterInstruction = false;

        auto closed = std::move(open.back());
        open.pop_back();

        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement(child->release());

        if (open.empty())
            root = std::move(closed.element);
        else
            addChild(std::move(closed.element));
    }

    void addChild(std::unique_ptr<juce::XmlElement> child)
    {
        if (!onlyOuter)
            open.back().children.push_back(std::move(child));
    }

    void addText(const char* s, int length)
    {
        if (state != State::reading)
            return;

        // JUCE's parser looped forever on such text: no file that read before holds it.
        if (afterInstruction && juce::String::fromUTF8(s, length).containsNonWhitespaceChars())
        {
            refuse();
            return;
        }

        if (!onlyOuter)
            (inCdata ? cdata : text).append(s, (size_t)length);
    }

    /** Text ends at an element, a CDATA section or a processing instruction, but runs on across
        a comment; only whitespace makes no text element. */
    void flushText()
    {
        if (text.empty())
            return;

        const auto content = juce::String::fromUTF8(text.data(), (int)text.size());
        text.clear();

        if (content.containsNonWhitespaceChars())
            addChild(std::unique_ptr<juce::XmlElement>(juce::XmlElement::createTextElement(content)));
    }

    void startCdataSection()
    {
        if (state != State::reading)
            return;

        flushText();
        afterInstruction = false;
        inCdata = true;
    }

    void endCdataSection()
    {
        if (state != State::reading)
            return;

        inCdata = false;

        if (!onlyOuter)
            addChild(std::unique_ptr<juce::XmlElement>(juce::XmlElement::createTextElement(
                juce::String::fromUTF8(cdata.data(), (int)cdata.size()))));

        cdata.clear();
    }

    void addInstruction()
    {
        if (state != State::reading || open.empty())
            return;

        flushText();
        afterInstruction = true;
    }

    XML_Parser parser;
    const bool onlyOuter;
    State state = State::reading;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    std::unordered_set<std::string> names;
    std::string text, cdata;
    bool inCdata = false, afterInstruction = false;

    JUCE_DECLARE_NON_COPYABLE(TreeBuilder)
};

//==============================================================================
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Whether the bytes from p on start with lowerCase (ASCII), in any letter case. */
bool startsWithIgnoringCase(const char* p, const char* end, const char* lowerCase)
{
    for (; *lowerCase != 0; ++p, ++lowerCase)
        if (p == end || (*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p) != *lowerCase)
            return false;

    return true;
}

/** What comes before the document proper. JUCE's parser skips blanks and then a declaration in
    any letter case; expat takes a declaration only as the first bytes, in lower case. So a UTF-8
    byte order mark, blanks and a declaration are dropped before expat sees the text, and the
    declaration's encoding label is kept. Only the first bytes are looked at. */
struct Prologue
{
    Prologue() = default;

    Prologue(const char* data, size_t size)
    {
        const auto* end = data + size;
        const auto* p = data;

        if (size >= 3 && std::memcmp(p, "\xef\xbb\xbf", 3) == 0)
        {
            p += 3;
            hasByteOrderMark = true;
        }

        length = (size_t)(p - data);

        while (p != end && isBlank(*p))
            ++p;

        if (!startsWithIgnoringCase(p, end, "<?xml") || end - p < 6 || !(isBlank(p[5]) || p[5] == '?'))
            return;

        const auto* limit = p + juce::jmin((size_t)(end - p), (size_t)1024);
        const auto* close = std::search(p, limit, "?>", "?>" + 2);

        if (close == limit)
            return; // left for expat to refuse

        encoding = labelIn(p + 5, close);
        length = (size_t)(close + 2 - data);
    }

    size_t length = 0;
    bool hasByteOrderMark = false;
    std::string encoding;

private:
    /** The value of the declaration's encoding="..." (in any letter case), or nothing. */
    static std::string labelIn(const char* p, const char* end)
    {
        for (; p != end; ++p)
        {
            if (!startsWithIgnoringCase(p, end, "encoding"))
                continue;

            p += 8;

            while (p != end && isBlank(*p))
                ++p;

            if (p == end || *p++ != '=')
                return {};

            while (p != end && isBlank(*p))
                ++p;

            if (p == end || (*p != '"' && *p != '\''))
                return {};

            const auto quote = *p++;
            const auto* close = std::find(p, end, quote);
            return close == end ? std::string() : std::string(p, close);
        }

        return {};
    }
};

/** Reads a whole text that is in memory. */
std::unique_ptr<juce::XmlElement> parseUTF8(const char* data, size_t size, bool onlyOuterElement)
{
    if (size > (size_t)KRXmlFile::maxBytes)
        return nullptr;

    // The text is UTF-8 whatever its declaration says.
    const Prologue prologue(data, size);
    TreeBuilder builder("UTF-8", onlyOuterElement);
    builder.feed(data + prologue.length, size - prologue.length, true);
    return builder.takeDocumentElement();
}
} // namespace

std::unique_ptr<juce::XmlElement> KRXmlFile::parse(const juce::String& text, bool onlyOuterElement)
{
    return parseUTF8(text.toRawUTF8(), text.getNumBytesAsUTF8(), onlyOuterElement);
}

std::unique_ptr<juce::XmlElement> KRXmlFile::read(const juce::File& file, bool onlyOuterElement)
{
    if (!file.existsAsFile())
        return nullptr;

    juce::FileInputStream in(file);

    if (!in.openedOk() || in.getTotalLength() > maxBytes)
        return nullptr;

    // Read a piece at a time: a preset takes one or two.
    std::vector<char> buffer(16 * 1024);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    auto numRead = in.read(buffer.data(), (int)buffer.size());
    auto total = (juce::int64)numRead;

    // A byte order mark decides, then the declaration's label; without either the text is UTF-8.
    const auto isUTF16 =
        numRead >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    const auto prologue = isUTF16 ? Prologue() : Prologue(buffer.data(), (size_t)numRead);
    const auto encoding = isUTF16                                                  ? std::string("UTF-16")
                          : prologue.hasByteOrderMark || prologue.encoding.empty() ? std::string("UTF-8")
                                                                                   : prologue.encoding;

    TreeBuilder builder(encoding.c_str(), onlyOuterElement);
    builder.feed(buffer.data() + prologue.length, (size_t)numRead - prologue.length, numRead == 0);

    while (builder.isReading())
    {
        numRead = in.read(buffer.data(), (int)buffer.size());
        total += numRead;

        // A file that grows while it is read is held to the same bound.
        if (total > maxBytes || in.getStatus().failed())
            return nullptr;

        builder.feed(buffer.data(), (size_t)numRead, numRead == 0);
    }

    return builder.takeDocumentElement();
}

std::unique_ptr<juce::XmlElement> KRXmlFile::readStateBlock(const void* data, int sizeInBytes)
{
    // The layout juce::AudioProcessor::copyXmlToBinary writes: a magic number, the length of the
    // text, the text in UTF-8 and a zero byte.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != magicXmlNumber)
        return nullptr;

    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));

    if (length <= 0)
        return nullptr;

    // No juce::String is made of the bytes: one holding an invalid sequence is walked past its end.
    const auto* text = static_cast<const char*>(data) + 8;
    const auto* end = text + juce::jmin(sizeInBytes - 8, length);
    return parseUTF8(text, (size_t)(std::find(text, end, '\0') - text), false);
}

//==============================================================================
juce::File KRXmlFile::temporaryFileFor(const juce::File& target)
{
    // The name keeps at most the first 200 bytes of the target's (whole characters), so that a
    // target whose name takes all 255 bytes a file system allows still gets a temporary beside it.
    constexpr size_t maxTargetBytes = 200;
    const auto targetName = target.getFileName();
    auto end = targetName.getCharPointer();

    for (auto p = end; !p.isEmpty(); ++p)
    {
        auto next = p;
        ++next;

        if ((size_t)(next.getAddress() - targetName.toRawUTF8()) > maxTargetBytes)
            break;

        end = next;
    }

    const auto name = "." + juce::String(targetName.getCharPointer(), end) + "." +
                      juce::String::toHexString(juce::Random().nextInt64());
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
