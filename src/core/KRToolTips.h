#pragma once

#include <JuceHeader.h>

#include <unordered_map>

/** Help texts of the controls, keyed by the control's identifier (see KRParametersIDs).

    Look a text up with find(): a control whose identifier has no entry shows no tooltip. Never
    use operator[] or anything else that would insert: the map is shared, read-only and read from
    several threads.
*/
namespace KRToolTips
{
extern const std::unordered_map<juce::String, juce::String> toolTipsForIDs;

/** The help text of the control with this identifier, or an empty string when it has none. */
juce::String forID(const juce::String& id);
} // namespace KRToolTips
