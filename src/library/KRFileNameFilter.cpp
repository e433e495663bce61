#include "library/KRFileNameFilter.h"

namespace
{
bool isAsciiLetterOrDigit(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/** Characters beyond ASCII that are controls, formatting marks, blanks or separators, or no
    characters at all: they would make a name look like another one, or empty. The two joiners
    are not among them: Persian, the Indic scripts and emoji sequences need them. */
bool isInvisibleOrInvalid(juce::juce_wchar c)
{
    return c <= 0xa0                         // C1 controls and the no-break space
           || c == 0xad                      // soft hyphen
           || c == 0x034f                    // combining grapheme joiner
           || c == 0x061c                    // Arabic letter mark
           || c == 0x1680                    // Ogham space mark
           || c == 0x180e                    // Mongolian vowel separator
           || (c >= 0x2000 && c <= 0x200b)   // spaces, zero-width space
           || (c >= 0x200e && c <= 0x200f)   // direction marks
           || (c >= 0x2028 && c <= 0x202f)   // line and paragraph separators, embeddings
           || (c >= 0x205f && c <= 0x206f)   // medium space, invisible operators, isolates
           || c == 0x3000                    // ideographic space
           || (c >= 0xd800 && c <= 0xdfff)   // surrogates
           || c == 0xfeff                    // byte order mark
           || (c >= 0xfff0 && c <= 0xffff)   // specials and non-characters
           || (c >= 0x13430 && c <= 0x1343f) // Egyptian hieroglyph format controls
           || (c >= 0x1bca0 && c <= 0x1bca3) // shorthand format controls
           || (c >= 0x1d173 && c <= 0x1d17a) // musical formatting marks
           || c > 0x10ffff;
}

/** Blanks: the spaces and zero-width spaces of Unicode, and the fillers, letters of Hangul and
    Khmer and signs of Braille and music that draw nothing though the filter takes them for
    letters. */
bool isBlank(juce::juce_wchar c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 // ASCII and Latin-1 blanks
           || c == 0x1680 || (c >= 0x2000 && c <= 0x200b)                 // spaces, zero-width space
           || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f    // separators, spaces
           || c == 0x2060 || c == 0x3000 || c == 0xfeff                   // word joiner, spaces
           || c == 0x115f || c == 0x1160                                  // Hangul fillers
           || c == 0x17b4 || c == 0x17b5                                  // Khmer inherent vowels
           || c == 0x2800                                                 // Braille blank
           || c == 0x3164 || c == 0xffa0                                  // Hangul fillers
           || c == 0x1d159;                                               // musical null notehead
}

bool isJoiner(juce::juce_wchar c)
{
    return c == 0x200c || c == 0x200d;
}

/** Marks that change the character before them and draw nothing by themselves: variation
    selectors and the tags of flag sequences. */
bool isModifierOnly(juce::juce_wchar c)
{
    return (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xe0100 && c <= 0xe01ef) || c == 0xe0001 ||
           (c >= 0xe0020 && c <= 0xe007f);
}
} // namespace

bool KRFileNameFilter::allows(juce::juce_wchar c) const
{
    if (c < 0x80)
        return isAsciiLetterOrDigit(c) || (c != 0 && allowedCharacters.containsChar(c));

    return !isInvisibleOrInvalid(c);
}

juce::String KRFileNameFilter::filter(const juce::String& text) const
{
    juce::String result;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (allows(*p))
            result << juce::String::charToString(*p);

    return result;
}

juce::String KRFileNameFilter::filterNewText(juce::TextEditor&, const juce::String& newInput)
{
    return filter(newInput);
}

std::unique_ptr<KRFileNameFilter> KRFileNameFilter::forPresetNames()
{
    auto filter = std::make_unique<KRFileNameFilter>();
    filter->allowedCharacters = " -_()";
    return filter;
}

bool KRFileNameFilter::drawsNothing(juce::juce_wchar c)
{
    return isBlank(c) || isJoiner(c) || isModifierOnly(c);
}

juce::String KRFileNameFilter::typedPresetName(const juce::String& text)
{
    // A joiner at an end joins nothing; a blank there would make the name look like another.
    const auto isTrimmed = [](juce::juce_wchar c) { return isBlank(c) || isJoiner(c); };

    auto start = text.getCharPointer();
    while (!start.isEmpty() && isTrimmed(*start))
        ++start;

    auto end = start;
    for (auto p = start; !p.isEmpty(); ++p)
        if (!isTrimmed(*p))
            end = p + 1;

    for (auto p = start; p != end; ++p)
        if (!drawsNothing(*p))
            return juce::String(start, end);

    return {};
}

bool KRFileNameFilter::couldBeTyped(const juce::String& name)
{
    return name == typedPresetName(name) && typedPresetName(forPresetNames()->filter(name)).isNotEmpty();
}
