#pragma once

#include <JuceHeader.h>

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
