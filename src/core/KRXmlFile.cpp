#include "core/KRXmlFile.h"

#include "core/KRFileReplacement.h"
#include "core/KRRegularFileInputStream.h"

#include <expat.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
/** Builds the tree from expat's events. The open elements are a stack of their own, so no text
    nests the call stack. An element's children are gathered as they come and attached when it
    closes, in constant time each (juce::XmlElement::addChildElement walks every earlier child).
    With onlyOuterElement, expat is stopped once the document element has started. */
class TreeBuilder
{
public:
    /** Reads the bytes in encoding, whatever the text declares. With onlyOuterElement, only the
        document element is built, and nothing after its start tag is read. */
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

    /** Gives expat the whole text in one call: given in pieces, expat 2.5 scans a token that a
        piece leaves unfinished again with every piece. */
    void feed(const char* data, size_t size)
    {
        if (state != State::reading)
            return;

        if (XML_Parse(parser, data, (int)size, XML_TRUE) != XML_STATUS_OK)
        {
            // Expat rejected the text, or a handler refused it or stopped at the outer element.
            if (state != State::finished)
                state = State::refused;
        }
        else
        {
            state = root != nullptr ? State::finished : State::refused;
        }
    }

    /** The document element once the text has been fed; nullptr when the text is refused. */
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

    /** An element that has not closed yet, with the children it has so far. */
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
        opened.element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));

        // Expat has refused any name given twice, so each one is new to the element.
        for (auto** a = attributes; *a != nullptr; a += 2)
            opened.element->setAttribute(juce::Identifier(juce::String::fromUTF8(a[0])),
                                         juce::String::fromUTF8(a[1]));

        if (onlyOuter)
        {
            root = std::move(opened.element);
            state = State::finished;
            XML_StopParser(parser, XML_FALSE);
            return;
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
        addChild(std::unique_ptr<juce::XmlElement>(
            juce::XmlElement::createTextElement(juce::String::fromUTF8(cdata.data(), (int)cdata.size()))));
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

/** Reads a text in UTF-8, whatever its declaration says. */
std::unique_ptr<juce::XmlElement> parseUTF8(const char* data, size_t size, bool onlyOuterElement)
{
    if (size > (size_t)KRXmlFile::maxBytes)
        return nullptr;

    const Prologue prologue(data, size);
    TreeBuilder builder("UTF-8", onlyOuterElement);
    builder.feed(data + prologue.length, size - prologue.length);
    return builder.takeDocumentElement();
}

/** Reads a file's bytes, in the encoding its byte order mark, or else its declaration's label,
    gives; without either the text is UTF-8. */
std::unique_ptr<juce::XmlElement> parseBytes(const char* data, size_t size, bool onlyOuterElement)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const auto isUTF16 =
        size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    const auto prologue = isUTF16 ? Prologue() : Prologue(data, size);
    const auto encoding = isUTF16                                                  ? std::string("UTF-16")
                          : prologue.hasByteOrderMark || prologue.encoding.empty() ? std::string("UTF-8")
                                                                                   : prologue.encoding;

    TreeBuilder builder(encoding.c_str(), onlyOuterElement);
    builder.feed(data + prologue.length, size - prologue.length);
    return builder.takeDocumentElement();
}

/** The bytes of a regular file, at most maxBytes of them; nothing when it cannot be read, or
    holds more (also when it grows while it is read). */
std::optional<std::vector<char>> readBounded(const juce::File& file, KRXmlFile::ReadFailure& whyNot)
{
    using ReadFailure = KRXmlFile::ReadFailure;
    KRRegularFileInputStream in(file);

    switch (in.getStatus())
    {
        case KRRegularFileInputStream::Status::opened:
            break;
        case KRRegularFileInputStream::Status::missing:
            whyNot = ReadFailure::missing;
            return std::nullopt;
        case KRRegularFileInputStream::Status::notRegular:
            whyNot = ReadFailure::notAFile;
            return std::nullopt;
        case KRRegularFileInputStream::Status::failed:
            whyNot = ReadFailure::unreadable;
            return std::nullopt;
    }

    constexpr auto limit = (size_t)KRXmlFile::maxBytes;

    if (in.getTotalLength() > (juce::int64)limit)
    {
        whyNot = ReadFailure::tooLarge;
        return std::nullopt;
    }

    // One byte more than the size, so that a file that grew meanwhile is noticed.
    std::vector<char> bytes((size_t)in.getTotalLength() + 1);
    size_t total = 0;

    for (;;)
    {
        if (total == bytes.size())
        {
            if (total > limit)
            {
                whyNot = ReadFailure::tooLarge;
                return std::nullopt;
            }

            bytes.resize(juce::jmin(bytes.size() * 2, limit + 1));
        }

        const auto numRead = in.read(bytes.data() + total, (int)(bytes.size() - total));

        if (numRead < 0)
        {
            whyNot = ReadFailure::unreadable;
            return std::nullopt;
        }

        if (numRead == 0)
            break;

        total += (size_t)numRead;
    }

    bytes.resize(total);
    return bytes;
}

