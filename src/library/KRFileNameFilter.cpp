#include "library/KRFileNameFilter.h"

juce::String KRFileNameFilter::filterNewText(juce::TextEditor&, const juce::String& newInput)
{
    juce::String result;

    for (auto p = newInput.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (juce::CharacterFunctions::isLetterOrDigit(c) || allowedCharacters.containsChar(c))
            result << juce::String::charToString(c);
    }

    return result;
}

std::unique_ptr<KRFileNameFilter> KRFileNameFilter::forPresetNames()
{
    auto filter = std::make_unique<KRFileNameFilter>();
    filter->allowedCharacters = " -_()";
    return filter;
}
