#pragma once

#include <JuceHeader.h>

#include <utility>
#include <vector>

/** The default preset's name and the list of factory presets embedded in the program. */
namespace KRFactoryPresets
{
/** Name of the default preset, kept in the factory folder and listed before every other preset. */
inline const juce::String presetDefault = "INIT";

/** The 40 factory presets in order: the name each file is embedded under ("OSNL2_Preset_01_osnl"
    for "OSNL2 Preset 01.osnl") and that file's length in bytes.

    The lengths are read from the embedded files themselves when the list is built, so they can
    never drift from the data; a preset that is not embedded is listed with length 0.
*/
extern const std::vector<std::pair<juce::String, int>> factoryPresets;
} // namespace KRFactoryPresets
