#include "library/KRFileNameFilter.h"

namespace
{
bool isAsciiLetterOrDigit(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/** Characters beyond ASCII that are controls, formatting marks, blanks or separators, or no
    characters at all: they would make a name look like another one, or empty. */
bool isInvisibleOrInvalid(juce::juce_wchar c)
{
    return c <= 0xa0                       // C1 controls and the no-break space
           || c == 0xad                    // soft hyphen
           || c == 0x034f                  // combining grapheme joiner
           || c == 0x061c                  // Arabic letter mark
           || c == 0x1680                  // Ogham space mark
           || c == 0x180e                  // Mongolian vowel separator
           || (c >= 0x2000 && c <= 0x200f) // spaces, zero-width characters, direction marks
           || (c >= 0x2028 && c <= 0x202f) // line and paragraph separators, embeddings
           || (c >= 0x205f && c <= 0x206f) // medium space, invisible operators, isolates
           || c == 0x3000                  // ideographic space
           || (c >= 0xd800 && c <= 0xdfff) // surrogates
           || c == 0xfeff                  // byte order mark
           || (c >= 0xfff0 && c <= 0xffff) // specials and non-characters
           || c > 0x10ffff;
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

juce::String KRFileNameFilter::typedPresetName(const juce::String& text)
{
    return text.trim();
}

bool KRFileNameFilter::couldBeTyped(const juce::String& name)
{
    return name == typedPresetName(name) && typedPresetName(forPresetNames()->filter(name)).isNotEmpty();
}