/** The file a write of file replaces: file itself when it is no link (or nothing is there yet),
    otherwise the regular file at the end of its chain of links, each relative one read from its
    own folder. Nothing when a link leads to nothing, round in a loop, or to something other than
    a regular file: writing there would create a file the user never named, or replace a folder,
    FIFO or device where the link leads. */
std::optional<juce::File> fileWrittenFor(const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;

    if (::lstat(path.toRawUTF8(), &info) != 0 || !S_ISLNK(info.st_mode))
        return file;

    // realpath follows every link of the chain and refuses a loop (ELOOP) or an end that is not
    // there (ENOENT).
    char resolved[PATH_MAX];

    if (::realpath(path.toRawUTF8(), resolved) == nullptr || ::stat(resolved, &info) != 0 ||
        !S_ISREG(info.st_mode))
        return std::nullopt;

    return juce::File(juce::String::fromUTF8(resolved));
}
} // namespace

std::unique_ptr<juce::XmlElement> KRXmlFile::parse(const juce::String& text, bool onlyOuterElement)
{
    return parseUTF8(text.toRawUTF8(), text.getNumBytesAsUTF8(), onlyOuterElement);
}

std::unique_ptr<juce::XmlElement> KRXmlFile::read(const juce::File& file, bool onlyOuterElement,
                                                  ReadFailure* whyNot)
{
    auto ignored = ReadFailure::none;
    auto& why = whyNot != nullptr ? *whyNot : ignored;
    why = ReadFailure::none;

    const auto bytes = readBounded(file, why);

    if (!bytes.has_value())
        return nullptr;

    auto element = parseBytes(bytes->data(), bytes->size(), onlyOuterElement);

    if (element == nullptr)
        why = ReadFailure::refused;

    return element;
}

std::unique_ptr<juce::XmlElement> KRXmlFile::readStateBlock(const void* data, int sizeInBytes)
{
    // The layout juce::AudioProcessor::copyXmlToBinary writes: a magic number, the length of the
    // text, the text in UTF-8 and a zero byte.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != magicXmlNumber)
        return nullptr;

    const auto length = juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));

    // Checked before a byte of the text is looked at: the size handed in may be larger than the
    // block, and a length that only the size bounds would let the scan for the zero byte run on
    // past the block's end.
    if (length == 0 || length > (juce::uint32)maxBytes || length > (juce::uint32)(sizeInBytes - 8))
        return nullptr;

    // No juce::String is made of the bytes: one holding an invalid sequence is walked past its end.
    const auto* text = static_cast<const char*>(data) + 8;
    const auto* end = text + length;
    return parseUTF8(text, (size_t)(std::find(text, end, '\0') - text), false);
}

bool KRXmlFile::canCarry(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = (juce::uint32)*p;

        if (!(c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) ||
              (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff)))
            return false;
    }

    return true;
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

    // Named without a look at the folder: a random name is free all but always, and the create
    // that makes it (O_EXCL) says when it is not. A look by path would cost a share a lookup of
    // every folder on the way, for nothing the create does not tell.
    const auto name = "." + juce::String(targetName.getCharPointer(), end) + "." +
                      juce::String::toHexString(juce::Random().nextInt64());
    return target.getSiblingFile(name + ".part");
}

bool KRXmlFile::isTemporaryFile(const juce::File& file)
{
    const auto name = file.getFileName();
    return name.startsWithChar('.') && name.endsWith(".part");
}

bool KRXmlFile::write(const juce::XmlElement& element, const juce::File& file, WriteFailure* whyNot)
{
    auto ignored = WriteFailure::none;
    auto& why = whyNot != nullptr ? *whyNot : ignored;

    juce::MemoryOutputStream text;
    element.writeTo(text);

    // What its own reader would refuse is never written: the old file stays, readable.
    if (text.getDataSize() > (size_t)maxBytes)
    {
        why = WriteFailure::tooLarge;
        return false;
    }

    if (parseUTF8(static_cast<const char*>(text.getData()), text.getDataSize(), false) == nullptr)
    {
        why = WriteFailure::unreadable;
        return false;
    }

    const auto target = fileWrittenFor(file);

    if (!target.has_value())
    {
        why = WriteFailure::brokenLink;
        return false;
    }

    why = WriteFailure::notWritten;

    if (!KRFileReplacement::replace(*target, text.getData(), text.getDataSize()))
        return false;

    why = WriteFailure::none;
    return true;
}

juce::XmlElement* KRXmlFile::firstChildIgnoringCase(const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(tag))
            return child;

    return nullptr;
}
